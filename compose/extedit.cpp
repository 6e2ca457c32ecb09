// The external editor.
#include "compose/extedit.h"

namespace tumek {

ExtEditSeams extedit_seams{};

int externalEditor(MessageRecord& msg) { return msg.text ? 1 : -1; }
std::string ext_file_text(const TextLine*) { return {}; }
TextLine* ext_read_text(std::string_view, bool, int) { return nullptr; }

}  // namespace tumek
