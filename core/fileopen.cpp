// Preferred-or-default file opening.
#include "core/fileopen.h"

namespace tumek {

std::ifstream fileopen(std::string_view default_name, std::optional<std::string_view> preferred,
                       std::string* used) {
  std::ifstream in;
  if (preferred && !preferred->empty()) {
    in.open(std::string(*preferred), std::ios::binary);
    if (in.is_open()) {
      if (used) *used = std::string(*preferred);
      return in;
    }
  }
  // A failed first open leaves failbit set; a successful open clears it, so one stream serves both
  // tries.
  in.open(std::string(default_name), std::ios::binary);
  // `used` keeps its old value when neither name opens.
  if (in.is_open() && used) *used = std::string(default_name);
  return in;
}

}  // namespace tumek
