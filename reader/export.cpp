// Export of the loaded message: the prompts; the file and its text are
// made by the text-file code.
#include "reader/export.h"

#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "msgbase/msgrec.h"
#include "msgtext/textfile.h"
#include "reader/header_text.h"
#include "reader/screen_api.h"

namespace tumek {

namespace {

// The mode last chosen, for the next export of this run.
int remembered_mode = EXPORT_TEXT;

bool have_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

void ok_box(const std::string& text) { ChoiceBox("", text.c_str(), "  Ok  ", nullptr, nullptr); }

// The mode pick list; -1 for Escape.
int ask_mode(int current) {
  static const std::vector<std::string> kModes = {"Text", "Quote", "Tumek"};
  return DoMenu(61, 2, 69, 4, kModes, current, 2, "");
}

// Append (true) or replace an existing file; nullopt for Escape.
std::optional<bool> ask_append() {
  static const std::vector<std::string> kChoices = {"Append", "Replace"};
  const int r = DoMenu(61, 2, 69, 3, kChoices, 0, 2, "");
  if (r < 0) return std::nullopt;
  return r == 0;
}

}  // namespace

void writetxt() {
  if (!message || !have_area()) return;
  std::string typed = string_vars.outfile.value_or("");
  if (!GetString(" Export File ", "Name of file to export?", typed, 64)) return;
  string_vars.outfile = typed;
  ExportName name = parse_export_name(typed);
  int mode = export_mode(name.options, remembered_mode);
  if (name.options) remembered_mode = mode;
  if (name.ask) {
    const int chosen = ask_mode(mode);
    if (chosen < 0) {
      remembered_mode = EXPORT_TEXT;
      return;
    }
    remembered_mode = mode = chosen;
    if (export_target(name.path) == ExportTarget::other) {
      const std::optional<bool> append = ask_append();
      if (!append) return;
      name.append = *append;
    } else {
      name.append = false;  // a new file, or a terminal: simply written
    }
  }
  std::string reason;
  ExportFile file = open_export(name.path, name.append, reason);
  if (!file.is_open()) {
    ok_box(export_open_warning(name.path, reason, static_cast<size_t>(std::max(maxx - 12, 30))));
    return;
  }
  const MessageRecord& msg = *message;
  const std::string text =
      export_message(msg, CurArea(), export_format(mode, name.options),
                     MakeMsgAttrs(msg.attrib, (msg.flags & MSG_SCANNED) != 0), switch_vars.ShowNotes != 0);
  if (file.write_and_close(text) != ExportResult::ok) ok_box("WARNING: Error writing file");
}

}  // namespace tumek
