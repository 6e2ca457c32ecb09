// Deleting one message of the current area with its reply links mended.
#pragma once

#include <cstdint>

namespace tumek {

// Deletes message n of the current area, asking nothing. The messages that
// answer it lose their link to it and the message it answers loses it from
// its replies; then the base deletes it, the area is opened again and its
// current message becomes n (now the message that followed) or the new last
// one. The reader's loaded message is dropped either way.
//
// Gives false when n could not be read or the base could not delete it: the
// links are put back as they were, the message stays in the area under the
// same number, and the caller reports it (never count it as deleted).
bool delete_message(uint32_t n);

}  // namespace tumek
