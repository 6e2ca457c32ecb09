// Message templates and attribution tokens.
#include "msgtext/template.h"

namespace tumek {

const char* const attr_tokens[kTokenCount + 1] = {
    "yms", "yno", "mms", "mno", "dms", "dno", "wms", "wno", "tnm", "tnn", "tam", "tan",
    "ofn", "off", "otn", "otf", "osu", "ooa", "oda", "fna", "ffn", "fad", "tna", "tfn",
    "tad", "sub", "una", "ufn", "uad", "ceh", "oeh", "ims", "ino", "cms", "cno", nullptr};

int find_token(std::string_view) { return -1; }

std::string firstname(std::string_view name) { return std::string(name.substr(0, name.find(' '))); }

std::optional<std::string> attrib_line(const MessageRecord&, const MessageRecord*, int,
                                       std::optional<std::string_view> tmpl) {
  if (!tmpl) return std::nullopt;
  return std::string(*tmpl);
}

int MakeTemplateMsg(MessageRecord&, const MessageRecord*, int, int) { return 0; }

}  // namespace tumek
