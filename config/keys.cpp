// Key bindings and keyboard macros.
#include "config/keys.h"

#include <cctype>

#include "core/strextra.h"

namespace tumek {

namespace {

// Indexed by slot_of. While an entry is null, bindings for that table wait in pending.
KeyBindHook hooks[2] = {nullptr, nullptr};
std::vector<KeyBinding> pending;

int slot_of(KeyTable table) { return table == KeyTable::reader ? 0 : 1; }

constexpr size_t kExtendedDigits = 4;

}  // namespace

// Unregistering returns early and leaves the queue alone. Otherwise this table's bindings are
// handed over and the other table's are kept in their original order.
void set_key_binding_hook(KeyTable table, KeyBindHook hook) {
  hooks[slot_of(table)] = hook;
  if (!hook) return;
  std::vector<KeyBinding> keep;
  for (const auto& b : pending) {
    if (b.table == table)
      hook(b.key, b.command);
    else
      keep.push_back(b);
  }
  pending.swap(keep);
}

void bind_key(KeyTable table, int key, std::string_view command) {
  if (KeyBindHook hook = hooks[slot_of(table)])
    hook(key, command);
  else
    pending.push_back({table, key, std::string(command)});
}

const std::vector<KeyBinding>& pending_key_bindings() { return pending; }
void clear_pending_key_bindings() { pending.clear(); }

// parse_number reports in used how many characters it took; zero means there was no number. The
// rest, less its leading white space, is the command, which may be empty.
std::optional<KeyBinding> parse_key_binding(KeyTable table, std::string_view value) {
  size_t used = 0;
  const int32_t key = parse_number(value, &used);
  if (used == 0 || key < 1 || key > 0xFFFF) return std::nullopt;
  return KeyBinding{table, key, std::string(striplwhite(value.substr(used)))};
}

std::optional<KeyMacro> parse_macro(std::optional<std::string_view> maybe_text) {
  if (!maybe_text) return std::nullopt;
  const std::string_view text = *maybe_text;
  KeyMacro codes;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos++];
    int32_t code;
    // Upper-casing makes "^a" and "^A" both 65 - 64 = 1. The mask keeps "^?" positive: 63 - 64 =
    // -1 becomes 255.
    if (c == '^') {
      if (pos >= text.size()) break;
      const char next = text[pos++];
      // Control codes stay ordinary key codes even for characters below "@".
      code = next == '^' ? '^' : (std::toupper(static_cast<unsigned char>(next)) - 64) & 0xFF;
    } else if (c == '\\') {
      if (pos >= text.size()) break;
      if (text[pos] == '\\') {
        code = '\\';
        ++pos;
      } else {
        if (text.size() - pos < kExtendedDigits) break;
        // The low byte of the number moves up one byte, so 59 becomes 15104. A number such as 256
        // masks to 0 and ends the macro.
        code = (parse_number(text.substr(pos, kExtendedDigits)) & 0xFF) << 8;
        pos += kExtendedDigits;
      }
    } else {
      // The cast keeps bytes above 0x7F from turning into negative codes.
      code = static_cast<unsigned char>(c);
    }
    if (code == 0) break;  // a zero would end the macro when it is played
    codes.push_back(code);
  }
  return codes;
}

// A slot holding an empty macro still counts.
int count_macros() {
  int n = 0;
  for (const auto& m : macros)
    if (m) ++n;
  return n;
}

}  // namespace tumek
