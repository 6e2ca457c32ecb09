#include "core/netaddr.h"
// Implemented by the core work; placeholder so the layers above link.
