// makequote over arbitrary text: the first byte picks the switches and the
// margin, the second the quote string and the author; in the rest a line
// feed ends a paragraph and the byte 7F ends a line that continues (a soft
// line end). Lines that look like quotes carry the quote flag, as reading
// sets it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/quote.h"
#include "msgtext/reflow.h"

namespace {

constexpr int kMargins[] = {80, 40, 8, 1, 0, 255, 3, 120};
constexpr const char* kQuoteStrings[] = {" > ", " &> ", " ^*> ", "> ", "&&^^**", "", " &&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&> ", ">"};
constexpr const char* kAuthors[] = {"Joe Q Public", "Solo", "", "a b c d e f g h i j k l m", " ", "^* &"};

tumek::TextLine* build(std::string_view bytes) {
  using namespace tumek;
  TextLine* head = nullptr;
  TextLine* last = nullptr;
  std::string text;
  auto flush = [&](bool hard) {
    if (hard) text += '\n';
    last = InsertLine(last);
    if (!head) head = last;
    if (is_quote(text)) last->flags |= LINE_QUOTE;
    last->text = std::move(text);
    text.clear();
  };
  for (char c : bytes) {
    if (c == '\n') flush(true);
    else if (c == '\x7f') flush(false);
    else text += c;
  }
  if (!text.empty()) flush(false);
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tumek;
  if (size < 2) return 0;
  switch_vars.HardQuote = data[0] & 1;
  switch_vars.QQuotes = (data[0] >> 1) & 1;
  switch_vars.SOTEOT = (data[0] >> 2) & 1;
  switch_vars.quote_right = kMargins[(data[0] >> 3) % std::size(kMargins)];
  string_vars.quotestr = kQuoteStrings[data[1] % std::size(kQuoteStrings)];
  const char* author = kAuthors[(data[1] >> 3) % std::size(kAuthors)];
  TextLine* head = build(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  makequote(head, author);
  for (TextLine* l = head; l; l = l->next) {
    if (l->next && l->next->prev != l) abort();
    // A line feed only ever ends a line.
    size_t lf = l->text.find('\n');
    if (lf != std::string::npos && lf + 1 != l->text.size()) abort();
    is_blank(l);
    is_same_quote(l, l->next);
  }
  clearbuffer(head);
  return 0;
}
