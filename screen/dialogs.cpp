// The dialogs the whole program shares: the choice box, the string prompt
// and the " System Switches " settings dialog, as static records whose
// colours come from the colour map.
#include "screen/dialogs.h"

#include <cstring>

#include "config/colors.h"
#include "config/settings.h"

namespace tumek {

// Keeps one static record for each shared control and dialog, and refills them for each use.
// ChoiceBox and GetString set up their records, open a popup, run DoDialog in it and then close
// it, making the previous window current again. For the settings dialog, ReadSettings copies the
// switches into the check buttons before the run and WriteSettings copies them back after it. The
// control entries point at these records, so a change to a record shows in its dialog without
// rebuilding it.
std::string editbuf;

// Position, text and colours are filled in by ChoiceBox on each call; only the ids are fixed.
ButtonRec b_one{.id = ID_B_ONE};
ButtonRec b_two{.id = ID_B_TWO};
ButtonRec b_three{.id = ID_B_THREE};
ButtonRec strok{.id = ID_OK, .x = 0, .y = 3, .text = "  Ok  "};
ButtonRec strcancel{.id = ID_CANCEL, .x = 0, .y = 3, .text = "Cancel"};
ButtonRec dlg_ok{.id = ID_OK, .x = 13, .y = 15, .text = "  Ok  "};
ButtonRec dlg_cancel{.id = ID_CANCEL, .x = 25, .y = 15, .text = "Cancel"};
EditRec editfld{.id = 105, .x = 1, .y = 1, .buffer = &editbuf, .length = 20};

namespace {

constexpr int kEditBufSize = 255;

// The entry's id starts at 0; BuildDialogHot copies in the record's own when the dialog runs.
DlgControl Button(ButtonRec* b) { return {CTRL_BUTTON, 0, b}; }

// The settings dialog's check buttons, in control order: id, box column,
// row, label column, label, and the switch it mirrors (none for the spare
// ones, which always show clear).
struct SwitchBox {
  int id, x, y, labelx;
  const char* label;
  int32_t SwitchVars::*sw;
};

// The position in this table is also the index in switch_checks and in the dialog's controls, so
// reordering the rows changes the Tab order. Equal rows in the two columns are what Left and Right
// move between.
constexpr SwitchBox kSwitchBoxes[] = {
    {3, 19, 1, 2, "Show Address", &SwitchVars::ShowAddr},
    {4, 19, 2, 2, "Hard Quoting", &SwitchVars::HardQuote},
    {5, 19, 3, 2, "Write ^aMSGIDs", &SwitchVars::MSGIDs},
    {6, 19, 4, 2, "Opus Dates", &SwitchVars::OpusDate},
    {7, 19, 5, 2, "Show SEEN-BYs", &SwitchVars::SEEN_BYs},
    {8, 19, 6, 2, "Confirm Actions", &SwitchVars::Confirm},
    {9, 19, 7, 2, "Use Lastread", &SwitchVars::UseLastr},
    {10, 19, 8, 2, "Use ^aPID", &SwitchVars::UsePID},
    {11, 19, 9, 2, "Show CRs", &SwitchVars::ShowCR},
    {12, 19, 10, 2, "Show Importfn", &SwitchVars::ImportFN},
    {13, 19, 11, 2, "Use soteot?", &SwitchVars::SOTEOT},
    {14, 19, 12, 2, "Show time?", &SwitchVars::ShowTime},
    {15, 19, 13, 2, "Msg#s at top?", &SwitchVars::DMore},
    {16, 40, 1, 25, "Save CC Msgs", &SwitchVars::SaveCC},
    {17, 40, 2, 25, "Raw CC Msgs", &SwitchVars::RawCC},
    {18, 40, 3, 25, "Show Date Arvd?", &SwitchVars::DateArvd},
    {19, 40, 4, 25, "Unused", nullptr},
    {20, 40, 5, 25, "Show Real Msg#?", &SwitchVars::RealMsgN},
    {21, 40, 6, 25, "Show ^a lines", &SwitchVars::ShowNotes},
    {22, 40, 7, 25, "Chop quotes", &SwitchVars::ChopQuote},
    {23, 40, 8, 25, "Quote quotes", &SwitchVars::QQuotes},
    {24, 40, 9, 25, "Show EOLs", &SwitchVars::ShowEOL},
    {25, 40, 10, 25, "Show Statbar", &SwitchVars::StatBar},
    {26, 40, 11, 25, "Show System?", &SwitchVars::ShowSystem},
    {27, 40, 12, 25, "External Format?", &SwitchVars::ExtFormat},
    {28, 40, 13, 25, "unused", nullptr},
};
constexpr int kSwitchCount = int(std::size(kSwitchBoxes));
// The 26 switches and the two buttons fill the control array exactly, so a new row here needs a
// larger kMaxControls.
static_assert(kSwitchCount + 2 == kMaxControls);

std::array<CheckRec, kSwitchCount> MakeSwitchChecks() {
  std::array<CheckRec, kSwitchCount> out{};
  for (int i = 0; i < kSwitchCount; ++i) {
    const SwitchBox& s = kSwitchBoxes[i];
    out[size_t(i)] = CheckRec{.id = s.id, .x = s.x, .y = s.y, .labelx = s.labelx, .text = s.label};
  }
  return out;
}

// The settings dialog holds pointers to these elements, so the array must stay in place.
std::array<CheckRec, kSwitchCount> switch_checks = MakeSwitchChecks();

DialogRec MakeSettings() {
  DialogRec d{.x1 = 10, .y1 = 2, .x2 = 68, .y2 = 28, .flags = WND_INSET | WND_SHADOW};
  d.title = " System Switches ";
  for (int i = 0; i < kSwitchCount; ++i) d.ctrls[size_t(i)] = {CTRL_CHECK, 0, &switch_checks[size_t(i)]};
  d.ctrls[kSwitchCount] = Button(&dlg_ok);
  d.ctrls[kSwitchCount + 1] = Button(&dlg_cancel);
  d.count = kMaxControls;
  return d;
}

DialogRec MakeGetString() {
  DialogRec d{.x1 = 10, .y1 = 5, .x2 = 60, .y2 = 20, .flags = WND_INSET | WND_SHADOW};
  d.ctrls[0] = {CTRL_EDIT, 0, &editfld};
  d.ctrls[1] = Button(&strok);
  d.ctrls[2] = Button(&strcancel);
  d.count = 3;
  return d;
}

// Has no coordinates, because ChoiceBox sizes and opens the window itself.
DialogRec MakeChoiceBox() {
  DialogRec d{.flags = WND_INSET | WND_SHADOW};
  d.ctrls[0] = Button(&b_one);
  d.ctrls[1] = Button(&b_two);
  d.ctrls[2] = Button(&b_three);
  d.count = 3;
  return d;
}

}  // namespace

DialogRec cb = MakeChoiceBox();
DialogRec get_string = MakeGetString();
DialogRec settings = MakeSettings();

// Leaves the id alone but clears the state and the answer letter, so a key has to be set after
// this call.
void SetupButton(ButtonRec* b, std::string_view text, int x, int y, int selattr, int normattr,
                 int shadowattr) {
  b->text = std::string(text);
  b->x = x;
  b->y = y;
  b->selattr = selattr;
  b->normattr = normattr;
  b->shadowattr = shadowattr;
  b->pressed = 0;
  b->focus = 0;
  b->key = 0;
}

// Reaches only the first count controls; frames and texts keep the colours they have.
void SetDlgColor(DialogRec* d) {
  d->wattr = d->nattr = cm[DlgNorm];
  d->battr = cm[DlgBorder];
  for (int i = 0; i < d->count; ++i) {
    DlgControl& c = d->ctrls[size_t(i)];
    if (ButtonRec* b = c.button()) {
      b->normattr = cm[DlgButNorm];
      b->selattr = cm[DlgButSel];
      b->shadowattr = cm[DlgButShadow];
    } else if (CheckRec* k = c.check()) {
      k->normattr = cm[DlgChNorm];
      k->selattr = cm[DlgChSel];
    } else if (EditRec* e = c.edit()) {
      e->normattr = cm[DlgEnNorm];
      e->selattr = cm[DlgEnSel];
    }
  }
}

void SetDialogColors() {
  SetDlgColor(&settings);
  SetDlgColor(&get_string);
  int given = cb.count;
  // An earlier ChoiceBox may have left the count at one or two. It is raised so that all three
  // buttons get their colours, then put back.
  cb.count = 3;
  SetDlgColor(&cb);
  cb.count = given;
}

void ReadSettings() {
  for (int i = 0; i < kSwitchCount; ++i) {
    const SwitchBox& s = kSwitchBoxes[i];
    // Only the low byte counts, so a value of 256 shows as clear.
    switch_checks[size_t(i)].checked = s.sw ? ((switch_vars.*s.sw & 0xFF) != 0) : 0;
  }
}

void WriteSettings() {
  for (int i = 0; i < kSwitchCount; ++i) {
    const SwitchBox& s = kSwitchBoxes[i];
    // Any checked box is stored as 1, whatever nonzero value the switch had. A spare box can be
    // toggled, but its state goes nowhere.
    if (s.sw) switch_vars.*s.sw = switch_checks[size_t(i)].checked ? 1 : 0;
  }
}

namespace {

// The letter that answers a yes/no question, as users type it.
char answer_key(std::string_view text) {
  // The match is exact, so a padded or differently cased label gets no letter.
  if (text == "Yes") return 'y';
  if (text == "No") return 'n';
  return 0;
}

}  // namespace

// Returns the id of the pressed button, 27 for Escape, or -1 if the box cannot be opened.
int ChoiceBox(const char* title, const char* message, const char* b1, const char* b2,
              const char* b3) {
  const char* texts[3] = {b1, b2, b3};
  ButtonRec* buttons[3] = {&b_one, &b_two, &b_three};
  int m = message ? int(std::strlen(message)) : 0;
  int w = 0, given = 0;
  for (const char* t : texts) {
    // The first null text ends the list, so any text after it is ignored.
    if (!t) break;
    // Six more columns hold the face's padding of four, the shadow and a gap. "Yes" and "No" give
    // 9 + 8 = 17.
    w += int(std::strlen(t)) + 6;
    ++given;
  }
  int width = (w > m ? w : m) + 8;
  int height = message ? 7 : 6;
  WindowRec* prev = Wtop();
  WindowRec* box = WPopUp(width, height, WND_INSET | WND_SHADOW, cm[DlgBorder], cm[DlgNorm]);
  if (!box) return -1;
  if (title) WTitle(title, cm[DlgBorder]);
  int row = message ? 2 : 1;
  // Centres the row of buttons. With w = 17 and a message of 40 characters the width is 48, so the
  // buttons start at columns 15 and 24.
  int col = width / 2 - w / 2 - 1;
  for (int i = 0; i < given; ++i) {
    SetupButton(buttons[i], texts[i], col, row, cm[DlgButSel], cm[DlgButNorm], cm[DlgButShadow]);
    // Must follow SetupButton, which clears the key.
    buttons[i]->key = answer_key(texts[i]);
    col += int(std::strlen(texts[i])) + 6;
  }
  // Limits the dialog to the buttons given, so leftovers from an earlier box are neither drawn nor
  // reachable.
  cb.count = given;
  if (message) WPutsCen(0, cm[DlgBorder], message);
  int result = DoDialog(&cb, 1);
  WClose(box);
  WCurr(prev);
  return result;
}

// Edits a copy, so the caller's buffer changes only on acceptance. Returns 1 then, and 0 for
// Cancel, Escape or a box that cannot be opened.
int GetString(std::string_view title, std::string_view prompt, std::string& buffer, int length) {
  length = std::min(length, kEditBufSize - 1);
  // Leaves ten columns for the box around the field: at a maxx of 80, a length of 75 becomes 70.
  if (maxx < length + 10) length = maxx - 10;
  WindowRec* prev = Wtop();
  WindowRec* box = WPopUp(length + 8, 8, WND_INSET | WND_SHADOW, cm[InputBorder], cm[InputNorm]);
  if (!box) return 0;
  WWriteStr(1, 0, cm[InputNorm], prompt);
  // A negative length would turn into a huge size_t and copy the whole text, so it is raised to 0.
  editbuf = buffer.substr(0, size_t(std::max(length, 0)));
  editfld.buffer = &editbuf;
  editfld.length = length;
  editfld.pos = int(editbuf.size());
  editfld.normattr = editfld.selattr = cm[InputEdit];
  get_string.title = std::string(title);
  // Places the buttons around the middle of the field: a length of 20 puts them at columns 1 and
  // 13.
  strok.x = length / 2 - 9;
  strcancel.x = length / 2 + 3;
  int r = DoDialog(&get_string, 1);
  // Enter in the field gives 13, while the Ok button gives its id; both accept the text.
  bool accepted = r == 13 || r == ID_OK;
  if (accepted) buffer = editbuf;
  WClose(box);
  WCurr(prev);
  return accepted ? 1 : 0;
}

}  // namespace tumek
