// Message templates and attribution tokens.
#include "msgtext/template.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>

#include "config/area.h"
#include "config/settings.h"
#include "core/date.h"
#include "core/netaddr.h"
#include "msgtext/quote.h"
#include "msgtext/reflow.h"

namespace tumek {

// The position of a name here is its code: find_token returns the index and Expansion::value
// switches on the Token of the same number, so "fna" at index 19 has to stand where T_FNA does. A
// new token goes into both lists at the same place and raises kTokenCount. The names must be lower
// case, since find_token lowers only the text it compares.
const char* const attr_tokens[kTokenCount + 1] = {
    "yms", "yno", "mms", "mno", "dms", "dno", "wms", "wno", "tnm", "tnn", "tam", "tan",
    "ofn", "off", "otn", "otf", "osu", "ooa", "oda", "fna", "ffn", "fad", "tna", "tfn",
    "tad", "sub", "una", "ufn", "uad", "ceh", "oeh", "ims", "ino", "cms", "cno", nullptr};

namespace {

// T_OFN to T_ODA must stay next to each other: Expansion::value tests that range at once to skip
// the tokens that need a source message.
enum Token : int {
  T_YMS, T_YNO, T_MMS, T_MNO, T_DMS, T_DNO, T_WMS, T_WNO, T_TNM, T_TNN, T_TAM, T_TAN,
  T_OFN, T_OFF, T_OTN, T_OTF, T_OSU, T_OOA, T_ODA, T_FNA, T_FFN, T_FAD, T_TNA, T_TFN,
  T_TAD, T_SUB, T_UNA, T_UFN, T_UAD, T_CEH, T_OEH, T_IMS, T_INO, T_CMS, T_CNO,
};

// A broken-down time, or none when there is no date to break down.
std::optional<struct tm> broken_down(time_t t) {
  // Uses the local time zone of the process, so the same stored time can print differently under
  // another zone setting.
  struct tm b {};
  if (localtime_r(&t, &b) == nullptr) return std::nullopt;
  return b;
}

std::string format_int(const char* form, int value) {
  // Enough for any int printed with the forms used here: at most eleven characters and the closing
  // zero.
  char buf[16];
  std::snprintf(buf, sizeof buf, form, value);
  return buf;
}

// What the date tokens print of one broken-down time. Years are given as
// the two digits the stored dates use (years 2000 and later print "00" on,
// not "100").
std::string date_value(int code, const struct tm& b, time_t t) {
  // Callers choose between the source's time and the present one; both codes of a pair print alike
  // from whichever b and t they are given. Both arguments must describe the same moment, because
  // atime works from t and the other cases from b.
  switch (code) {
    // tm_year counts from 1900, so 2026 is 126 and prints "26". Adding 100 before the second
    // remainder keeps years before 1900 positive: 1899 is -1 and prints "99".
    case T_YMS: case T_YNO: return format_int("%02d", (b.tm_year % 100 + 100) % 100);
    // The unsigned remainder keeps the table index between 0 and 11 whatever the field holds.
    case T_MMS: case T_MNO: return month[static_cast<unsigned>(b.tm_mon) % 12];
    case T_DMS: case T_DNO: return format_int("%02d", b.tm_mday);
    case T_WMS: case T_WNO: return day[static_cast<unsigned>(b.tm_wday) % 7];
    case T_TNM: case T_TNN: return format_int("%02d", b.tm_hour) + ":" + format_int("%02d", b.tm_min);
    case T_TAM: case T_TAN: return atime(t);
    case T_IMS: case T_INO:
      return format_int("%04d", b.tm_year + 1900) + "-" + format_int("%02d", b.tm_mon + 1) + "-" +
             format_int("%02d", b.tm_mday);
    case T_CMS: case T_CNO: return format_int("%04d", b.tm_year + 1900);
  }
  return {};
}

// Together with is_now_date this covers the codes date_value can print; a new date token has to be
// added to one of the two, or value() gives an empty string for it.
bool is_source_date(int code) {
  switch (code) {
    case T_YMS: case T_MMS: case T_DMS: case T_WMS: case T_TNM: case T_TAM: case T_IMS: case T_CMS:
      return true;
  }
  return false;
}

bool is_now_date(int code) {
  switch (code) {
    case T_YNO: case T_MNO: case T_DNO: case T_WNO: case T_TNN: case T_TAN: case T_INO: case T_CNO:
      return true;
  }
  return false;
}

std::string text_of(const std::optional<std::string>& text) { return text.value_or(""); }
std::string first_of(const std::optional<std::string>& name) {
  return name ? firstname(*name) : std::string();
}

bool has_area(int index) { return index >= 0 && static_cast<size_t>(index) < arealist.size(); }

// Values for the tokens of one attrib_line call. It holds references and pointers to the caller's
// messages, so it must not outlive them. The two times are broken down once, which makes all date
// tokens of a piece agree. attrib_line fills the members by position, so their order matters.
struct Expansion {
  const MessageRecord& msg;
  const MessageRecord* source;
  int area_index;
  time_t now;
  std::optional<struct tm> now_b;
  std::optional<struct tm> source_b;

  std::string value(int code) const {
    // source_b is filled only when there is a source, so testing it also covers the source pointer
    // read here.
    if (is_source_date(code)) return source_b ? date_value(code, *source_b, source->date_written) : "";
    if (is_now_date(code)) return now_b ? date_value(code, *now_b, now) : "";
    // The cases from T_OFN to T_ODA read through source without a test of their own.
    if (code >= T_OFN && code <= T_ODA && !source) return {};
    switch (code) {
      case T_OFN: return text_of(source->from_name);
      case T_OFF: return first_of(source->from_name);
      case T_OTN: return text_of(source->to_name);
      case T_OTF: return first_of(source->to_name);
      case T_OSU: return text_of(source->subject);
      case T_OOA: return show_address(source->from_addr);
      case T_ODA: return show_address(source->to_addr);
      case T_FNA: return text_of(msg.from_name);
      case T_FFN: return first_of(msg.from_name);
      case T_FAD: return show_address(msg.from_addr);
      case T_TNA: return text_of(msg.to_name);
      case T_TFN: return first_of(msg.to_name);
      case T_TAD: return show_address(msg.to_addr);
      case T_SUB: return text_of(msg.subject);
      case T_UNA: return text_of(string_vars.username);
      case T_UFN: return first_of(string_vars.username);
      // The "u" address and T_CEH describe the area now current, while T_OEH uses the area index
      // handed to attrib_line; the two can differ when a reply goes to another area.
      case T_UAD: return has_area(switch_vars.current_area) ? show_address(CurArea().addr) : "";
      case T_CEH: return has_area(switch_vars.current_area) ? CurArea().tag : "";
      case T_OEH: return has_area(area_index) ? arealist[static_cast<size_t>(area_index)].tag : "";
    }
    return {};
  }
};

// ---- the template file ----

// Reads one template line: at most kTemplateLine - 1 characters, ending
// with its line feed when that fits. NUL bytes are dropped: stored text
// cannot hold them. False at the end of the file.
bool read_piece(std::FILE* f, std::string& piece) {
  piece.clear();
  int c = 0;
  // Kept apart from the piece being empty: a last line of nothing but NULs gives an empty piece,
  // yet something was read and the caller must go on.
  bool any = false;
  // The length is tested before getc, so the character after a full piece stays in the file for
  // the next call. A line of 300 letters comes as 247 letters, then 53 and the line feed.
  while (piece.size() < kTemplateLine - 1 && (c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\0') continue;
    piece += static_cast<char>(c);
    if (c == '\n') break;
  }
  return any;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Whether a selector letter lets its line be used for `kind`.
bool selected(char letter, int kind) {
  // The letter 'm' does not get here, as MakeTemplateMsg handles it first.
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'a': return (kind & MK_OAREA) != 0;
    case 'f': return (kind & MK_FORWARD) != 0;
    case 'l': return (kind & MK_FOLLOW) != 0;
    case 'n': return (kind & MK_NEW) != 0;
    case 'q': return (kind & MK_QUOTE) != 0;
    case 'r': return (kind & MK_REDIRECT) != 0;
  }
  return true;
}

// The second character must be a letter, which is why "@@two" is plain text and keeps both signs.
bool is_selector(std::string_view line) {
  return line.size() >= 2 && line[0] == '@' && std::isalpha(static_cast<unsigned char>(line[1]));
}

// The list being built: lines go in after `at`; `head` is the first line.
struct Builder {
  TextLine* head = nullptr;
  TextLine* at = nullptr;

  // Takes over a whole chain, not just one line, and moves `at` to its end, so that template lines
  // read after the quoted text land behind it.
  void append(TextLine* first) {
    if (!first) return;
    TextLine* last = first;
    while (last->next) last = last->next;
    if (!at) {
      last->next = head;
      if (head) head->prev = last;
      head = first;
    } else {
      last->next = at->next;
      if (at->next) at->next->prev = last;
      at->next = first;
      first->prev = at;
    }
    at = last;
  }

  // One expanded template line; a line feed inside it starts a new line.
  void add_template_text(std::string_view text) {
    // Expansion can bring in line feeds, so one template line may become several text lines:
    // "wrote:", an expanded line feed and the line's own one give "wrote:\n" and "\n". An empty
    // expansion adds no line.
    while (!text.empty()) {
      size_t lf = text.find('\n');
      size_t len = lf == std::string_view::npos ? text.size() : lf + 1;
      auto* line = new TextLine;
      line->text.assign(text.substr(0, len));
      line->flags = LINE_TEMPLATE;
      append(line);
      text.remove_prefix(len);
    }
  }
};

// The view points into the message's own name and holds only while that message is unchanged. An
// answered message without a name gives nullopt; it does not fall back to msg.
std::optional<std::string_view> author_of(const MessageRecord& msg, const MessageRecord* answered) {
  const std::optional<std::string>& name = answered ? answered->from_name : msg.from_name;
  if (!name) return std::nullopt;
  return std::string_view(*name);
}

void quote_text(MessageRecord& msg, const MessageRecord* answered) {
  makequote(msg.text, author_of(msg, answered));
}

}  // namespace

int find_token(std::string_view text) {
  if (text.size() < 3) return -1;
  // Only the first three characters count, so longer text may follow the token. The first match
  // wins.
  for (int code = 0; code < kTokenCount; ++code) {
    const char* token = attr_tokens[code];
    bool same = true;
    for (size_t i = 0; i < 3 && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(text[i])) == token[i];
    }
    if (same) return code;
  }
  return -1;
}

std::string firstname(std::string_view name) {
  // Without a blank, find gives npos and substr takes the whole name.
  std::string_view first = name.substr(0, name.find(' '));
  return std::string(first.substr(0, kFirstNameMax));
}

std::optional<std::string> attrib_line(const MessageRecord& msg, const MessageRecord* source,
                                       int area_index, std::optional<std::string_view> tmpl) {
  if (!tmpl) return std::nullopt;
  Expansion ex{msg, source, area_index, std::time(nullptr), std::nullopt, std::nullopt};
  ex.now_b = broken_down(ex.now);
  if (source) ex.source_b = broken_down(source->date_written);

  const std::string_view t = *tmpl;
  std::string out;
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '%') {
      // Near the end of the template substr gives fewer than three characters, or none: "100%"
      // prints "100", and "%f" prints nothing.
      std::string_view arg = t.substr(i + 1, 3);
      if (!arg.empty() && arg[0] == '%') {
        out += '%';
      } else if (!arg.empty() && arg[0] == '_') {
        out += ' ';
      } else if (int code = find_token(arg); code >= 0) {
        out += ex.value(code);
      }
      // The characters after '%' are consumed whether or not they named a token, so "%xyz!" leaves
      // "!" and "%%  word" gives "%word".
      i += 1 + arg.size();
    } else if (c == '\\') {
      if (i + 1 < t.size() && t[i + 1] == 'n') out += '\n';
      // A backslash at the very end moves i one past the size, which the loop condition still
      // stops at.
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

int MakeTemplateMsg(MessageRecord& msg, const MessageRecord* answered, int area_index, int kind) {
  File f;
  if (string_vars.template_file) f.reset(std::fopen(string_vars.template_file->c_str(), "r"));
  if (!f) {
    if (msg.text && (kind & MK_QUOTE)) quote_text(msg, answered);
    return 0;
  }

  // The old lines are taken out of msg until a marker places them. From here on they are reachable
  // only through `existing`, so each way out has to put them back or link them into the new list.
  TextLine* existing = msg.text;
  msg.text = nullptr;
  Builder b;
  bool text_placed = false;
  std::string piece;
  while (read_piece(f.get(), piece)) {
    if (piece.empty() || piece.front() == ';') continue;
    std::string_view body = piece;
    if (is_selector(body)) {
      const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(body[1])));
      if (letter == 'm') {
        // The text goes in once; a further marker has nothing left to place.
        if (!text_placed && existing) {
          // quote_text works on msg.text, so the old lines go back there first, and the list is
          // appended from msg.text afterwards rather than from `existing`.
          msg.text = existing;
          if (kind & MK_QUOTE) quote_text(msg, answered);
          b.append(msg.text);
        }
        text_placed = true;
        continue;
      }
      if (!selected(letter, kind)) continue;
      body.remove_prefix(2);
      // A bare selector ending the file without a line feed still stands for a blank line.
      if (body.empty()) body = "\n";
    }
    // attrib_line gives nullopt only when it gets no template, so the result can be read directly
    // here.
    b.add_template_text(*attrib_line(msg, answered, area_index, body));
  }
  f.reset();

  if (existing && !text_placed) {
    // Without a place for it the text stays the message's text, and the
    // template lines are not used; a quoting reply still quotes it.
    clearbuffer(b.head);
    msg.text = existing;
    if (kind & MK_QUOTE) quote_text(msg, answered);
    return 0;
  }
  msg.text = b.head;
  return 0;
}

}  // namespace tumek
