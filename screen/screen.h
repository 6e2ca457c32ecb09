// Everything the screen layer offers, for callers that want it all.
#pragma once

#include "screen/ansi.h"
#include "screen/dialogs.h"
#include "screen/events.h"
#include "screen/keycode.h"
#include "screen/menu.h"
#include "screen/win.h"
