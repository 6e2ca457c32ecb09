// Dialogs: a window of push buttons, check buttons, edit fields, frames and
// texts run modally by DoDialog; on top of it the choice box, the string
// prompt and the " System Switches " settings dialog.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "screen/events.h"
#include "screen/win.h"

namespace tumek {

enum ControlType : int {
  CTRL_BUTTON = 1,
  CTRL_CHECK = 2,
  CTRL_EDIT = 3,
  CTRL_BOX = 4,
  CTRL_TEXT = 5,
};

struct ButtonRec {
  int id = 0;
  int x = 0, y = 0;
  uint8_t pressed = 0;
  uint8_t focus = 0;
  int normattr = 0, selattr = 0, shadowattr = 0;
  std::string text{};
  char key = 0;  // a lower-case letter that presses it in either case; 0 for none
};

struct CheckRec {
  int id = 0;
  int x = 0, y = 0;
  int labelx = 0;
  uint8_t checked = 0;
  uint8_t focus = 0;
  int normattr = 0, selattr = 0;
  std::string text{};
};

struct EditRec {
  int id = 0;
  int x = 0, y = 0;
  uint8_t unused = 0;
  uint8_t focus = 0;
  int normattr = 0, selattr = 0;
  std::string* buffer = nullptr;
  int length = 0;
  int pos = 0;
};

struct BoxRec {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int style = 0;
  int attr = 0;
  int titleattr = 0;
  std::optional<std::string> title{};
};

struct TextRec {
  int x = 0, y = 0;
  int attr = 0;
  std::optional<std::string> text{};
};

// One control entry: the record pointed to matches `type`.
struct DlgControl {
  int type = 0;
  int id = 0;
  void* data = nullptr;
  ButtonRec* button() const { return type == CTRL_BUTTON ? static_cast<ButtonRec*>(data) : nullptr; }
  CheckRec* check() const { return type == CTRL_CHECK ? static_cast<CheckRec*>(data) : nullptr; }
  EditRec* edit() const { return type == CTRL_EDIT ? static_cast<EditRec*>(data) : nullptr; }
  BoxRec* box() const { return type == CTRL_BOX ? static_cast<BoxRec*>(data) : nullptr; }
  TextRec* text() const { return type == CTRL_TEXT ? static_cast<TextRec*>(data) : nullptr; }
};

constexpr int kMaxControls = 28;

struct DialogRec {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int wattr = 0;
  int battr = 0;
  int nattr = 0;  // set to DlgNorm, read by nothing
  int flags = 0;
  std::optional<std::string> title{};
  int count = 0;
  std::array<DlgControl, kMaxControls> ctrls{};
};

// Button ids of the shared dialogs.
constexpr int ID_B_ONE = 999, ID_B_TWO = 998, ID_B_THREE = 997;
constexpr int ID_OK = 996, ID_CANCEL = 995;

extern int Focus, OldFocus;
extern std::string editbuf;
extern DialogRec cb, get_string, settings;
extern ButtonRec b_one, b_two, b_three, strok, strcancel, dlg_ok, dlg_cancel;
extern EditRec editfld;

int DoDialog(DialogRec* d, int window_open);
// Null title, message or button texts stand for none.
int ChoiceBox(const char* title, const char* message, const char* b1, const char* b2 = nullptr,
              const char* b3 = nullptr);
int GetString(std::string_view title, std::string_view prompt, std::string& buffer, int length);
void SetupButton(ButtonRec* b, std::string_view text, int x, int y, int selattr, int normattr,
                 int shadowattr);
void SetDlgColor(DialogRec* d);
void SetDialogColors();
void ReadSettings();
void WriteSettings();
void ShowCtrl(DlgControl* c, int focus);
void ShowButton(ButtonRec* b);
void ShowCkbutton(CheckRec* c);
void ShowEditField(EditRec* e);
void D_ShowWBox(BoxRec* b);
void D_ShowTxt(TextRec* t);
std::string MakeButton(const ButtonRec* b, int focus);
int DoEditField(EventRec* ev, EditRec* e, int wid);
void DoCursor(DialogRec* d, int index);
int ValidCtrl(int type);
int GetNextCtrl(DialogRec* d, int index);
int GetPrevCtrl(DialogRec* d, int index);
int GetRightCtrl(DialogRec* d, int index, int count);
int GetLeftCtrl(DialogRec* d, int index, int count);
int GetYCoord(const DlgControl* c);
int GetFocus(DialogRec* d, int id);
void BuildDialogHot(DialogRec* d, HotGroup* group);

}  // namespace tumek
