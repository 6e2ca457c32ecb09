// Quoting the text of a message being answered: the author's own
// paragraphs are re-wrapped behind a prefix made from the quote string and
// the author's initials, old quotes keep their prefix, and lines that mail
// processors would take for their own (control, tear, origin and SEEN-BY
// lines) are altered.
//
// The quote string (string_vars.quotestr) may hold placeholders: the first
// '&' stands for all the initials, every '^' for the first initial and every
// '*' for the second (removed when the author has none).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"
#include "msgtext/quotetest.h"

namespace tumek {

// Most initials taken from a name.
constexpr size_t kMaxInitials = 10;

// The first character of each blank-separated word of `name`, at most
// kMaxInitials of them.
std::string quote_initials(std::string_view name);

// The quote string with its placeholders filled in for `author`.
std::string quote_prefix(std::string_view quotestr, std::optional<std::string_view> author);

// 1 when both lines carry LINE_QUOTE and agree, without regard to case, over
// the longer of their two quote prefixes.
int is_same_quote(const TextLine* a, const TextLine* b);

// 1 when the line carries no text: absent, empty, beginning with a line
// feed, or (after its quote prefix when it is a quote line) white space only.
int is_blank(const TextLine* line);

// The text with control, tear, origin and SEEN-BY lines altered (the last
// three unless SOTEOT is on) and, unless HardQuote is on, leading white
// space removed.
std::string replace_noise(std::string text);

// Quotes the list from `first` on in place for a message by `author`
// (string_vars.quotestr, switch_vars.quote_right, HardQuote, QQuotes,
// SOTEOT). Gives the last line visited; null for no line.
TextLine* makequote(TextLine* first, std::optional<std::string_view> author);

}  // namespace tumek
