// The editor's spelling command: from the cursor on, each word the message's
// dictionary does not know is shown with the dictionary's suggestions.
#pragma once

namespace tumek {

// Checks the text from the word under the cursor to the end. For each
// unknown word a pick list offers the suggestions, "Skip", "Skip all" and
// "Add to my dictionary"; Escape stops. A chosen suggestion replaces the
// word and the paragraph is wrapped again as typing would.
void spell_check();

}  // namespace tumek
