// Commands of the reader that other work provides (composing, searching, the
// message list, the small utilities, help, text export). The reader binds
// them by name in its key tables; each slot stays empty, and its command does
// nothing, until the owner of that work registers a function here at start-up.
#pragma once

namespace tumek {

struct ReaderSeams {
  // Composing and maintenance.
  void (*newmsg)() = nullptr;
  void (*reply)() = nullptr;
  void (*quote)() = nullptr;
  void (*followup)() = nullptr;
  void (*reply_oarea)() = nullptr;
  void (*replyextra)() = nullptr;
  void (*change)() = nullptr;
  void (*deletemsg)() = nullptr;
  void (*movemsg)() = nullptr;
  // The header form on the loaded message; gives the key that ended it
  // (27 for Escape).
  int (*EditHeader)() = nullptr;
  // Searching.
  void (*search)() = nullptr;
  void (*hdrsearch)() = nullptr;
  void (*pmail)() = nullptr;
  void (*spmail)() = nullptr;
  // The search over every area, and its list of hits.
  void (*allsearch)() = nullptr;
  // The same in the area picker, and its list shown again when the user
  // comes back to the picker from a hit: the area of a chosen hit, or -1.
  int (*allsearch_picker)() = nullptr;
  int (*allsearch_resume)() = nullptr;
  // The message list.
  void (*do_list)() = nullptr;
  // The thread view.
  void (*thread_view)() = nullptr;
  // Utilities and identity changes.
  void (*set_switch)() = nullptr;
  void (*change_curr_addr)() = nullptr;
  void (*change_username)() = nullptr;
  void (*change_nodelist)() = nullptr;
  void (*show_help)() = nullptr;
  // The area pickers' help (unset: their topic of the help file).
  void (*show_picker_help)() = nullptr;
  void (*uudecode)() = nullptr;
  void (*hex_dump)() = nullptr;
  // Text export of the loaded message.
  void (*writetxt)() = nullptr;
};

extern ReaderSeams reader_seams;

}  // namespace tumek
