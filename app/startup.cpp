// Program entry: the command line, the stand-alone modes, reading the
// configuration and areas, the -I report, and handing over to the reader.
#include "app/startup.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/installed_files.h"
#include "app/seams.h"
#include "config/area.h"
#include "config/cfgout.h"
#include "config/config.h"
#include "config/keys.h"
#include "config/settings.h"
#include "core/memextra.h"
#include "help/helpcmp.h"
#include "lookup/nodecomp.h"
#include "msgbase/msgrec.h"
#include "screen/ansi.h"
#include "screen/events.h"
#include "screen/keycode.h"
#include "spell/dictionaries.h"

#ifndef TUMEK_BUILD_DATE
#define TUMEK_BUILD_DATE __DATE__
#endif
#ifndef TUMEK_BUILD_TIME
#define TUMEK_BUILD_TIME __TIME__
#endif

namespace tumek {

AppSeams app_seams;

int cmd_usage = 0, cmd_dbginfo = 0, cmd_helpcmp = 0, cmd_helpinfo = 0, cmd_keycode = 0, cmd_nodecomp = 0,
    cmd_version = 0;
std::string cmd_cfgfnm, cmd_areafnm;

// Order matters: a name is matched as a prefix of the argument, so "hc"
// must come before "h".
OptRecord opttable[] = {
    {"-help", OPT_FLAG, &cmd_usage},  // "--help", as other programs take it
    {"-version", OPT_FLAG, &cmd_version},
    {"?", OPT_FLAG, &cmd_usage},     {"i", OPT_FLAG, &cmd_dbginfo},   {"I", OPT_FLAG, &cmd_dbginfo},
    {"hc", OPT_FLAG, &cmd_helpcmp},  {"HC", OPT_FLAG, &cmd_helpcmp},  {"hi", OPT_FLAG, &cmd_helpinfo},
    {"HI", OPT_FLAG, &cmd_helpinfo}, {"nc", OPT_FLAG, &cmd_nodecomp}, {"NC", OPT_FLAG, &cmd_nodecomp},
    {"h", OPT_FLAG, &cmd_usage},     {"H", OPT_FLAG, &cmd_usage},
    {"k", OPT_FLAG, &cmd_keycode},   {"K", OPT_FLAG, &cmd_keycode},   {"c", OPT_TEXT, &cmd_cfgfnm},
    {"C", OPT_TEXT, &cmd_cfgfnm},    {"a", OPT_TEXT, &cmd_areafnm},   {"A", OPT_TEXT, &cmd_areafnm},
    {nullptr, 0, nullptr},
};

namespace {

constexpr const char kProgram[] = "Tumek/UNX";
constexpr const char kVersion[] = "4.00";
constexpr const char kTitle[] = "Tumek/UNX 4.00; Mail Reader";
constexpr const char kDefaultConfig[] = "tumek.cfg";

const std::string kRule(79, '-');

// Applies one option record; false when an integer value is out of range.
bool apply_option(const OptRecord& rec, const char* value) {
  switch (rec.kind) {
    case OPT_FLAG:
      *static_cast<int*>(rec.target) = 1;
      return true;
    case OPT_TEXT: {
      std::string text(value);
      if (text.size() > kOptTextMax) text.resize(kOptTextMax);
      *static_cast<std::string*>(rec.target) = std::move(text);
      return true;
    }
    case OPT_INT:
    case OPT_INT4: {
      errno = 0;
      char* end = nullptr;
      const long n = std::strtol(value, &end, 10);
      if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
      *static_cast<int*>(rec.target) = static_cast<int>(n);
      return true;
    }
    default:
      return true;
  }
}

std::optional<std::string_view> given(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::string_view(text);
}

const char* yes_no(int32_t value) { return value ? "Yes" : "No"; }

// Absent settings show as "(none)"; in quotes they show as nothing.
// Control bytes in them never reach the terminal.
std::string shown(const OptText& text) { return text ? printable(*text) : "(none)"; }
std::string quoted(const OptText& text) { return text ? printable(*text) : ""; }

// The report runs before any screen is opened; take the terminal's size as
// the screen set-up does (a window below the least size is laid out at that
// size while it asks to be made larger).
void take_terminal_size() {
  int cols = 0, rows = 0;
  if (TTQuerySize(&cols, &rows)) {
    maxx = cols;
    maxy = rows;
  }
  maxx = std::max(maxx, kMinCols);
  maxy = std::max(maxy, kMinRows);
}

// The whole path is kept, however long: shut-down changes back to it, and a
// cut path would land somewhere else.
std::optional<std::string> current_directory() {
  std::string buf(PATH_MAX, '\0');
  if (!::getcwd(buf.data(), buf.size())) return std::nullopt;
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

void read_deferred_area_file(std::optional<std::string_view> area_file_name) {
  if (!check_area_files) return;
  check_area_file(area_file_name);
}

// Opens the configuration named on the command line, or tumek.cfg in the
// current directory when none was named; false when it cannot be read. A
// named file that cannot be opened is never replaced by tumek.cfg: the user
// would be reading and writing the wrong system's mail without a word.
bool read_configuration(std::optional<std::string_view> config_name, CfgStatus& status) {
  const std::string name = config_name ? std::string(*config_name) : std::string(kDefaultConfig);
  bool opened = false;
  status = parseconfig_file(name, &opened);
  if (opened) string_vars.config_file = name;
  return opened;
}

// Where each area's messages are read from: the directory actually used
// (an area file's name may have been found in another case) or the board.
void show_area_paths() {
  std::printf("\nArea paths:\n");
  for (const MsgArea& a : arealist) {
    const std::string where = AreaLocation(a);
    std::printf("  %-30.30s %s (%s)\n", printable(a.description).c_str(), printable(where).c_str(),
                AreaCharset(a).c_str());
  }
  if (skipped_areas.empty()) return;
  std::printf("\nSkipped areas:\n");
  for (const SkippedArea& s : skipped_areas) {
    std::printf("  %-30.30s %s (%s)\n", printable(s.tag).c_str(), printable(s.path).c_str(),
                printable(s.reason).c_str());
  }
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void show_warnings() {
  const std::vector<std::string> lines = missing_file_warnings();
  if (lines.empty()) return;
  std::printf("\n");
  for (const std::string& line : lines) std::printf("%s\n", printable(line).c_str());
}

int compile_nodelist_mode(int operands, char** operand) {
  if (operands != 2) {
    std::printf("\nUsage: tumek -nc <nodelist> <outdir>\n");
    return 1;
  }
  return nodelist_compile(operand[0], operand[1], stdout, stderr);
}

// Each dictionary the configuration names but the system lacks, once: mail
// it was named for is not checked.
void report_missing_dictionaries() {
  for (const std::string& name : MissingDictionaries())
    std::printf("\nSpelling dictionary '%s' not found; spelling is off.\n", printable(name).c_str());
}

std::string speller_shown() {
  if (!string_vars.speller) return "(by character set)";
  const std::string name = printable(*string_vars.speller);
  return FindDictionary(*string_vars.speller) ? name : name + " (not found; spelling off)";
}

void out_of_memory_shutdown(std::string_view message) { cleanup(message); }

void call(void (*step)()) {
  if (step) step();
}

}  // namespace

void install_shutdown_path() {
  set_shutdown_hook(&out_of_memory_shutdown);
  install_new_handler();
  // SIGTERM, SIGHUP or a terminal gone: the text being typed is kept, the
  // open area's position saved and the terminal put back before the
  // program ends by the signal; then the user is told where the text is.
  SetLeaveHandler([](int) {
    const std::string note = app_seams.keep_typed_text ? app_seams.keep_typed_text() : std::string();
    cleanup();
    TTRestoreNow();
    if (!note.empty()) std::fprintf(stderr, "\n%s\n", note.c_str());
  });
  // Past a file-size limit a write fails (EFBIG) and takes the write-error
  // path like any other, instead of killing the program mid-write.
  signal(SIGXFSZ, SIG_IGN);
}

void reset_options() {
  cmd_usage = cmd_dbginfo = cmd_helpcmp = cmd_helpinfo = cmd_keycode = cmd_nodecomp = cmd_version = 0;
  cmd_cfgfnm.clear();
  cmd_areafnm.clear();
}

// "/" introduces an option as "-" does, but an argument with a second "/" is
// an absolute path (a help file operand), never an option.
static bool is_option_argument(std::string_view arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

static const OptRecord* find_option(const OptRecord* table, std::string_view rest) {
  for (const OptRecord* rec = table; rec->name; ++rec) {
    const std::string_view name(rec->name);
    if (rest.substr(0, name.size()) == name) return rec;
  }
  return nullptr;
}

int getopts(int argc, char** argv, OptRecord* table, OptError* error) {
  auto stop = [&](int i, OptError::Kind kind) {
    if (error) *error = OptError{argv[i], kind};
    return i;
  };
  if (error) *error = OptError{};
  int i = 1;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (!is_option_argument(arg)) break;
    const OptRecord* rec = find_option(table, arg + 1);
    if (!rec) return stop(i, OptError::unknown);
    const char* value = arg + 1 + std::char_traits<char>::length(rec->name);
    // "-c FILE": the value is the next argument, whatever it looks like.
    if (rec->kind != OPT_FLAG && *value == '\0') {
      if (i + 1 >= argc) return stop(i, OptError::missing_value);
      value = argv[++i];
    }
    if (!apply_option(*rec, value)) return stop(i, OptError::bad_number);
  }
  return i;
}

std::string opt_error_text(const OptError& error) {
  switch (error.kind) {
    case OptError::unknown: return "Unknown option: " + printable(error.option);
    case OptError::missing_value: return "Option " + printable(error.option) + " needs a value";
    case OptError::bad_number: return "Number out of range: " + printable(error.option);
    default: return "";
  }
}

std::string build_stamp() { return std::string("Compiled on ") + TUMEK_BUILD_DATE + " at " + TUMEK_BUILD_TIME; }

void show_usage() {
  std::printf("%-30s; %s\n%s\n\n", kTitle, build_stamp().c_str(), kRule.c_str());
  std::printf("Usage: TUMEK [options]\n\n"
              "-a<areafile>    Use <areafile> instead of SQUISH.CFG.\n"
              "-c<configfile>  Use <configfile> instead of TUMEK.CFG.\n"
              "-I              Display debug information at startup, then exit.\n"
              "-?              Display this help.\n"
              "-h              Display this help.\n"
              "-hc <source> <target>   Compile help file.\n"
              "-hi <target>            Decode compiled help file.\n"
              "-k              Display key codes ('q' ends).\n"
              "-nc <nodelist> <outdir> Compile nodelist into Version 7 files and a user list.\n"
              "--version       Display the name and version.\n"
              "A value may also follow its option as a separate word: -c <configfile>.\n");
}

void show_version() { std::printf("%s %s\n", kProgram, kVersion); }

std::vector<std::string> missing_file_warnings() {
  std::vector<std::string> lines;
  for (const std::string& t : templates) {
    if (!file_exists(t)) lines.push_back("Warning: template file " + t + " does not exist");
  }
  for (const std::string& f : unread_area_files) lines.push_back("Warning: area file " + f + " does not exist");
  if (string_vars.help_file && !file_exists(*string_vars.help_file)) {
    lines.push_back("Warning: help file " + *string_vars.help_file + " does not exist");
  }
  std::vector<std::string> seen;
  for (const MsgArea& a : arealist) {
    const auto dir = AreaDirectory(a);
    if (!dir || directory_exists(*dir) || std::find(seen.begin(), seen.end(), *dir) != seen.end()) continue;
    seen.push_back(*dir);
    lines.push_back("Warning: directory " + *dir + " of area \"" + a.description + "\" does not exist");
  }
  return lines;
}

void fit_margins() {
  if (switch_vars.right_margin > maxx) switch_vars.right_margin = maxx;
  if (switch_vars.right_margin < switch_vars.quote_right) {
    const int quote_len = string_vars.quotestr ? static_cast<int>(string_vars.quotestr->size()) : 0;
    switch_vars.quote_right = switch_vars.right_margin - quote_len;
  }
}

void show_debuginfo(int macro_count) {
  const StringVars& s = string_vars;
  const SwitchVars& w = switch_vars;
  const std::string primary = alias.empty() ? std::string("(none)") : show_address(alias[0]);
  std::printf("\n%-30s; %s\n%s\n\n", kTitle, build_stamp().c_str(), kRule.c_str());
  std::printf("Screen size       : %d columns, %d rows\n", maxx, maxy);
  std::printf("User              : \"%s\" (%s)\n", quoted(s.username).c_str(), primary.c_str());
  std::printf("Origin            : \"%s\"\n", quoted(s.origin).c_str());
  std::printf("Macros            : %d macros defined\n", macro_count);
  std::printf("Home directory    : %s\n", shown(s.home_dir).c_str());
  std::printf("Quote string      : \"%s\"\n", quoted(s.quotestr).c_str());
  std::printf("Export file       : %s (default)\n", shown(s.outfile).c_str());
  std::printf("Config file       : %s\n", shown(s.config_file).c_str());
  std::printf("Echotoss log      : %s\n", shown(s.echotoss_log).c_str());
  std::printf("Template file     : %s\n", shown(s.template_file).c_str());
  std::printf("Swap path         : %s\n", shown(s.swap_path).c_str());
  std::printf("Help file         : %s\n", shown(s.help_file).c_str());
  std::printf("Command processor : %s\n", shown(s.comspec).c_str());
  std::printf("External editor   : %s\n", shown(s.editor).c_str());
  std::printf("QuickBBS path     : %s\n", shown(s.quickbbs_path).c_str());
  std::printf("Character set     : %s%s\n", s.charset ? s.charset->c_str() : "CP437",
              s.charset ? "" : " (default)");
  std::printf("Speller           : %s\n", speller_shown().c_str());
  std::printf("\nAreas                     : %d areas found\n", w.area_count);
  static constexpr std::pair<const char*, int32_t SwitchVars::*> kRows[] = {
      {"Generate MSGIDs           : %s\n", &SwitchVars::MSGIDs},
      {"Generate Opus time stamps : %s\n", &SwitchVars::OpusDate},
      {"Show hidden lines         : %s\n", &SwitchVars::ShowNotes},
      {"Show SEEN-BY lines        : %s\n", &SwitchVars::SEEN_BYs},
      {"Confirm deletes, aborts   : %s\n", &SwitchVars::Confirm},
      {"Show date arrived         : %s\n", &SwitchVars::DateArvd},
      {"Show current address      : %s\n", &SwitchVars::ShowAddr},
      {"Use lastread/current      : %s\n", &SwitchVars::UseLastr},
      {"Quote quotes              : %s\n", &SwitchVars::QQuotes},
      {"Save original carbon copy : %s\n", &SwitchVars::SaveCC},
      {"Save raw carbon copy      : %s\n", &SwitchVars::RawCC},
      {"Chop end of quoted msgs   : %s\n", &SwitchVars::ChopQuote},
      {"Use \"HardQuotes\" feature  : %s\n", &SwitchVars::HardQuote},
      {"Show paragraph markers    : %s\n", &SwitchVars::ShowCR},
      {"Show end-of-line markers  : %s\n", &SwitchVars::ShowEOL},
      {"Show real message numbers : %s\n", &SwitchVars::RealMsgN},
      {"Enable mouse support      : %s\n", &SwitchVars::UseMouse},
      {"Expand tab character      : %s\n", &SwitchVars::expand_tabs},
      {"Only show CRs in editor   : %s\n", &SwitchVars::EditCROnly},
      {"Generate PID              : %s\n", &SwitchVars::UsePID},
      {"Generate SOT/EOT          : %s\n", &SwitchVars::SOTEOT},
      {"Show system time          : %s\n", &SwitchVars::ShowTime},
      {"Show file hdrs on import  : %s\n", &SwitchVars::ImportFN},
      {"Msg num at top of screen  : %s\n", &SwitchVars::DMore},
      {"Show status bar           : %s\n", &SwitchVars::StatBar},
      {"Perform address lookup    : %s\n", &SwitchVars::ShowSystem},
      {"Format external messages  : %s\n", &SwitchVars::ExtFormat},
      {"Scan areas at start-up    : %s\n", &SwitchVars::StartScan},
  };
  for (const auto& [format, field] : kRows) std::printf(format, yes_no(w.*field));
  show_area_paths();
  show_warnings();
  std::fflush(stdout);
}

StartResult opening(std::optional<std::string_view> config_name, std::optional<std::string_view> area_file_name) {
  InitVars();
  std::printf("%s %s ... ", kProgram, kVersion);
  std::fflush(stdout);
  CfgStatus status = CfgStatus::ok;
  if (!read_configuration(config_name, status)) {
    const std::string shown_name = config_name ? std::string(*config_name) : kDefaultConfig;
    std::printf("\nCannot open %s configuration file '%s'.\n", kProgram, printable(shown_name).c_str());
    return {false, 255};
  }
  std::fflush(stdout);
  if (status == CfgStatus::fatal) return {false, 255};
  const int macro_count = count_macros();
  read_deferred_area_file(area_file_name);
  if (arealist.empty()) {
    std::printf("\nError! At least one message area must be defined.\n");
    return {false, 255};
  }
  report_missing_dictionaries();
  std::printf(" \n");
  // Without a HelpFile line the help installed with the program is used.
  if (!string_vars.help_file) string_vars.help_file = installed_help_file();
  string_vars.home_dir = current_directory();
  if (cmd_dbginfo) {
    take_terminal_size();
    show_debuginfo(macro_count);
    return {false, 0};
  }
  std::fflush(stdout);
  call(app_seams.open_screen);
  screen_is_open() = true;
  fit_margins();  // maxx is the terminal's width now
  call(app_seams.show_title_box);
  call(app_seams.note_recovery_files);
  return {true, 0};
}

StartResult start(std::optional<std::string_view> config_name, std::optional<std::string_view> area_file_name) {
  StartResult r = opening(config_name, area_file_name);
  if (r.run_reader) switch_vars.current_area = 0;
  return r;
}

namespace {

// The reader draws on and reads keys from the terminal on standard input;
// without one (cron, a pipe) it could only die of the first hang-up.
bool needs_terminal() { return !cmd_dbginfo; }

}  // namespace

int tumek_main(int argc, char** argv) {
  reset_options();
  OptError error;
  const int first_operand = getopts(argc, argv, opttable, &error);
  if (error.kind != OptError::none) {
    std::fprintf(stderr, "%s\n\n", opt_error_text(error).c_str());
    show_usage();
    return 1;
  }
  // The help tools see the last option argument as their first word.
  const int tool_start = first_operand - 1;
  if (cmd_usage) {
    show_usage();
    return 0;
  }
  if (cmd_keycode) {
    keycode();
    return 0;
  }
  if (cmd_helpcmp) {
    helpcmp(argc - tool_start, argv + tool_start);
    return 0;
  }
  if (cmd_helpinfo) {
    helpinfo(argc - tool_start, argv + tool_start);
    return 0;
  }
  if (cmd_nodecomp) return compile_nodelist_mode(argc - first_operand, argv + first_operand);
  if (cmd_version) {
    show_version();
    return 0;
  }
  if (needs_terminal() && !::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "tumek: standard input is not a terminal\n");
    return 1;
  }
  ::tzset();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  install_shutdown_path();
  install_reader_seams();

  const StartResult r = start(given(cmd_cfgfnm), given(cmd_areafnm));
  if (!r.run_reader) {
    std::fflush(stdout);
    return r.status;
  }
  if (string_vars.help_file) call(app_seams.open_help);
  call(app_seams.run_reader);
  cleanup();
  return errorlevel;
}

}  // namespace tumek
