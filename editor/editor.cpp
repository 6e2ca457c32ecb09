// The built-in editor's entry point.
#include "editor/editor.h"

namespace tumek {

EditorSeams editor_seams;

int editmsg(MessageRecord& msg, int chop) {
  (void)msg;
  (void)chop;
  return -1;
}

int e_assignkey(int key, std::string_view command) {
  (void)key;
  (void)command;
  return 0;
}

}  // namespace tumek
