// Key bindings from ReadKey / EditKey lines and keyboard macros from
// Function lines. The command tables belong to the reader and the editor,
// which register a binding hook; lines read before a hook exists are kept
// in order and handed over when it is registered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"

namespace tumek {

enum class KeyTable { reader, editor };

// Binds `key` (character code, or scan code << 8) to the first command
// whose name is a prefix of `command`; an unknown name changes nothing.
using KeyBindHook = int (*)(int key, std::string_view command);

struct KeyBinding {
  KeyTable table;
  int key;
  std::string command;
};

// Registers the binder of one table (null unregisters) and replays, in
// order, the bindings of that table read so far.
void set_key_binding_hook(KeyTable table, KeyBindHook hook);
// Hands one binding to the table's hook, or keeps it until one is registered.
void bind_key(KeyTable table, int key, std::string_view command);
// Bindings still waiting for a hook, in configuration order.
const std::vector<KeyBinding>& pending_key_bindings();
void clear_pending_key_bindings();

// Parses the value of a ReadKey/EditKey line (lower-cased by the caller):
// a key code with base prefix, whitespace, the command name. Key codes
// outside 1..0xFFFF are refused (no table slot exists for them).
std::optional<KeyBinding> parse_key_binding(KeyTable table, std::string_view value);

// Macro text to key codes: "^^" caret, "^x" control code, "\\\\" backslash,
// "\\" + 4 characters an extended key (number << 8), else the character.
// Absent text gives absent. The macro ends at a code 0 or where an escape
// is cut off by the end of the text.
std::optional<KeyMacro> parse_macro(std::optional<std::string_view> text);

// Number of macro slots that hold a macro.
int count_macros();

}  // namespace tumek
