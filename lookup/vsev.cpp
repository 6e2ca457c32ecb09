// The data-file record reader.
#include "lookup/vsev.h"

#include <fcntl.h>

#include <cctype>

#include "lookup/v7format.h"
#include "msgbase/fileio.h"

namespace tumek {

namespace {

using namespace v7;

// A field that begins past the end of the text comes out empty. `at` still moves on by the full
// length, so the next field starts where the record says.
std::string cut_field(const std::string& text, size_t& at, size_t length) {
  std::string field = at < text.size() ? text.substr(at, length) : std::string();
  at += length;
  // The cap comes after `at` has moved: a length of 150 keeps 100 characters, but the next field
  // still starts 150 further on.
  if (field.size() > kVsevTextMax) field.resize(kVsevTextMax);
  mixstr(field);
  return field;
}

}  // namespace

std::string unpack(std::string_view packed) {
  std::string text;
  text.reserve(packed.size() / 2 * 3);
  for (size_t i = 0; i + 1 < packed.size(); i += 2) {
    const unsigned w = get16(reinterpret_cast<const uint8_t*>(packed.data() + i));
    // With w = 3324: 3324 / 1600 = 2, (3324 / 40) % 40 = 83 % 40 = 3 and 3324 % 40 = 4, giving
    // "ANR". The first remainder matters for w of 64000 and more, where w / 1600 is 40 and would
    // pick the table's terminator.
    text += kPackTable[(w / 1600) % 40];
    text += kPackTable[(w / 40) % 40];
    text += kPackTable[w % 40];
  }
  return text;
}

void mixstr(std::string& text) {
  bool after_letter = false;
  for (char& c : text) {
    // The character functions take unsigned char values; a negative char passed directly would be
    // undefined.
    const unsigned char u = static_cast<unsigned char>(c);
    const bool letter = std::isalpha(u) != 0;
    if (letter) c = static_cast<char>(after_letter ? std::tolower(u) : std::toupper(u));
    after_letter = letter;
  }
}

void processPack(VsevRecord& record, std::string_view packed, size_t system_len, size_t sysop_len,
                 size_t location_len) {
  const std::string text = unpack(packed);
  size_t at = 0;
  record.system = cut_field(text, at, system_len);
  record.sysop = cut_field(text, at, sysop_len);
  record.location = cut_field(text, at, location_len);
}

int vsevGetInfo(VsevRecord& record, const std::string& data_path, int64_t offset) {
  if (offset < 0) return 1;
  UniqueFd fd(open_regular(data_path, O_RDONLY));
  if (!fd.valid()) return 1;
  uint8_t fixed[kRecordFixed];
  if (read_at(fd.get(), fixed, sizeof fixed, offset) != sizeof fixed) return 1;
  // From here on `record` is being filled, so a later return of 1 leaves new numbers beside old
  // texts. Callers must drop the record on failure.
  record.zone = static_cast<int16_t>(get16(fixed));
  record.net = static_cast<int16_t>(get16(fixed + 2));
  record.node = static_cast<int16_t>(get16(fixed + 4));
  const bool is_point = (get16(fixed + kRecFlags) & kFlagPoint) != 0;
  record.point = is_point ? static_cast<int16_t>(get16(fixed + kRecHub)) : 0;
  // Only as many packed bytes as the record says: the last record of a file
  // ends with its text, and a length running past the end is a broken file.
  const off_t text_at = offset + kRecordFixed + fixed[kRecPhoneLen] + fixed[kRecPasswordLen];
  std::string packed(fixed[kRecPackedLen], '\0');
  if (file_size(fd.get()) < text_at + static_cast<off_t>(packed.size())) return 1;
  if (read_at(fd.get(), packed.data(), packed.size(), text_at) != packed.size()) return 1;
  // These lengths count unpacked characters, while the packed length counts bytes. Blanks that
  // fill up the last word lie beyond the three fields and are dropped.
  processPack(record, packed, fixed[kRecSystemLen], fixed[kRecSysopLen], fixed[kRecLocationLen]);
  return fd.reset() ? 0 : 1;
}

}  // namespace tumek
