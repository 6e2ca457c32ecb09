// The quote-line test that marks quoted lines while a message is read.
#include "msgtext/quotetest.h"

#include <cctype>

namespace tumek {
namespace {

constexpr size_t kQuoteScan = 13;

bool may_precede_quote_mark(unsigned char c) {
  return std::isalnum(c) || c == ' ' || c == '-' || c == ':' || c == '@' || c == '/' ||
         c == '.';
}

}  // namespace

int is_quote(std::string_view text) {
  size_t limit = text.size() < kQuoteScan ? text.size() : kQuoteScan;
  size_t gt = text.substr(0, limit).find('>');
  if (gt == std::string_view::npos) return 0;
  for (size_t i = 0; i < gt; ++i) {
    if (!may_precede_quote_mark(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 1;
}

}  // namespace tumek
