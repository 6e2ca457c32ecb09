// Drawing the reader screen through the window layer. Message text is handed
// to the window layer as it is; that layer maps control bytes for display.
#include "reader/display.h"

#include <ctime>

#include "config/area.h"
#include "config/colors.h"
#include "config/settings.h"
#include "core/date.h"
#include "core/utf8.h"
#include "reader/commands.h"
#include "reader/header_text.h"
#include "reader/reader_loop.h"
#include "reader/screen_api.h"

namespace tumek {

WindowRec* hMnScr = nullptr;
TextLine* top = nullptr;
TextLine* bottom = nullptr;
int scrHdrLen = 7;
std::optional<std::string> (*lookup_system_name)(const NetAddress& addr) = nullptr;

namespace {

WindowRec* hMsgWnd = nullptr;
WindowRec* hMsgCurr = nullptr;
HotGroup Hot;
// Fills the rows below the end of a message.
const TextLine kBlankLine{" ", 0, nullptr, nullptr};

int attr(ColorSlot slot) { return cm[slot]; }

bool have_area() {
  return switch_vars.current_area >= 0 &&
         static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// Writes the item in place and grows the list only when the index is new, so PlaceHotSpots can run
// again after a resize without adding duplicates.
void AddHG(HotGroup& g, int index, int id, int x1, int y1, int x2, int y2) {
  if (g.items.size() <= static_cast<size_t>(index)) g.items.resize(static_cast<size_t>(index) + 1);
  HotItem& h = g.items[static_cast<size_t>(index)];
  h.id = id;
  h.x1 = x1;
  h.y1 = y1;
  h.x2 = x2;
  h.y2 = y2;
}

}  // namespace

int last_text_row() { return switch_vars.StatBar ? maxy - 2 : maxy - 1; }

// The reader's hot spots, from the screen's size.
void PlaceHotSpots() {
  const int last = last_text_row();
  // Before the main window exists the group gets window id 0.
  Hot.wid = hMnScr ? hMnScr->id : 0;
  // The count has to match the number of AddHG calls below.
  Hot.count = 6;
  AddHG(Hot, 0, 100, maxx - 2, 6, maxx - 1, last);
  AddHG(Hot, 1, 101, 0, 6, 1, last);
  AddHG(Hot, 2, 102, 0, 6, maxx - 1, 7);
  AddHG(Hot, 3, 103, 0, last, maxx - 1, last);
  // The side strips and the top and bottom strips share their corner cells.
  AddHG(Hot, 4, 110, 65, 2, 69, 2);
  // These two lie over the reply fields that ShowMsgHeader writes in row 2 from columns 63 and 70,
  // so moving the fields means moving these too.
  AddHG(Hot, 5, 109, 70, 2, 75, 2);
  place_mouse_menu();
}

void BuildHotSpots() {
  PlaceHotSpots();
  // Each push needs one KillHotSpots, which pops the group on top.
  PushHotGroup(&Hot);
  MnuSetColours(attr(MenuBorder), attr(MenuNorm), attr(MenuSelect));
  SetDialogColors();
}

void KillHotSpots() { PopHotGroup(); }

void DrawHeader() {
  WClear(0, 0, maxx - 1, 0, attr(MainNetInf));
  static const char* const kLabels[] = {" From :", " To   :", " Subj :", " Attr :"};
  for (int row = 1; row <= 4; ++row) WWriteStr(0, row, attr(MainHeader), kLabels[row - 1]);
  WPutsn(0, 5, maxx, attr(MainDivide), std::string(static_cast<size_t>(maxx), '-'));
  if (switch_vars.UseMouse) draw_mouse_menu();
}

void ShowNewArea() {
  WClear(0, 0, maxx - 36, 0, attr(MainNetInf));
  // The divider is drawn before the area check, so an old address disappears even when there is no
  // area. It also wipes the clock in row 5, which comes back with the next ShowMsgHeader.
  WPutsn(0, 5, maxx, attr(MainDivide), std::string(static_cast<size_t>(maxx), '-'));
  if (!have_area()) return;
  const MsgArea& a = CurArea();
  WWriteStr(2, 0, attr(MainNetInf), a.description);
  if (switch_vars.ShowAddr) WWriteStr(3, 5, attr(MainNetInf), show_address(a.addr));
}

void ClearScreen() { WClear(0, 0, maxx - 1, last_text_row(), attr(MainHeader)); }

void ClearMsgScreen() {
  WClear(8, 1, maxx - 1, 4, attr(MainHeader));
  // A null first line also sets top to null, so the scrolling commands do nothing until a message
  // is shown again.
  RefreshMsg(nullptr, 6);
}

void ShowMsgHeader(const MessageRecord* msg) {
  const bool have = msg != nullptr && have_area();
  const uint32_t curr = have_area() ? CurArea().curr_msg : 0;
  const uint32_t count = have_area() ? CurArea().msg_count : 0;
  if (switch_vars.StatBar) WPutsn(0, maxy - 1, maxx, attr(MainInfo), status_bar_text(maxx, help_key_hint()));
  if (switch_vars.DMore || !switch_vars.StatBar) {
    // The description starts at column 2, so its width plus 4 leaves two cells between: "LinuxNet"
    // is 8 wide and puts the counter at column 12.
    const int col = have_area() ? TextWidth(CurArea().description) + 4 : 4;
    WPutsn(col, 0, 18, attr(MainInfo), counter_top(curr, count, have));
  } else {
    WPutsn(19, maxy - 1, 18, attr(MainInfo), counter_status(curr, count, have));
  }
  if (switch_vars.ShowTime) {
    WWriteStr(40, 5, attr(MainHdrTxt), std::string(" ") + itime(std::time(nullptr)) + " ");
  }
  // The status line, counter and clock are drawn even without a message. The header fields are
  // left as they stand, so a caller that wants them blank clears rows 1 to 4 first, as
  // DrawHeaderRows does.
  if (!have) return;
  WWriteStr(maxx - 20, 1, attr(MainHdrTxt), mtime(msg->date_written));
  if (switch_vars.DateArvd && msg->date_arrived != 0 && msg->date_arrived != msg->date_written) {
    WWriteStr(maxx - 20, 4, attr(MainHdrTxt), mtime(msg->date_arrived));
  } else {
    // Blanks the 19 cells so that the arrival date of the message shown before does not remain.
    WPutsn(maxx - 20, 4, 19, attr(MainHdrTxt), "");
  }
  WPutsn(63, 2, 7, attr(MainHeader), reply_to_field(msg->reply_to));
  WPutsn(70, 2, 8, attr(MainHeader), replies_field(msg->replies));
  ShowNameAddress(msg->from_name, msg->from_addr, 1, false, false);
  ShowNameAddress(msg->to_name, msg->to_addr, 2, (msg->flags & MSG_JUST_RECEIVED) != 0, false);
  ShowSubject(msg->subject);
  ShowAttrib(*msg);
}

void DrawHeaderRows(const MessageRecord* msg) {
  PlaceHotSpots();
  DrawHeader();
  // ShowNewArea has to come before ShowMsgHeader, because its divider would cover the clock.
  ShowNewArea();
  WClear(8, 1, maxx - 1, 4, attr(MainHeader));
  ShowMsgHeader(msg);
}

void ShowNameAddress(const std::optional<std::string>& name, const NetAddress& addr, int row,
                     bool highlight, bool comma_form) {
  NameFieldContext ctx;
  ctx.area_flags = have_area() ? CurArea().area_flags : 0;
  ctx.row = row;
  ctx.comma_form = comma_form;
  // The order of the tests matters: the lookup pointer is checked before it is called, and the
  // nodelist is asked only when the field shows a FidoNet address.
  if (switch_vars.ShowSystem && string_vars.nodepath && lookup_system_name &&
      name_field_shows_fido_address(addr, ctx)) {
    ctx.system_name = lookup_system_name(addr);
  }
  // A field that holds just an address, with no name, is not highlighted even for a message just
  // received.
  const bool plain = name_field_is_address_form(addr, ctx.area_flags) && !name;
  const ColorSlot slot = highlight && !plain ? MainBlock : MainHdrTxt;
  WPutsn(8, row, 52, attr(slot), name_address_text(name, addr, ctx));
}

void ShowSubject(const std::optional<std::string>& subject) {
  WPutsn(8, 3, 72, attr(MainHdrTxt), subject ? *subject : std::string());
}

void ShowAttrib(const MessageRecord& msg) {
  // With arrival dates on, the field ends where the date begins: 8 + 52 = 60, which is maxx - 20
  // on 80 columns. Otherwise it may run on to column 78.
  WPutsn(8, 4, switch_vars.DateArvd ? 52 : 71, attr(MainHdrTxt),
         MakeMsgAttrs(msg.attrib, (msg.flags & MSG_SCANNED) != 0));
}

void PutLine(const TextLine& line, int row) {
  WPutsn(0, row, maxx, attr(line_color(line.flags)),
         shown_line_text(line.text, switch_vars.ShowCR != 0, switch_vars.ShowEOL != 0));
}

void RefreshMsg(TextLine* first, int row) {
  // Set before the row check, so a call with a row below the screen moves the scroll position
  // without drawing.
  top = first;
  if (row >= maxy) return;
  const int last = last_text_row();
  if (first == nullptr) {
    WClear(0, row, maxx - 1, last, attr(MainNorm));
    return;
  }
  const TextLine* line = first;
  for (; row <= last && line != nullptr; ++row, line = line->next) PutLine(*line, row);
  // A message that ends early leaves old text below it, so the remaining rows are overwritten.
  for (; row <= last; ++row) PutLine(kBlankLine, row);
}

// The region runs from row 6 to the last text row, so the header and status line stay still.
void MsgScroll(bool up) { WScroll(0, 6, maxx - 1, last_text_row(), up ? 1 : 0); }

namespace {

// A line whose first byte is 0x01 is a control line, which Go_Up steps over unless ShowNotes is
// set.
bool hidden(const TextLine& line) {
  return !switch_vars.ShowNotes && !line.text.empty() && line.text[0] == '\x01';
}

int text_rows() {
  // Set again on each call, since the status line can be switched while the reader runs. On 24
  // rows this gives 17 text rows with it and 18 without.
  scrHdrLen = switch_vars.StatBar ? 7 : 6;
  return maxy - scrHdrLen;
}

}  // namespace

void Go_Up() {
  if (!message || top == nullptr || top->prev == nullptr) return;
  // When only hidden lines come before, the loop ends with top and the screen unchanged.
  for (TextLine* line = top->prev; line != nullptr; line = line->prev) {
    if (hidden(*line)) continue;
    top = line;
    MsgScroll(false);
    PutLine(*top, 6);
    return;
  }
}

void Go_Dwn() {
  const int rows = text_rows();
  if (!message || top == nullptr) return;
  TextLine* line = top;
  int n = 1;
  while (n < rows && line->next != nullptr) {
    line = line->next;
    ++n;
  }
  // Either the text ends before the last row or its last line is already there, so nothing is left
  // to bring in.
  if (n < rows || line->next == nullptr) return;
  bottom = line->next;
  top = top->next;
  MsgScroll(true);
  PutLine(*bottom, last_text_row());
}

void Go_PgDwn() {
  const int rows = text_rows();
  if (!message || top == nullptr) return;
  TextLine* line = top;
  int passed = 0;
  for (; passed < rows && line->next != nullptr; ++passed) line = line->next;
  // With the last line on the screen already there is nothing left to page
  // to; moving on would leave a page with less than was shown.
  if (passed == rows) RefreshMsg(line, 6);
}

void Go_PgUp() {
  const int rows = text_rows();
  if (!message || top == nullptr) return;
  TextLine* line = top;
  for (int i = 0; i < rows && line->prev != nullptr; ++i) line = line->prev;
  if (line != top) RefreshMsg(line, 6);
}

int OpenMsgWnd(int width, int height, const char* title, const char* text, int col, int row) {
  // The window in use is kept for CloseMsgWnd to return to. There is one pair of handles, so one
  // popup can be open at a time.
  hMsgCurr = Wtop();
  hMsgWnd = WPopUp(width, height, 24, attr(InputBorder), attr(InputNorm));
  if (hMsgWnd == nullptr) return 0;
  if (title != nullptr) WTitle(title, attr(InputBorder));
  if (text != nullptr) WWriteStr(col, row, attr(InputNorm), text);
  return 1;
}

void SendMsgWnd(std::string_view text, int row) {
  if (Wtop() == nullptr) return;
  WClearLine(row, attr(InputNorm));
  WPutsCen(row, attr(InputNorm), text);
}

int CloseMsgWnd() {
  WClose(hMsgWnd);
  hMsgWnd = nullptr;
  // The handle is cleared and the earlier window made current again, so later drawing goes there
  // and not to the closed popup.
  WCurr(hMsgCurr);
  return 0;
}

bool EscapeWaiting() {
  while (KeyHit()) {
    // Keys queued behind the Escape are not read and stay for the caller.
    if (GetKey() == rkey::Escape) return true;
  }
  return false;
}

}  // namespace tumek
