// Paragraph reflow of a TextLine list and the quote-prefix rules it obeys.
// Shared by the message reader (fitting lines to the screen), the quoter,
// text import and the built-in editor.
//
// Text model: a line whose text ends in '\n' ends a paragraph (hard line
// end); a line without one continues on the next line (soft line end).
// Reflow never joins across a hard line end.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// How far into a line a '>' may stand and still make it a quote line.
constexpr int quote_len = 14;

// 1 for a space or a tab.
int iswhspace(int c);
// 1 when the text is empty or ends in a space or a line feed.
int trailspace(std::string_view text);

// Offset of the first character after the line's quote prefix; 0 when the
// line has none (a '>' in the first column alone is no prefix). When the
// '>' is the last character of the text, its own offset.
size_t FindQuoteEnd(std::string_view text);

// 1 when a '>' occurs among the first quote_len characters before any '<'.
int isquote(std::string_view text);

// Offset at which a line must be broken to stay below `margin` characters,
// or nullopt when it needs no break or cannot be broken (the character at
// the margin ends the line, or only blanks stand from there to its end).
std::optional<size_t> GetWrapPoint(std::string_view text, int margin);

// A new line with empty text and no flags, linked after `line` (alone when
// `line` is null).
TextLine* InsertLine(TextLine* line);

// Reflows the paragraph that starts at `first` so that no line is `margin`
// or more characters long. Returns 1 when it changed anything, else 0.
int wrap(TextLine* first, int margin);

}  // namespace tumek
