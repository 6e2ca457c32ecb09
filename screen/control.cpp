// Dialog controls and the modal dialog loop: drawing each kind of control,
// moving the focus between the focusable ones, and running a dialog until a
// button is pressed, Enter is given in an edit field, or Escape.
#include "screen/dialogs.h"

#include <cctype>
#include <cstdio>

#include "screen/keydecode.h"

namespace tumek {

// Draws dialog controls and runs a dialog's event loop until something ends it. Focus and OldFocus
// are indices into the running dialog's control array, shared by the whole file. Key and mouse
// handlers move Focus, and the loop then compares it with OldFocus, redraws the two controls
// concerned and places the cursor. Mouse hits arrive as control ids, so the hot spots must be
// built before the first event is read. Focus keeps its last value when the dialog ends.
int Focus = 0, OldFocus = 0;

namespace {

// The PC's half blocks: lower half beside the face, upper half under it, so
// the button seems to stand out of the dialog.
constexpr char kButtonShadowMark[] = "\u2584";  // lower half block
constexpr char kButtonShadow[] = "\u2580";      // upper half block

int AttrOf(int focus, int selattr, int normattr) { return focus ? selattr : normattr; }

void Press(ButtonRec* b, bool pressed) {
  b->pressed = pressed;
  ShowButton(b);
}

}  // namespace

// Both forms add four columns to the text, so a change of focus overwrites the old face exactly:
// "Yes" takes seven columns either way.
std::string MakeButton(const ButtonRec* b, int focus) {
  if (focus) return "+ " + b->text + " +";
  return "  " + b->text + "  ";
}

// Both states cover the same cells, columns x to x + n on two rows, so neither leaves remains of
// the other. Pressed, the face moves one column right over the half block and the row below is
// blanked. "  Ok  " at column 13 has n = 10: its face fills 13 to 22, the half block is at 23 and
// the shadow runs from 14 to 23.
void ShowButton(ButtonRec* b) {
  std::string face = MakeButton(b, b->focus);
  int n = TextWidth(face);
  int attr = AttrOf(b->focus, b->selattr, b->normattr);
  if (!b->pressed) {
    WWriteStr(b->x, b->y, attr, face);
    WWriteStr(b->x + n, b->y, b->shadowattr, kButtonShadowMark);
    std::string under;
    for (int i = 0; i < n; ++i) under += kButtonShadow;
    WWriteStr(b->x + 1, b->y + 1, b->shadowattr, under);
  } else {
    WWriteStr(b->x + 1, b->y, attr, face);
    WWriteStr(b->x, b->y, b->shadowattr, " ");
    WWriteStr(b->x + 1, b->y + 1, b->shadowattr, std::string(size_t(n), ' '));
  }
}

void ShowCkbutton(CheckRec* c) {
  int attr = AttrOf(c->focus, c->selattr, c->normattr);
  WWriteStr(c->x, c->y, attr, c->checked ? " [x] " : " [ ] ");
  WWriteStr(c->labelx, c->y, attr, c->text);
}

void ShowEditField(EditRec* e) {
  WPutsn(e->x, e->y, e->length, AttrOf(e->focus, e->selattr, e->normattr),
         e->buffer ? std::string_view(*e->buffer) : std::string_view());
}

void D_ShowWBox(BoxRec* b) {
  WBox(b->x1, b->y1, b->x2, b->y2, b->attr, b->style);
  // Written after the frame because it overlies the top edge. With x1 = 0, x2 = 20 and six
  // characters it starts at column 7.
  if (b->title)
    WWriteStr(b->x1 + (b->x2 - b->x1) / 2 - int(b->title->size()) / 2, b->y1, b->titleattr, *b->title);
}

void D_ShowTxt(TextRec* t) {
  if (t->text) WWriteStr(t->x, t->y, t->attr, *t->text);
}

// The accessors give null for a type that does not match, so one branch at most runs. Focus is
// stored in the record before drawing, since both the colours and DoCursor read it from there;
// frames and texts have no focus.
void ShowCtrl(DlgControl* c, int focus) {
  if (ButtonRec* b = c->button()) {
    b->focus = focus != 0;
    ShowButton(b);
  } else if (CheckRec* k = c->check()) {
    k->focus = focus != 0;
    ShowCkbutton(k);
  } else if (EditRec* e = c->edit()) {
    e->focus = focus != 0;
    ShowEditField(e);
  } else if (BoxRec* x = c->box()) {
    D_ShowWBox(x);
  } else if (TextRec* t = c->text()) {
    D_ShowTxt(t);
  }
}

int DoEditField(EventRec* ev, EditRec* e, int) {
  if (!e->buffer) return 27;
  return WGetLine(e->x, e->y, e->length, *e->buffer, e->selattr, &e->pos, 1, 0, 0, ev);
}

namespace {
int cursor_before_dialog = 1;
}

// The cursor shows inside a focused check button's brackets (an edit field
// shows its own while it is edited) and is hidden on buttons; without a
// dialog it goes back to what it was before the dialog.
void DoCursor(DialogRec* d, int index) {
  if (!d) {
    TTCurSet(cursor_before_dialog);
    return;
  }
  if (index < 0 || index >= d->count) return;
  const DlgControl& c = d->ctrls[size_t(index)];
  // Relies on ShowCtrl having set the focus flag first. Column x + 2 is the middle of the
  // five-column " [x] ".
  if (CheckRec* k = c.check(); k && k->focus) {
    TTCurSet(1);
    Wgotoxy(k->x + 2, k->y);
  } else if (c.type == CTRL_BUTTON) {
    TTCurSet(0);
  }
}

int ValidCtrl(int type) { return type == CTRL_BUTTON || type == CTRL_CHECK || type == CTRL_EDIT; }

// Searches in control order, wrapping at the end, and returns index itself when no other control
// can take the focus. The index must lie within the dialog, because meeting it again is what ends
// the search.
int GetNextCtrl(DialogRec* d, int index) {
  if (d->count <= 0) return index;
  for (int j = (index + 1) % d->count; j != index; j = (j + 1) % d->count)
    if (ValidCtrl(d->ctrls[size_t(j)].type)) return j;
  return index;
}

int GetPrevCtrl(DialogRec* d, int index) {
  if (d->count <= 0) return index;
  // Adding count keeps the dividend from going negative: from index 0 of 28 controls the search
  // starts at 27.
  for (int j = (index - 1 + d->count) % d->count; j != index; j = (j - 1 + d->count) % d->count)
    if (ValidCtrl(d->ctrls[size_t(j)].type)) return j;
  return index;
}

namespace {

bool SameRowFocusable(DialogRec* d, int j, int row) {
  const DlgControl& c = d->ctrls[size_t(j)];
  // The type is tested as well because GetYCoord gives 0 for frames and texts, which would
  // otherwise match row 0.
  return ValidCtrl(c.type) && GetYCoord(&c) == row;
}

}  // namespace

// Goes by control order and equal rows, not by columns. In the settings dialog index 0 leads to
// 13, the next control on row 1, and from there the second loop wraps back to 0.
int GetRightCtrl(DialogRec* d, int index, int count) {
  int row = GetYCoord(&d->ctrls[size_t(index)]);
  for (int j = index + 1; j < count; ++j)
    if (SameRowFocusable(d, j, row)) return j;
  for (int j = 0; j < index; ++j)
    if (SameRowFocusable(d, j, row)) return j;
  return index;
}

int GetLeftCtrl(DialogRec* d, int index, int count) {
  int row = GetYCoord(&d->ctrls[size_t(index)]);
  for (int j = index - 1; j >= 0; --j)
    if (SameRowFocusable(d, j, row)) return j;
  for (int j = count - 1; j > index; --j)
    if (SameRowFocusable(d, j, row)) return j;
  return index;
}

int GetYCoord(const DlgControl* c) {
  if (ButtonRec* b = c->button()) return b->y;
  if (CheckRec* k = c->check()) return k->y;
  if (EditRec* e = c->edit()) return e->y;
  return 0;
}

// Looks for the id in the control entry, not in its record, so BuildDialogHot must have copied the
// ids first. Gives -1 when none matches.
int GetFocus(DialogRec* d, int id) {
  for (int i = 0; i < d->count; ++i)
    if (d->ctrls[size_t(i)].id == id) return i;
  return -1;
}

// Turns window coordinates into the screen coordinates that mouse events carry, and copies each
// focusable record's id into its control entry.
void BuildDialogHot(DialogRec* d, HotGroup* group) {
  int left = 0, top = 0;
  WndGetRel(0, 0, &left, &top);
  // WndGetRel gives the screen's origin as seen from the window, so its negative is the window's
  // origin on the screen: -18 becomes 18.
  left = -left, top = -top;
  group->wid = CW ? CW->id : 0;
  group->items.clear();
  for (int i = 0; i < d->count; ++i) {
    DlgControl& c = d->ctrls[size_t(i)];
    HotItem h;
    if (ButtonRec* b = c.button()) {
      // The bounds are inclusive, so this takes in the four columns of padding and the shadow:
      // "Cancel" at column 25 reaches from 25 to 35.
      h = {b->id, left + b->x, top + b->y, left + b->x + int(b->text.size()) + 4, top + b->y, 0};
    } else if (CheckRec* k = c.check()) {
      // One area spans the label and the box up to its closing bracket, which assumes that the
      // label stands to the left.
      h = {k->id, left + k->labelx, top + k->y, left + k->x + 3, top + k->y, 0};
    } else if (EditRec* e = c.edit()) {
      h = {e->id, left + e->x, top + e->y, left + e->x + e->length, top + e->y, 0};
    } else {
      // Zero is what LocateHotItem returns for no hit, so it can stand for a control the mouse
      // cannot reach.
      c.id = 0;
      continue;
    }
    c.id = h.id;
    group->items.push_back(h);
  }
  group->count = int(group->items.size());
}

namespace {

// The state of one run. Handlers end the dialog by setting done and result; the loop in DoDialog
// finishes its redraw before it looks at done.
struct DialogRun {
  DialogRec* d;
  bool done = false;
  int result = 0;

  DlgControl& At(int i) { return d->ctrls[size_t(i)]; }
  ButtonRec* FocusedButton() { return At(Focus).button(); }

  void Activate(bool by_key) {
    DlgControl& c = At(Focus);
    if (ButtonRec* b = c.button()) {
      // A key gives no press of its own to see, so the button is shown going down and up. With the
      // mouse, the press events have already drawn it.
      if (by_key) {
        Press(b, true);
        TTdelay(100);
        Press(b, false);
      }
      done = true;
      result = b->id;
    } else if (CheckRec* k = c.check()) {
      k->checked = !k->checked;
      ShowCkbutton(k);
    } else if (c.edit()) {
      done = true;
      result = 13;
    }
  }

  // Keys other than Enter and Space (which activate, see DoDialog).
  void OnKey(int code) {
    switch (code) {
      case kKeyTab:
      case kKeyDown:
        Focus = GetNextCtrl(d, Focus);
        break;
      case kKeyShiftTab:
      case kKeyUp:
        Focus = GetPrevCtrl(d, Focus);
        break;
      case kKeyRight:
        Focus = GetRightCtrl(d, Focus, d->count);
        break;
      case kKeyLeft:
        Focus = GetLeftCtrl(d, Focus, d->count);
        break;
      case kKeyEscape:
        done = true;
        result = 27;
        break;
      default:
        if (const int keyed = KeyedButton(code); keyed >= 0) {
          Focus = keyed;
          Activate(true);
        }
        break;
    }
  }

  // The button a typed letter presses, or -1.
  int KeyedButton(int code) {
    // Function and mouse keys have codes beyond the range isalpha accepts, so they are turned away
    // first. A button whose key is 0 can never match a letter.
    if (code <= 0 || code >= 128 || !std::isalpha(code)) return -1;
    const char letter = char(std::tolower(code));
    for (int i = 0; i < d->count; ++i)
      if (const ButtonRec* b = At(i).button(); b && b->key == letter) return i;
    return -1;
  }

  void OnCommand(const EventRec& e) {
    int hit = GetFocus(d, e.item);
    if (hit < 0) return;
    // Taken before the switch moves Focus, and null when the focus is on anything but a button.
    ButtonRec* focused = FocusedButton();
    switch (e.code) {
      case kMouseClick:
        // Only buttons act on a single click; on a check button it merely leaves the focus there,
        // and a double click toggles it.
        if (hit == Focus && focused) Activate(false);
        break;
      case kMousePress:
        Focus = hit;
        // Only the flag is set here. If the focus moves, the loop's redraw shows the button
        // pressed; if it was here already, the next line must draw it.
        if (ButtonRec* b = At(hit).button(); b && !b->pressed) b->pressed = 1;
        if (hit == OldFocus && At(hit).button()) ShowButton(At(hit).button());
        break;
      case kMouseHold:
      case kMouseDrag:
        if (hit == Focus) {
          // Dragging off a held button lets it up and dragging back presses it again.
          if (focused && !focused->pressed) Press(focused, true);
        } else if (focused && focused->pressed) {
          Press(focused, false);
        }
        break;
      case kMouseDouble:
        Focus = hit;
        // Activating an edit field would accept the text and end the dialog, so there a double
        // click only moves the focus.
        if (At(hit).type != CTRL_EDIT) Activate(false);
        break;
      default:
        break;
    }
  }

  // Gets the mouse events that hit no control. Letting the button up without activating it means
  // that a release outside cancels the press.
  void OnMouse(const EventRec& e) {
    if (e.code != kMouseClick && e.code != kMouseHold && e.code != kMouseDrag) return;
    if (ButtonRec* b = FocusedButton(); b && b->pressed) Press(b, false);
  }
};

}  // namespace

// Returns the pressed button's id, 13 for Enter in an edit field, 27 for Escape or a dialog
// without controls, and -1 if its window cannot be opened. With window_open set, the caller has
// opened the window and must close it.
int DoDialog(DialogRec* d, int window_open) {
  WindowRec* prev = Wtop();
  WindowRec* own = nullptr;
  if (!window_open) {
    own = WndOpen(d->x1, d->y1, d->x2, d->y2, d->flags, d->battr, d->wattr);
    if (!own) {
      WCurr(prev);
      return -1;
    }
  }
  if (d->title) WTitle(*d->title, d->battr);
  for (int i = 0; i < d->count; ++i) ShowCtrl(&d->ctrls[size_t(i)], 0);
  HotGroup hot;
  BuildDialogHot(d, &hot);
  // The stack keeps a pointer to this local group, so it must be popped before the function
  // returns.
  PushHotGroup(&hot);

  DialogRun run{d};
  // Read before the first DoCursor call, which may already change the cursor.
  cursor_before_dialog = TTCurShown();
  Focus = 0;
  if (d->count > 0) ShowCtrl(&d->ctrls[0], 1);
  DoCursor(d, Focus);
  // Empties the event queue only; keys already decoded but not yet queued still reach the dialog.
  TTClearQue();
  while (!run.done && d->count > 0) {
    OldFocus = Focus;
    EventRec e;
    if (EditRec* field = d->ctrls[size_t(Focus)].edit())
      DoEditField(&e, field, CW ? CW->id : 0);
    else
      MnuGetMsg(&e, CW ? CW->id : 0);
    // The activation of a control waits until the focus is drawn where it
    // now is.
    // In an edit field a space only comes back when the field is full; it
    // is no reason to accept the text.
    bool activate_later = false;
    if (e.kind == EVENT_KEY) {
      if (e.code == kKeyEnter || (e.code == ' ' && d->ctrls[size_t(Focus)].type != CTRL_EDIT))
        activate_later = true;
      else
        run.OnKey(e.code);
    } else if (e.kind == EVENT_COMMAND) {
      run.OnCommand(e);
    } else if (e.kind == EVENT_MOUSE) {
      run.OnMouse(e);
    }
    // The old control is redrawn first to clear its focus flag, and DoCursor follows because it
    // depends on the new one.
    if (Focus != OldFocus) {
      ShowCtrl(&d->ctrls[size_t(OldFocus)], 0);
      ShowCtrl(&d->ctrls[size_t(Focus)], 1);
    }
    DoCursor(d, Focus);
    if (activate_later) run.Activate(true);
  }
  DoCursor(nullptr, 0);
  PopHotGroup();
  if (own) {
    WClose(own);
    WCurr(prev);
  }
  return d->count > 0 ? run.result : 27;
}

}  // namespace tumek
