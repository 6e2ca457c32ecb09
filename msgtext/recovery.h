// Recovery files: text the user typed that could not be stored as mail (a
// write given up, a hang-up or a polite end in the editor) is kept in a new
// file in a folder of the user's own, never one of a shared temporary
// folder. Each file is new (never replacing or following anything), mode
// 0600, named tumek-recovered-N.txt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msgrec.h"

namespace tumek {

// The folder recovery files go to: the configured SwapPath, else
// $XDG_STATE_HOME/tumek, else ~/.local/state/tumek. Empty when none is
// known (no SwapPath, no usable XDG_STATE_HOME and no HOME).
std::string RecoveryDir();

// The lines of a text as a recovery file keeps them: each ends in a line
// feed.
std::string RecoveryText(const TextLine* first);

// Writes `text` to a new recovery file in `dir` (made, mode 0700, where it
// is missing). Its path, or empty when no file could be made or written
// whole (a partial file is removed).
std::string SaveRecoveryText(std::string_view text, const std::string& dir);
std::string SaveRecoveryText(std::string_view text);

// The recovery files in RecoveryDir(), sorted.
std::vector<std::string> FindRecoveryFiles();

}  // namespace tumek
