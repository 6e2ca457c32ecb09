// Which words of a line of message text are checked for spelling, and where
// they are. The text is UTF-8; a word is a run of letters (Latin, Greek,
// Cyrillic and their extensions) with the combining marks that follow them
// and apostrophes between letters ("don't", "l'eau"). Lines that are not
// the writer's prose are left whole: quotes, control lines, the tear and
// origin lines, SEEN-BY lines. Within a line, URLs and e-mail addresses are
// left whole, and a word holding a digit (a FidoNet address, "mp3") too.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tumek {

// Bytes [begin, end) of the line.
struct WordSpan {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const WordSpan&) const = default;
};

// True for a line none of whose words is checked.
bool SpellSkipsLine(std::string_view line);

// The words of `line` to check, in order (nothing for a line SpellSkipsLine
// leaves whole).
std::vector<WordSpan> SpellWords(std::string_view line);

}  // namespace tumek
