// The screen layer as the reader uses it.
#pragma once

#include "screen/screen.h"
