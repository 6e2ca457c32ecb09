// Reading help source and compiled help files piece by piece.
#include "help/helpfile.h"

namespace tumek {

bool read_help_piece(std::FILE* file, std::string& piece) {
  piece.clear();
  while (piece.size() < kHelpPieceMax) {
    int c = std::getc(file);
    if (c == EOF) break;
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

std::string_view help_piece_text(std::string_view piece) {
  // Printed with "%s", so the text ends at a NUL byte.
  std::string_view text = piece.substr(0, piece.find('\0'));
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  return text;
}

}  // namespace tumek
