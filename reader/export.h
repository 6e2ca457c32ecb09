// The reader's export of the loaded message to a text file.
#pragma once

namespace tumek {

// Asks for the file name (offering the last one), then writes the loaded
// message in the text, quote or raw mode the name's options or the mode
// pick list give. "?name" asks for the mode and, for an existing file,
// whether to append; "+name" appends; "name,tqm" picks by letters.
void writetxt();

}  // namespace tumek
