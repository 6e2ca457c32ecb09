// The key-code display of the command line's -k option.
#pragma once

namespace tumek {

// Shows the code of every key pressed until "q"; returns 0.
int keycode();

}  // namespace tumek
