// Connects the start-up and shut-down seams to the screen, the help viewer
// and the reader.
#include "app/seams.h"
#include "config/settings.h"
#include "help/help.h"
#include "reader/display.h"
#include "reader/reader_loop.h"

namespace tumek {

void install_reader_seams() {
  app_seams.open_screen = [] {
    reader_register_keys();
    InitScreen();
  };
  app_seams.show_title_box = reader_open_screen;
  app_seams.open_help = [] {
    if (string_vars.help_file) HelpInit(*string_vars.help_file);
  };
  app_seams.run_reader = reader_run;
  // reader_close_screen saves and closes the open area itself.
  app_seams.close_open_area = nullptr;
  app_seams.close_screen = reader_close_screen;
}

}  // namespace tumek
