// The attribute window of the header form.
#include "compose/attrib_window.h"

#include <cctype>

#include "config/colors.h"
#include "reader/display.h"
#include "reader/screen_api.h"

namespace tumek {
namespace {

// Shows a box listing the attribute keys and applies each key pressed to the message until a
// closing key arrives. ChangeAttrib reads the keys and redraws the attribute line, while
// toggle_attribute looks each key up in one table and changes the record directly.
struct AttributeKey {
  int alt_key;  // scan code << 8
  char letter;
  MsgAttributes bit;  // 0: clear them all
};

constexpr AttributeKey kAttributeKeys[] = {
    {0x1900, 'P', ATTR_PRIVATE},         {0x2E00, 'C', ATTR_CRASH},
    {0x1E00, 'A', ATTR_FILE_ATTACHED},   {0x2500, 'K', ATTR_KILL_SENT},
    {0x2300, 'H', ATTR_HOLD},            {0x2000, 'D', ATTR_DIRECT},
    {0x1F00, 'S', ATTR_SENT},            {0x1300, 'R', ATTR_RECEIVED},
    {0x1800, 'O', ATTR_ORPHAN},          {0x2100, 'F', ATTR_FILE_REQUEST},
    {0x1200, 'E', ATTR_IS_RECEIPT},      {0x1000, 'Q', ATTR_RECEIPT_REQUEST},
    {0x1700, 'I', ATTR_AUDIT_REQUEST},   {0x1600, 'U', ATTR_UPDATE_REQUEST},
    {0x2600, 'L', ATTR_LOCAL},           {0x2C00, 'Z', 0},
};

// Text only, typed separately from the key table, so a changed key must be changed in both.
constexpr const char* kWindowLines[] = {
    "Private             <Alt-P>   Crash               <Alt-C>",
    "File Attach         <Alt-A>   Kill/Sent           <Alt-K>",
    "Hold                <Alt-H>   Direct              <Alt-D>",
    "Sent                <Alt-S>   Received            <Alt-R>",
    "Orphan              <Alt-O>   File Request        <Alt-F>",
    "Return Rcpt         <Alt-E>   Return Rcpt Request <Alt-Q>",
    "Audit Request       <Alt-I>   File Update Request <Alt-U>",
    "Local               <Alt-L>   Zap all attribs     <Alt-Z>",
};

bool ends_window(int key) { return key == 13 || key == 27 || key == 0x4800 || key == 0x5000; }

}  // namespace

bool toggle_attribute(MessageRecord& msg, int key) {
  // Alt keys lie above 255 and give letter 0, which matches no entry. A plain 'p' becomes 'P' and
  // toggles the private bit, as Alt-P (0x1900) does.
  const int letter = key > 0 && key < 256 ? std::toupper(key) : 0;
  for (const AttributeKey& k : kAttributeKeys) {
    if (key != k.alt_key && letter != k.letter) continue;
    if (k.bit == 0) {
      // Zap keeps the in-transit bit if it was set and clears all others.
      msg.attrib &= ATTR_IN_TRANSIT;
      msg.flags &= ~MSG_SCANNED;
    } else {
      msg.attrib ^= k.bit;
    }
    return true;
  }
  return false;
}

// Changes reach `msg` at once, so Esc undoes nothing. If the box can't be opened, the keys still
// work.
int ChangeAttrib(MessageRecord& msg) {
  WindowRec* previous = Wtop();
  WindowRec* box = WPopUp(62, 11, 10, cm[InfoBorder], cm[InfoNorm]);
  if (box != nullptr) {
    WTitle(" Message Attributes ", cm[InfoBorder]);
    int row = 1;
    for (const char* line : kWindowLines) WWriteStr(2, row++, cm[InfoNorm], line);
  }
  WCurr(previous);
  ShowAttrib(msg);
  int key = 0;
  do {
    key = GetKey();
    toggle_attribute(msg, key);
    ShowAttrib(msg);
  } while (!ends_window(key));
  if (box != nullptr) WClose(box);
  WCurr(previous);
  return key;
}

}  // namespace tumek
