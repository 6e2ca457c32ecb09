// The template expander over arbitrary template files and texts: the first
// byte picks the kind of message, the second the switches; the rest up to
// the first NUL byte is the template file, what follows the message's
// existing text (line feeds end its lines). attrib_line also expands the
// template bytes as one text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/area.h"
#include "config/settings.h"
#include "core/netaddr.h"
#include "fuzz/fuzz_support.h"
#include "msgbase/msgrec.h"
#include "msgtext/reflow.h"
#include "msgtext/template.h"

namespace {

// The scratch directory is made once, so this path stays the same for the run while the file at it
// is rewritten for each input.
const std::string& template_path() {
  static const std::string path = fuzz_support::scratch_dir("template") + "/t.tpl";
  return path;
}

void set_up() {
  using namespace tumek;
  // Only what no input varies is set here, once per run; HardQuote and QQuotes are set again for
  // each input by the caller.
  static bool done = false;
  if (done) return;
  done = true;
  arealist.clear();
  MsgArea area;
  area.tag = "FUZZ.ECHO";
  area.addr = parsenode("2:250/100@fidonet");
  arealist.push_back(area);
  switch_vars.current_area = 0;
  switch_vars.area_count = 1;
  switch_vars.quote_right = 80;
  string_vars.username = "Fuzz User";
  string_vars.quotestr = " &> ";
  string_vars.template_file = template_path();
}

void fill(tumek::MessageRecord& msg, const char* from, const char* to, time_t date) {
  msg.from_name = from;
  msg.to_name = to;
  msg.subject = "Subject of it";
  msg.from_addr = tumek::parsenode("1:2/3.4");
  msg.to_addr = tumek::parsenode("2:250/100");
  msg.date_written = date;
}

void check(const tumek::TextLine* head) {
  for (const tumek::TextLine* l = head; l; l = l->next) {
    if (l->next && l->next->prev != l) abort();
    // A line may hold no line feed, or one as its last byte: "ab\n" has lf 2 and size 3 and
    // passes, "a\nb" has lf 1 and size 3 and aborts.
    size_t lf = l->text.find('\n');
    if (lf != std::string::npos && lf + 1 != l->text.size()) abort();
  }
  if (head && head->prev) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  if (size < 2) return 0;
  set_up();
  // Bit 7 is dropped, so kind runs from 0 to 127: 0x85 gives 5.
  const int kind = data[0] & 0x7f;
  switch_vars.HardQuote = data[1] & 1;
  switch_vars.QQuotes = (data[1] >> 1) & 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t nul = rest.find('\0');
  const std::string_view tmpl = rest.substr(0, nul);
  // Without a NUL, nul + 1 would wrap to 0 and the template would be taken as the text too, so
  // that case gets an empty text.
  const std::string_view text = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  fuzz_support::write_file(template_path(), reinterpret_cast<const uint8_t*>(tmpl.data()), tmpl.size());

  MessageRecord answered, reply;
  fill(answered, "Joe Q Sender", "Fuzz User", (data[1] & 4) ? -1 : 1234567890);
  fill(reply, "Fuzz User", "Joe Q Sender", 0);
  TextLine* last = nullptr;
  for (size_t start = 0; start < text.size();) {
    // Each piece keeps its line feed and the last may lack one: "a\nb" gives "a\n" from 0 to 2,
    // then "b" from 2 to 3. The first node made becomes reply.text; an empty text makes none.
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    last = InsertLine(last);
    last->text.assign(text.substr(start, end - start));
    if (!reply.text) reply.text = last;
    start = end;
  }
  const bool with_source = (data[1] & 8) == 0;
  MakeTemplateMsg(reply, with_source ? &answered : nullptr, (data[1] & 16) ? 0 : -1, kind);
  check(reply.text);
  attrib_line(reply, with_source ? &answered : nullptr, 0, tmpl);
  return 0;
}
