// The entry point: command line, stand-alone modes, start-up and shut-down
// with the exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tumek {

int tumek_main(int argc, char** argv);

// ---- command line ----

enum OptKind : int { OPT_INT = 1, OPT_TEXT = 2, OPT_FLAG = 3, OPT_INT4 = 4 };

struct OptRecord {
  const char* name;  // null ends the table
  int kind;          // OptKind
  void* target;      // int* for flags and numbers, std::string* for texts
};

// Option texts hold at most this many characters; longer values are cut.
constexpr size_t kOptTextMax = 250;

extern int cmd_usage, cmd_dbginfo, cmd_helpcmp, cmd_helpinfo, cmd_keycode, cmd_nodecomp, cmd_version;
extern std::string cmd_cfgfnm, cmd_areafnm;
extern OptRecord opttable[];

// What stopped option parsing early, for the caller to report.
struct OptError {
  std::string option;  // the argument as given
  enum Kind { none, unknown, missing_value, bad_number } kind = none;
};

// Parses the leading options into the table's targets; returns the index of
// the first argument that is not an option (or argc). A text option takes
// its value from the same argument ("-cFILE") or, when nothing follows the
// name there, from the next one ("-c FILE"). Parsing stops at an option
// that matches no record, a text option without a value or a number out of
// range; that argument's index is returned and `error` (when given) says
// which it was.
int getopts(int argc, char** argv, OptRecord* table, OptError* error = nullptr);
// The line that reports a parsing error ("Unknown option: -x").
std::string opt_error_text(const OptError& error);
// Clears the cmd_* globals.
void reset_options();

// ---- stand-alone modes and start-up ----

// "Compiled on <date> at <time>".
std::string build_stamp();
void show_usage();
// "Tumek/UNX 4.00", for --version.
void show_version();

// Result of start-up: the program goes on to the reader, or ends with a status.
struct StartResult {
  bool run_reader;
  int status;
};
StartResult opening(std::optional<std::string_view> config_name, std::optional<std::string_view> area_file_name);
StartResult start(std::optional<std::string_view> config_name, std::optional<std::string_view> area_file_name);
// Clamps the margins to the screen width (start-up step after the screen).
void fit_margins();
// Prints the -I report.
void show_debuginfo(int macro_count);
// One line for each file or directory the configuration names that does not
// exist: templates, area files, the help file, the areas' directories.
std::vector<std::string> missing_file_warnings();

// ---- shut-down ----

extern int errorlevel;

// The orderly end: closes the open area and the screen, builds errorlevel,
// writes the echotoss log, prints `message` (after a line end) and frees
// the settings.
void cleanup(std::optional<std::string_view> message = std::nullopt);
// Exit-status bits of the areas written during the run.
int written_area_bits();
// Appends or writes the tags of written echomail areas to the echotoss log
// ("+name" appends). The new log takes the old one's place whole or not at
// all; false, with why in `error`, when it could not be written.
bool write_echotoss_log(std::string* error = nullptr);
// Sends out-of-memory and other fatal ends from any layer through cleanup.
void install_shutdown_path();
// True once the screen seams have run (shut-down then closes the screen).
bool& screen_is_open();

}  // namespace tumek
