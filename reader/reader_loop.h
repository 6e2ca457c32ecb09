// The reader's two nested loops (areas, events), the screen steps of
// start-up and shut-down, and the small commands that run system commands.
#pragma once

#include <string>

namespace tumek {

// Hands ReadKey lines (read before or after) to the reader's key tables.
void reader_register_keys();
// Start-up screen steps: opens the terminal and the main window, clamps the
// margins to the screen, shows the title box and waits for a key, then
// clears the main window.
void reader_open_screen();
// Draws the status line and the header area, installs the key
// pre-processor and runs the area loop until the picker is cancelled.
void reader_run();
// Shut-down steps: saves and closes the open area, goes back to `home_dir`,
// closes the main window and restores the terminal.
void reader_close_screen();

// The key pre-processor: function keys become their macros.
int CKey(int key);
// "F1 help" or "Alt-H help" for the status line: the key that opens the
// help (F1 unless a macro or a ReadKey line took it); empty when neither
// does or no help file is configured; "no help file" when the configured
// one could not be opened.
std::string help_key_hint();
// The mouse menu on the top row.
void place_mouse_menu();
void draw_mouse_menu();

// One pass of the event loop, for tests and for callers that feed events.
void reader_event_pass();
// Step into the current area: clears endMain and loads its current message.
void reader_enter_area();
// Enters the current area's event loop until endMain is set.
void reader_area_events();

}  // namespace tumek
