/*
 * Checks the option parser, margin fitting, default settings and shut-down by calling them in the
 * test process and reading back the globals they change. Those globals outlive a test, so options,
 * settings, seams and errorlevel are reset around the cases that touch them. Shut-down tests add
 * areas to arealist, name a log in a temporary directory, run the shut-down code and then compare
 * errorlevel, the log's text or the seam counters.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/seams.h"
#include "config/area.h"
#include "config/config.h"
#include "config/settings.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

// Builds a writable argv. ptrs_ points into the strings of words_, so words_ must not change after
// construction, and a copied Args would still point at the source's strings. No null follows the
// last pointer; getopts stops by argc.
struct Args {
  explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
    for (auto& w : words_) ptrs_.push_back(w.data());
  }
  int argc() const { return static_cast<int>(ptrs_.size()); }
  char** argv() { return ptrs_.data(); }
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// "-hc" meets the record "hc" before "h", while "/help" falls through to "h". In the row ending
// "-C", "-I", the bare -C takes "-I" as its value, so dbginfo stays 0 and the index is 5.
TEST(Getopts, PrefixMatchingInTableOrder) {
  struct Case {
    std::vector<std::string> args;
    // The first operand, argc when options use up the words, or the argument that stopped parsing.
    int index;
    int usage, dbginfo, helpcmp, helpinfo, keycode;
    std::string cfg, area;
    OptError::Kind error = OptError::none;
  } cases[] = {
      {{"tumek", "-hc", "src", "dst"}, 2, 0, 0, 1, 0, 0, "", ""},
      {{"tumek", "/help"}, 2, 1, 0, 0, 0, 0, "", ""},  // "help" selects h
      {{"tumek", "-HI", "file"}, 2, 0, 0, 0, 1, 0, "", ""},
      {{"tumek", "-cmy.cfg", "-a/etc/squish.cfg", "-I"}, 4, 0, 1, 0, 0, 0, "my.cfg", "/etc/squish.cfg"},
      // A value may be the next word, whatever it looks like.
      {{"tumek", "-c", "other.cfg", "-I"}, 4, 0, 1, 0, 0, 0, "other.cfg", ""},
      {{"tumek", "-a", "/etc/areas.bbs", "-C", "-I"}, 5, 0, 0, 0, 0, 0, "-I", "/etc/areas.bbs"},
      {{"tumek", "-I", "-c"}, 2, 0, 1, 0, 0, 0, "", "", OptError::missing_value},
      {{"tumek", "-x", "-?"}, 1, 0, 0, 0, 0, 0, "", "", OptError::unknown},
      {{"tumek", "-?", "-"}, 2, 1, 0, 0, 0, 0, "", "", OptError::unknown},
      {{"tumek", "-K"}, 2, 0, 0, 0, 0, 1, "", ""},
      {{"tumek", "file", "-I"}, 1, 0, 0, 0, 0, 0, "", ""},
      // An absolute path is an operand, not an option with "/".
      {{"tumek", "-hc", "/tmp/src", "/tmp/dst"}, 2, 0, 0, 1, 0, 0, "", ""},
      {{"tumek", "/cmy.cfg", "/I"}, 3, 0, 1, 0, 0, 0, "my.cfg", ""},
  };
  for (auto& c : cases) {
    // getopts sets flags but does not clear them, so one row's flags would otherwise show up in
    // the next.
    reset_options();
    Args a(c.args);
    OptError error;
    EXPECT_EQ(getopts(a.argc(), a.argv(), opttable, &error), c.index) << c.args[1];
    EXPECT_EQ(error.kind, c.error) << c.args[1];
    EXPECT_EQ(cmd_usage, c.usage) << c.args[1];
    EXPECT_EQ(cmd_dbginfo, c.dbginfo) << c.args[1];
    EXPECT_EQ(cmd_helpcmp, c.helpcmp) << c.args[1];
    EXPECT_EQ(cmd_helpinfo, c.helpinfo) << c.args[1];
    EXPECT_EQ(cmd_keycode, c.keycode) << c.args[1];
    EXPECT_EQ(cmd_cfgfnm, c.cfg) << c.args[1];
    EXPECT_EQ(cmd_areafnm, c.area) << c.args[1];
  }
  reset_options();
}

TEST(Getopts, ErrorTexts) {
  EXPECT_EQ(opt_error_text({"-x", OptError::unknown}), "Unknown option: -x");
  EXPECT_EQ(opt_error_text({"-c", OptError::missing_value}), "Option -c needs a value");
  EXPECT_EQ(opt_error_text({"-n9999999999", OptError::bad_number}), "Number out of range: -n9999999999");
}

TEST(Getopts, LongValuesAreCutAndNumbersChecked) {
  reset_options();
  Args a({"tumek", "-c" + std::string(400, 'x')});
  getopts(a.argc(), a.argv(), opttable);
  EXPECT_EQ(cmd_cfgfnm, std::string(kOptTextMax, 'x'));

  int number = 0, flag = 0;
  // opttable has no numeric option, so a private table supplies one; the null name ends the
  // search.
  OptRecord table[] = {{"n", OPT_INT, &number}, {"f", OPT_FLAG, &flag}, {nullptr, 0, nullptr}};
  // The first word stores 42. The second overflows strtol, so its target is left alone and parsing
  // returns index 2 before -f is seen.
  Args b({"tumek", "-n42", "-n99999999999999999999", "-f"});
  OptError error;
  EXPECT_EQ(getopts(b.argc(), b.argv(), table, &error), 2);  // stops at the out-of-range number
  EXPECT_EQ(error.kind, OptError::bad_number);
  EXPECT_EQ(number, 42);
  EXPECT_EQ(flag, 0);
  reset_options();
}

// The quote margin moves only when it lies beyond the clamped right margin. For {132, 100}, right
// becomes 80, and 80 < 100 gives 80 - 3 = 77, 3 being the length of the default quote string " >
// ". For {132, 80}, 80 is not below 80, so it stays.
TEST(FitMargins, ClampsToScreenAndMovesQuoteMargin) {
  struct Case {
    int right, quote_right, want_right, want_quote;
  } cases[] = {{132, 80, 80, 80}, {132, 100, 80, 77}, {60, 80, 60, 57}, {70, 70, 70, 70}};
  for (const auto& c : cases) {
    InitVars();
    maxx = 80;
    switch_vars.right_margin = c.right;
    switch_vars.quote_right = c.quote_right;
    fit_margins();
    EXPECT_EQ(switch_vars.right_margin, c.want_right);
    EXPECT_EQ(switch_vars.quote_right, c.want_quote);
  }
}

TEST(InitVars, Defaults) {
  ::unsetenv("COMSPEC");
  InitVars();
  EXPECT_EQ(switch_vars.replyotherarea_mode, 5);
  EXPECT_EQ(switch_vars.screen_ready, 1);
  EXPECT_EQ(switch_vars.expand_tabs, 1);
  EXPECT_EQ(switch_vars.SaveCC, 0);
  EXPECT_EQ(switch_vars.ExtFormat, 1);
  EXPECT_EQ(string_vars.quotestr, " > ");
  EXPECT_EQ(string_vars.echotoss_log, "confmail.out");
  EXPECT_FALSE(string_vars.comspec);
  EXPECT_TRUE(uucp_gate.has(NetAddress::fake));
  ::setenv("COMSPEC", "/bin/zsh", 1);
  // COMSPEC is picked up while InitVars runs, so the new value needs a second call.
  InitVars();
  EXPECT_EQ(string_vars.comspec, "/bin/zsh");
  ::unsetenv("COMSPEC");
}

class ShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_configuration();
    errorlevel = 0;
    // The process id keeps test runs going on at the same time out of each other's directories.
    dir_ = std::filesystem::temp_directory_path() / ("tumek-shutdown-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    log_ = (dir_ / "toss.log").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    // Lambdas a test put in the seams would otherwise be called by a later test's cleanup.
    app_seams = AppSeams{};
    reset_configuration();
    errorlevel = 0;
  }
  void add_area(uint32_t flags, const std::string& tag) {
    MsgArea a;
    a.area_flags = flags;
    a.tag = tag;
    arealist.push_back(a);
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
  }
  // A missing log also reads as "", so an empty result does not prove that the file exists.
  std::string log_text() {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
  std::string log_;
};

TEST_F(ShutdownTest, ExitBitsAndEchotossLogOverwrite) {
  std::ofstream(log_) << "OLD.TAG\n";
  add_area(AREA_NETMAIL | AREA_WRITTEN, "NET");
  add_area(AREA_ECHOMAIL, "UNTOUCHED");
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "FIDO.TEST");
  // A written echomail area without a tag still sets bit 2 but adds no line to the log.
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "");
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "LINUX");
  add_area(AREA_LOCAL | AREA_WRITTEN, "LOCAL");
  string_vars.echotoss_log = log_;
  cleanup();
  EXPECT_EQ(errorlevel, 1 | 2 | 16);
  EXPECT_EQ(log_text(), "FIDO.TEST\nLINUX\n");
  EXPECT_FALSE(string_vars.quotestr);  // settings freed
}

TEST_F(ShutdownTest, PlusNameAppendsAndNothingWrittenLeavesLogAlone) {
  std::ofstream(log_) << "OLD.TAG\n";
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "NEW.TAG");
  // One area may carry several kinds: this one adds both 4 and 8.
  add_area(AREA_UUCP | AREA_NEWS | AREA_WRITTEN, "NEWS");
  string_vars.echotoss_log = "+" + log_;
  cleanup();
  EXPECT_EQ(errorlevel, 2 | 4 | 8);
  EXPECT_EQ(log_text(), "OLD.TAG\nNEW.TAG\n");

  reset_configuration();
  // cleanup ORs its bits into errorlevel, so the 14 from the first half would turn the expected 1
  // into 15.
  errorlevel = 0;
  add_area(AREA_ECHOMAIL, "NOT.WRITTEN");
  add_area(AREA_NETMAIL | AREA_WRITTEN, "NET");
  // Even without "+", the old log survives: no echomail area was written, so write_echotoss_log
  // returns before it touches the file.
  string_vars.echotoss_log = log_;
  cleanup();
  EXPECT_EQ(errorlevel, 1);
  EXPECT_EQ(log_text(), "OLD.TAG\nNEW.TAG\n");
}

// A log that cannot be written is reported; the exit status then does not
// say echomail was written (a tosser would scan by a log that lacks it),
// and shut-down goes on.
TEST_F(ShutdownTest, UnwritableLogIsReportedAndTheStatusDoesNotClaimEchomail) {
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "TAG");
  add_area(AREA_NETMAIL | AREA_WRITTEN, "NET");
  const std::string log = (dir_ / "no/such/dir/log").string();
  string_vars.echotoss_log = log;
  testing::internal::CaptureStdout();
  cleanup("bye\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nCould not write the echotoss log " + log +
                ": No such file or directory\nEchomail not logged, in: TAG\n\nbye\n");
  // The written areas give 2 | 1 = 3, and the failed log takes the echomail bit away again.
  EXPECT_EQ(errorlevel, 1);
}

// On a full disk the old log stays whole, in either mode.
TEST_F(ShutdownTest, FullDiskKeepsTheOldLogWhole) {
  for (const std::string prefix : {"", "+"}) {
    SCOPED_TRACE(prefix);
    reset_configuration();
    std::ofstream(log_) << "OLD.TAG\n";
    add_area(AREA_ECHOMAIL | AREA_WRITTEN, "NEW.TAG");
    string_vars.echotoss_log = prefix + log_;
    std::string why;
    {
      // The limit stands in for a full disk. It is confined to this block because the next round
      // must write the old log afresh.
      testing_support::FileSizeLimit full(4);
      EXPECT_FALSE(write_echotoss_log(&why));
    }
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(log_text(), "OLD.TAG\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file left";
  }
}

// These are globals because the seams are plain function pointers, which only lambdas without
// captures convert to.
int closed_area = 0, closed_screen = 0;

TEST_F(ShutdownTest, SeamsRunForOpenAreaAndOpenScreen) {
  closed_area = closed_screen = 0;
  app_seams.close_open_area = [] { ++closed_area; };
  app_seams.close_screen = [] { ++closed_screen; };
  add_area(AREA_LOCAL, "A");
  cleanup();
  EXPECT_EQ(closed_area, 0);  // area not open, screen not open
  EXPECT_EQ(closed_screen, 0);
  add_area(AREA_LOCAL, "A");
  // cleanup calls close_open_area only when the area at current_area has a nonzero status.
  arealist[0].status = 1;
  // Set by hand, since no start-up runs here; cleanup clears it after closing the screen, so a
  // repeated cleanup would not close it twice.
  screen_is_open() = true;
  cleanup();
  EXPECT_EQ(closed_area, 1);
  EXPECT_EQ(closed_screen, 1);
  EXPECT_FALSE(screen_is_open());
}

TEST_F(ShutdownTest, OutOfMemoryGoesThroughCleanupWithStatusZero) {
  add_area(AREA_ECHOMAIL | AREA_WRITTEN, "OOM.TAG");
  string_vars.echotoss_log = log_;
  // The statement runs in a child process whose standard error is matched, hence the redirected
  // output. The child's changes to globals are lost to the parent, so the log file is what shows
  // that cleanup ran.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
        install_shutdown_path();
        std::get_new_handler()();  // what a failing operator new calls
      },
      ::testing::ExitedWithCode(0), "\n\\*\\*\\* Memory allocation failure \\(out of memory\\)");
  EXPECT_EQ(log_text(), "OOM.TAG\n");
}

}  // namespace
}  // namespace tumek
