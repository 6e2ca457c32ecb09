// The reader screen: the message header, the scrolling message text, the
// status line, and the small progress popups of searches and scans. Owns the
// main window hMnScr, the reader's hot spots and the scroll position.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/netaddr.h"
#include "msgbase/msgrec.h"

namespace tumek {

struct WindowRec;

extern WindowRec* hMnScr;
extern TextLine* top;     // line on the first text row (row 6)
extern TextLine* bottom;  // line on the last text row, found by Go_Dwn
extern int scrHdrLen;     // 7 with the status line, 6 without

// The last text row: maxy - 2 with the status line, else maxy - 1.
int last_text_row();

int InitScreen();
void BuildHotSpots();
// Places the hot spots and the mouse menu for the screen's size again.
void PlaceHotSpots();
void KillHotSpots();
void DrawHeader();
void ShowNewArea();
void ClearScreen();
void ClearMsgScreen();

// True when Escape is waiting; other waiting keys are read and dropped.
// Long walks (scans, searches) look now and then.
bool EscapeWaiting();
void ShowMsgHeader(const MessageRecord* msg);
// The rows around the text drawn anew for `msg` (null: its fields blank):
// the area's row, the header labels and fields, the divider with the clock
// and the status line. The screens that stand in the reader's (the editor,
// the header form) draw them so after a resize.
void DrawHeaderRows(const MessageRecord* msg);
void ShowNameAddress(const std::optional<std::string>& name, const NetAddress& addr, int row,
                     bool highlight, bool comma_form);
void ShowSubject(const std::optional<std::string>& subject);
void ShowAttrib(const MessageRecord& msg);
void PutLine(const TextLine& line, int row);
void RefreshMsg(TextLine* first, int row);
void MsgScroll(bool up);

int OpenMsgWnd(int width, int height, const char* title, const char* text, int col, int row);
void SendMsgWnd(std::string_view text, int row);
int CloseMsgWnd();

// Looks up the system name of a FidoNet address in the nodelist; installed by
// the lookup work, absent until then.
extern std::optional<std::string> (*lookup_system_name)(const NetAddress& addr);

}  // namespace tumek
