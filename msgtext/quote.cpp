// Quoting the text of a message being answered.
#include "msgtext/quote.h"

namespace tumek {

std::string quote_initials(std::string_view) { return {}; }
std::string quote_prefix(std::string_view quotestr, std::optional<std::string_view>) {
  return std::string(quotestr);
}
int is_same_quote(const TextLine*, const TextLine*) { return 0; }
int is_blank(const TextLine* line) { return line == nullptr || line->text.empty(); }
std::string replace_noise(std::string text) { return text; }
TextLine* makequote(TextLine* first, std::optional<std::string_view>) { return first; }

}  // namespace tumek
