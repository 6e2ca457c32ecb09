// The key-code display of the command line's -k option.
#pragma once

#include <string>

namespace tumek {

// Shows the code of every key pressed until "q"; returns 0.
int keycode();

// The line shown for one key code: "Key: 0x4800" for an extended key,
// "Key: 0x0071 (q)" for an ordinary one (control codes in caret form, bytes
// from 80 hex on as the screen shows them).
std::string KeyCodeLine(int code);

}  // namespace tumek
