// The steps of start-up and shut-down that belong to the screen and the
// reader. Each slot does nothing while it is empty; app/wiring.cpp fills
// them with the reader's functions.
#pragma once

#include <string>

namespace tumek {

struct AppSeams {
  // Opens the terminal and the main window (and takes the terminal's size
  // into maxx/maxy). Runs after the configuration, before the title box.
  void (*open_screen)() = nullptr;
  // Hides the cursor, fits the margins to the screen, shows the title box,
  // waits for a key and clears the main window.
  void (*show_title_box)() = nullptr;
  // Says once, after the title box, that recovery files from an earlier
  // run exist.
  void (*note_recovery_files)() = nullptr;
  // On a way out that ends the program (SIGTERM, SIGHUP, the terminal
  // gone): keeps what the user is typing in a recovery file; the line to
  // print once the terminal is restored, empty when nothing was being typed.
  std::string (*keep_typed_text)() = nullptr;
  // Opens the help file when one is configured.
  void (*open_help)() = nullptr;
  // Status bar, header area, key pre-processor and the reader's main loop,
  // until the area picker is cancelled.
  void (*run_reader)() = nullptr;
  // Records the open area's last-read position, saves it and closes the base.
  void (*close_open_area)() = nullptr;
  // Closes the main window, puts the cursor on the bottom row and restores
  // the terminal.
  void (*close_screen)() = nullptr;
};

extern AppSeams app_seams;

// Fills app_seams with the reader's start-up and shut-down steps.
void install_reader_seams();

}  // namespace tumek
