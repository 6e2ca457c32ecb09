// The character-set decoder and the column layout over arbitrary bytes and
// set names: the first byte picks a known set (or, from 0xF0 on, makes the
// next bytes up to a blank a name of its own), the rest is the text.
// Decoding always gives valid UTF-8 and never loses a line break; the
// layout's widths agree with each other; what encodes decodes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"
#include "core/utf8.h"
#include "screen/cells.h"

namespace {

constexpr const char* kNames[] = {"CP437", "CP850", "CP852", "CP866", "CP1250", "CP1251", "CP1252", "KOI8-R",
                                  "KOI8-U", "LATIN-1", "ISO-8859-2", "ISO-8859-5", "ISO-8859-15", "UTF-8", "ASCII",
                                  "IBMPC", "+7_FIDO"};

size_t Count(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string name = kNames[data[0] % std::size(kNames)];
  in.remove_prefix(1);
  if (data[0] >= 0xF0) {
    size_t blank = in.find(' ');
    name = std::string(in.substr(0, blank));
    in.remove_prefix(blank == std::string_view::npos ? in.size() : blank + 1);
    // A name the program does not know is read as CP437.
    if (!tumek::KnownCharset(name)) name = "CP437";
  }
  const std::string text = tumek::DecodeText(in, name);
  if (!tumek::IsValidUtf8(text)) std::abort();
  if (Count(text, '\r') != Count(in, '\r') || Count(text, '\n') != Count(in, '\n')) std::abort();

  // Layout of the decoded text and of the raw bytes alike.
  for (std::string_view t : {std::string_view(text), in}) {
    std::vector<tumek::Cell> cells;
    const int columns = tumek::TextCells(t, 7, cells);
    if (columns != tumek::TextWidth(t) || size_t(columns) != cells.size()) std::abort();
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].wide() && (i + 1 >= cells.size() || !cells[i + 1].tail())) std::abort();
    }
    const int want = int(data[0] % 90);
    const size_t fit = tumek::TextFit(t, want);
    if (fit > t.size() || tumek::TextWidth(t.substr(0, fit)) > want) std::abort();
    if (tumek::TextField(t, want).size() < size_t(want)) std::abort();
  }

  tumek::Encoded back = tumek::EncodeText(text, name);
  if (back.ok && tumek::DecodeText(back.bytes, name) != text) std::abort();
  return 0;
}
