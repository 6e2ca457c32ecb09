/*
 * Drives the configuration reader with text held in strings or temporary files, then checks the
 * globals it fills and the messages it prints. The fixture resets those globals before and after
 * each test, but config() itself does not. Several config() calls in one test therefore build on
 * each other, and some tests reset between steps on purpose. config() also strips spinner bytes
 * from the returned text, so the spinner test calls capture() instead. Tables of cases print the
 * offending input on failure.
 */
#include "config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/area.h"
#include "config/cfgout.h"
#include "config/colors.h"
#include "config/config_test_support.h"
#include "config/keys.h"
#include "config/settings.h"
#include "config/switches.h"
#include "core/strextra.h"

namespace tumek {
namespace {

using testing::ConfigTest;

TEST(Keywords, EveryKeywordInAnyCase) {
  ASSERT_EQ(cfgverbs.size(), 55u);
  EXPECT_EQ(cfgverbs[0], "Name");
  EXPECT_EQ(cfgverbs[54], "Quick");
  for (size_t i = 0; i < cfgverbs.size(); ++i) {
    const std::string name(cfgverbs[i]);
    EXPECT_EQ(GetVerbNum(name), static_cast<int>(i)) << name;
    EXPECT_EQ(GetVerbNum(to_lower(name)), static_cast<int>(i)) << name;
    EXPECT_EQ(GetVerbNum(to_upper(name)), static_cast<int>(i)) << name;
  }
  // One letter short and one letter long: the lookup compares whole words, so neither a prefix nor
  // an extension of "Name" may match.
  EXPECT_EQ(GetVerbNum("Nam"), -1);
  EXPECT_EQ(GetVerbNum("Names"), -1);
}

TEST_F(ConfigTest, UnknownAndRetiredKeywordsAreReportedLowerCased) {
  EXPECT_EQ(config("Frobnicate yes\nATTRIBUTION %s wrote\nVideoSeg x\n"),
            "\nUnknown configuration keyword: 'frobnicate'\n"
            "\nUnknown configuration keyword: 'attribution'\n"
            "\nUnknown configuration keyword: 'videoseg'\n");
  // Silence is the point here: "Xxxxx" and "Video" are accepted without effect or message, and so
  // are blank lines and lines starting with a semicolon.
  EXPECT_EQ(config("Xxxxx anything\nVideo ibm\n; comment\n   \n;Name x\n"), "");
  // Control bytes of a junk keyword never reach the terminal raw.
  EXPECT_EQ(config("\x1b[2J\n"), "\nUnknown configuration keyword: '?[2j'\n");
}

TEST(Printable, EightBitControlsNeverReachTheTerminal) {
  const char* lang = std::getenv("LANG");
  // Copied because the setenv calls below may invalidate the pointer getenv returned. Afterwards
  // `lang` is only tested for null, never read through.
  const std::string saved = lang ? lang : "";
  // LC_ALL and LC_CTYPE outrank LANG when the character set is chosen, so either of them would
  // mask the locale each case sets.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  // Some literals are split, as in "\x9b""2J", because a hex escape takes every hex digit that
  // follows: unsplit, the 2 would become part of the escape.
  struct Case {
    const char* locale;
    std::string in, out;
  } cases[] = {
      {"C", "a\x9b""2Jb", "a?2Jb"},
      {"C", "\x80\x9f\xa0\xe9", "??\xa0\xe9"},          // Latin-1 letters pass
      {"C", "Dvo\xc5\x99\xc3\xa1k", "Dvo\xc5?\xc3\xa1k"},  // a byte set: 0x99 is a control
      {"en_US.UTF-8", "Dvo\xc5\x99\xc3\xa1k", "Dvo\xc5\x99\xc3\xa1k"},
      {"en_US.UTF-8", "a\xc2\x9b""2J", "a?2J"},             // U+009B
      {"en_US.UTF-8", "a\x9b\xc5", "a?\xc5"},               // broken sequences
      {"en_US.UTF-8", "tab\there\x7f", "tab?here?"},
  };
  for (const auto& c : cases) {
    setenv("LANG", c.locale, 1);
    EXPECT_EQ(printable(c.in), c.out) << c.locale << " " << ::testing::PrintToString(c.in);
  }
  // An unset LANG and an empty one are different states, so the original pointer decides between
  // setting and unsetting.
  if (lang) setenv("LANG", saved.c_str(), 1);
  else unsetenv("LANG");
}

// The spinner turns once per line on a terminal (a pseudo-terminal here);
// written to a file or a pipe it would only put backspaces in the way.
TEST_F(ConfigTest, SpinnerPerLineOnlyOnATerminal) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::FILE* terminal = ::fdopen(::open(::ptsname(master), O_WRONLY | O_NOCTTY), "w");
  ASSERT_NE(terminal, nullptr);
  set_config_output(terminal);
  std::istringstream in("Video\nVideo\nVideo\n");
  parseconfig(in);
  // Closing flushes the buffered spinner bytes into the pseudo-terminal; without it the read on
  // the master side could find nothing.
  std::fclose(terminal);
  set_config_output(stdout);
  char buf[64];
  const ssize_t n = ::read(master, buf, sizeof buf);
  ::close(master);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "\\\b-\b\\\b");

  // capture() is used directly because config() would remove the very bytes whose absence is
  // checked.
  const std::string out = capture([] {
    std::istringstream again("Video\nVideo\n");
    parseconfig(again);
  });
  EXPECT_EQ(out, "");
}

TEST_F(ConfigTest, NamesLastreadAndValues) {
  config("Lastread early.lr\n"
         "NAME \"John Q. Public\"\n"
         "Lastread late.lr\n"
         "name Robot robot.lr 12\n"
         "Origin   The Board ; a comment\n"
         "Quote _>>_\n"
         "Address 2:250/100@fidonet\n"
         "Address 200.3\n"
         "SwapPath /tmp/swap/\n"
         "Userlist users.lst, more.lst\n"
         "RobotName Areafix\n"
         "UserOffset 010\n"
         "Right 0x40\n"
         "Origin\n");
  EXPECT_EQ(string_vars.username, "John Q. Public");
  // The first Lastread wins. It is given before any Name, yet also reaches the first user, and the
  // later "late.lr" changes neither place.
  EXPECT_EQ(string_vars.lastread_file, "early.lr");
  EXPECT_EQ(user_list[0].lastread_name, "early.lr");
  EXPECT_EQ(user_list[1].name, "Robot");
  EXPECT_EQ(user_list[1].lastread_name, "robot.lr");
  EXPECT_EQ(user_list[1].offset, 12);
  EXPECT_EQ(user_list[0].robot_name, "Areafix");
  EXPECT_EQ(string_vars.origin, "The Board");  // a value-less Origin changes nothing
  // Underscores stand for blanks, which lets a quote string begin and end with one.
  EXPECT_EQ(string_vars.quotestr, " >> ");
  ASSERT_EQ(alias.size(), 2u);
  EXPECT_EQ(switch_vars.address_count, 2);
  EXPECT_EQ(alias[0].domain, "fidonet");
  EXPECT_EQ(alias[1].node, 200);  // completed from the primary address
  EXPECT_EQ(alias[1].net, 250);
  EXPECT_EQ(alias[1].point, 3);
  // The trailing slash is dropped from the stored path.
  EXPECT_EQ(string_vars.swap_path, "/tmp/swap");
  EXPECT_EQ(string_vars.userlist_file, "users.lst");
  EXPECT_EQ(string_vars.userlist_file2, "more.lst");
  EXPECT_EQ(switch_vars.user_offset, 10);  // decimal, no octal
  EXPECT_EQ(switch_vars.right_margin, 0x40);
}

// The user list holds slots 0 to 10, so "user11" finds no room. It is dropped without a message,
// and the first name stays the main one.
TEST_F(ConfigTest, TwelfthNameIsIgnored) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Name user" + std::to_string(i) + "\n";
  EXPECT_EQ(config(text), "");
  EXPECT_EQ(user_list[10].name, "user10");
  EXPECT_EQ(string_vars.username, "user0");
}

TEST_F(ConfigTest, AliasEntries) {
  config("Address 2:250/100\n"
         "Alias bob \"Bob Smith\" 1:2/3 CpN \"Hello there\"\n"
         "Alias gw \"Gate Way\" UUCP\n"
         "Alias few \"Too Few\"\n"
         "Alias pk \"P K\" 4 pk\n");
  // Four lines give three entries: "few" has no address and is left out, so "pk" moves up to index
  // 2.
  ASSERT_EQ(aliaslist.size(), 3u);
  EXPECT_EQ(switch_vars.alias_count, 3);
  const AliasEntry& bob = aliaslist[0];
  EXPECT_EQ(bob.real_name, "Bob Smith");
  EXPECT_EQ(show_address(bob.address), "1:2/3");
  EXPECT_EQ(bob.override_, 0);  // n cancels the override
  // The letters work in either case: C adds 0x0002 and p adds 0x0001. 0x0100 is present without a
  // letter of its own, as in the "pk" entry below.
  EXPECT_EQ(bob.attributes, 0x0100 | 0x0002 | 0x0001);  // local, crash, private
  EXPECT_EQ(bob.subject, "Hello there");
  EXPECT_EQ(aliaslist[1].address.flags, NetAddress::internet);
  EXPECT_EQ(aliaslist[1].override_, 0);
  EXPECT_EQ(aliaslist[2].override_, 1);
  EXPECT_EQ(aliaslist[2].attributes, 0x0100 | 0x0001 | 0x0080);
  EXPECT_EQ(aliaslist[2].address.node, 4);
}

// Each row names its field through a pointer to member, so one loop can check four different
// settings.
TEST_F(ConfigTest, AlterFuncLetters) {
  struct Case {
    const char* line;
    int32_t SwitchVars::*field;
    int32_t want;
  } cases[] = {
      {"AlterFunc RQ replyquote", &SwitchVars::replyquote_mode, 2},     // first of Q/R/N wins
      {"AlterFunc nqa ReplyOtherArea", &SwitchVars::replyotherarea_mode, 20},
      {"AlterFunc AFQx replyfollow", &SwitchVars::replyfollow_mode, 13},
      {"AlterFunc F REPLYEXTRA", &SwitchVars::replyextra_mode, 8},
      {"AlterFunc R replysomething", &SwitchVars::replyquote_mode, 1},  // unknown name: default stays
      {"AlterFunc R", &SwitchVars::replyquote_mode, 1},
  };
  for (const auto& c : cases) {
    // The last two rows expect the default of 1, but the first row leaves replyquote_mode at 2, so
    // every row needs a fresh start.
    reset_configuration();
    config(std::string(c.line) + "\n");
    EXPECT_EQ(switch_vars.*c.field, c.want) << c.line;
  }
}

TEST_F(ConfigTest, GateByPrefix) {
  struct Case {
    const char* value;
    int32_t want;
  } cases[] = {{"zones", 2}, {"Domains", 1}, {"bothways", 4}, {"none", 0}, {"zone", 3}, {"", 3}};
  for (const auto& c : cases) {
    // 3 is the result of none of the accepted words, so a row that still shows 3 proves the line
    // changed nothing. "zone", one letter short of "zones", is such a row.
    switch_vars.gate_mode = 3;
    config(std::string("Gate ") + c.value + "\n");
    EXPECT_EQ(switch_vars.gate_mode, c.want) << c.value;
  }
}

TEST_F(ConfigTest, GroupIndexesAreChecked) {
  config("Name Me\nName Other\nTemplate a.tpl\nTemplate b.tpl\n"
         "Group echo 1 1\nGroup net 11 -1\nGroup loc 5 2\nGroup few 1\n");
  // "few" lacks its template number and is dropped whole. A number that is merely out of range
  // keeps the group and falls back to 0.
  ASSERT_EQ(group.size(), 3u);
  EXPECT_EQ(group[0].pattern, "ECHO");
  EXPECT_EQ(group[0].user_index, 1);
  // Two names and two templates exist, so index 1 is the highest valid one in both lists.
  EXPECT_EQ(group[0].template_index, 1);
  EXPECT_EQ(group[1].user_index, 0);      // above 10
  EXPECT_EQ(group[1].template_index, 0);  // negative, compared unsigned
  EXPECT_EQ(group[2].user_index, 0);      // slot without a name
  EXPECT_EQ(group[2].template_index, 0);  // not below template_count
  EXPECT_EQ(string_vars.template_file, "a.tpl");
  EXPECT_EQ(switch_vars.template_count, 2);
}

// The dictionary: the area's own (-S), else its group's, else the Speller
// line's; an area's option may stand anywhere after its path.
TEST_F(ConfigTest, SpellerOfAreasGroupsAndTheWhole) {
  EXPECT_EQ(config("Name Me\nAddress 2:5020/1\nSpeller en_US ; comment\n"
                   "Group russ 0 0 ru_RU\nGroup plain 0 0\n"
                   "Fido l \"Local one\" loc -Sde_DE\n"
                   "Fido l \"Russ talk\" russ\n"
                   "Fido l \"Russ own\" russown -s\n"
                   "Fido l Plain plain\n"),
            "");
  EXPECT_EQ(string_vars.speller, "en_US");
  ASSERT_EQ(arealist.size(), 4u);
  EXPECT_EQ(arealist[0].speller, "de_DE");
  // The option stands after the path and must not become part of it.
  EXPECT_EQ(arealist[0].path, "loc");
  EXPECT_EQ(arealist[1].speller, std::nullopt);
  // The group's dictionary is kept apart from the area's own, so the order of preference can be
  // applied later.
  EXPECT_EQ(arealist[1].group_speller, "ru_RU");
  // "-s" alone names nothing.
  EXPECT_EQ(arealist[2].speller, std::nullopt);
  EXPECT_EQ(arealist[2].group_speller, "ru_RU");
  // The plain group names no dictionary, and the field stays empty rather than being filled with
  // the general en_US.
  EXPECT_EQ(arealist[3].group_speller, std::nullopt);
}

TEST_F(ConfigTest, ColoursAndSwitches) {
  EXPECT_EQ(config("Color mainnorm white _blue\n"
                   "Colour ListSelect Yellow _Blue\n"
                   "Color MainInfo Yellow\n"
                   "Switch savecc ON\n"
                   "Switch Confirm off\n"
                   "Switch SEEN-BYs on\n"
                   "Switch StatBar\n"
                   "QQuotes\nSqllast\n"),
            "");
  // The foreground goes in the low four bits and the background in the high four: white is 0xF and
  // _blue is 1, giving 0x1F. Yellow on the same background gives 0x1E.
  EXPECT_EQ(cm[MainNorm], 0x1F);
  EXPECT_EQ(cm[ListSelect], 0x1E);
  EXPECT_EQ(cm[MainInfo], 0x13);  // two tokens: ignored without a message
  EXPECT_EQ(switch_vars.SaveCC, 1);
  EXPECT_EQ(switch_vars.Confirm, 0);
  EXPECT_EQ(switch_vars.SEEN_BYs, 1);
  EXPECT_EQ(switch_vars.StatBar, 1);
  // QQuotes and Sqllast are keywords of their own, not arguments of Switch, yet they end up among
  // the switches too.
  EXPECT_EQ(switch_vars.QQuotes, 1);
  EXPECT_EQ(switch_vars.UseLastr, 1);

  // These messages repeat the word as it was typed, unlike the one for an unknown keyword, which
  // lower-cases it.
  EXPECT_EQ(config("Color MainNorm Purple _Blue\n"
                   "Color Nowhere White _Blue\n"
                   "Switch Loud on\n"),
            "\nUnknown color: 'Purple'\n"
            "\nUnknown colour argument: 'Nowhere'\n"
            "\nUnknown switch: 'Loud'\n");
  // Still the value from the first config() call: the line with the bad foreground name writes
  // nothing, although its background was valid.
  EXPECT_EQ(cm[MainNorm], 0x1F);
}

TEST_F(ConfigTest, EverySwitchNameSetsItsOwnField) {
  for (const auto& s : cfgswitches) {
    // Cleared for every name, or switches turned on in earlier rounds would be counted in the sum
    // below.
    switch_vars = SwitchVars{};
    config("Switch " + to_upper(s.name) + " on\n");
    EXPECT_EQ(switch_vars.*(s.field), 1) << s.name;
    int on = 0;
    // The sum runs over the table, so it exceeds 1 both when a line sets a second switch and when
    // two names share one field.
    for (const auto& other : cfgswitches) on += switch_vars.*(other.field);
    EXPECT_EQ(on, 1) << s.name;
  }
}

TEST_F(ConfigTest, FunctionMacros) {
  config("Function 0 dir^M\nFunction 0x1 \\0x3b\nFunction 41 never\nFunction -1 never\nFunction 2\n"
         "Function 3 ^^^\n");
  ASSERT_TRUE(macros[0]);
  EXPECT_EQ(*macros[0], (KeyMacro{'d', 'i', 'r', 13}));
  ASSERT_TRUE(macros[1]);
  EXPECT_EQ(*macros[1], (KeyMacro{0x3B00}));
  ASSERT_TRUE(macros[2]);  // an empty macro: defined, plays nothing
  EXPECT_TRUE(macros[2]->empty());
  ASSERT_TRUE(macros[3]);
  EXPECT_EQ(*macros[3], (KeyMacro{'^'}));
  // Only 0 to 3 are defined; 41 and -1 were ignored without touching a neighbouring slot.
  EXPECT_EQ(count_macros(), 4);
}

TEST(ParseMacro, Table) {
  // A caret code is the upper-cased character minus 0x40: M is 0x4D, giving 13, and 1 is 0x31,
  // giving 0xF1 in one byte. A backslash number is a scan code stored in the high byte. Octal 0104
  // is 0x44, giving 0x4400; 9999 is 0x270F, of which only 0x0F is kept, giving 0x0F00.
  struct Case {
    const char* text;
    KeyMacro want;
  } cases[] = {
      {"dir^M", {'d', 'i', 'r', 13}},
      {"", {}},
      {"^^x", {'^', 'x'}},
      {"^m", {13}},
      {"a\\\\b", {'a', '\\', 'b'}},
      {"\\0x3bq", {0x3B00, 'q'}},
      {"\\0104", {0x4400}},   // octal
      {"a^", {'a'}},          // cut-off escapes end the macro
      {"a\\", {'a'}},
      {"a\\0x3", {'a'}},
      {"a^@b", {'a'}},        // a zero code ends it
      {"\\9999", {0x0F00}},   // kept within one scan code
      {"^1", {0xF1}},
  };
  for (const auto& c : cases) {
    auto got = parse_macro(std::string_view(c.text));
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.want) << c.text;
  }
  // No text at all gives no macro, whereas empty text gives a defined macro without keys.
  EXPECT_FALSE(parse_macro(std::nullopt));
}

// Lives outside the test because the hook is a plain function pointer and cannot carry state of
// its own.
std::vector<std::pair<int, std::string>> bound;
int record_binding(int key, std::string_view command) {
  bound.emplace_back(key, std::string(command));
  return 1;
}

TEST_F(ConfigTest, KeyBindingsWaitForTheirTable) {
  bound.clear();
  config("ReadKey 0x2D00 NULL\nEditKey 27 Abort\nReadKey 27   next\nReadKey 0x12345 next\nReadKey junk\n");
  // Five lines leave three bindings: 0x12345 does not fit in sixteen bits and "junk" is no number,
  // so both are dropped.
  ASSERT_EQ(pending_key_bindings().size(), 3u);
  set_key_binding_hook(KeyTable::reader, &record_binding);
  // Setting the hook hands over the waiting reader bindings in file order, with commands
  // lower-cased. The editor's binding for the same key 27 must stay queued for its own table.
  EXPECT_EQ(bound, (std::vector<std::pair<int, std::string>>{{0x2D00, "null"}, {27, "next"}}));
  ASSERT_EQ(pending_key_bindings().size(), 1u);
  EXPECT_EQ(pending_key_bindings()[0].command, "abort");
  config("ReadKey 0x3000 next_area\n");  // with a hook: applied at once
  EXPECT_EQ(bound.back(), (std::pair<int, std::string>{0x3000, "next_area"}));
  // The hook is global, so it is removed once the test is done with it.
  set_key_binding_hook(KeyTable::reader, nullptr);
}

TEST_F(ConfigTest, NumbersOutOfRangeAndLongLines) {
  const std::string long_origin(600, 'x');
  config("Right 99999999999999\nTabSize -7\nOrigin " + long_origin + "Name Tail\nCurStart 0x10\nMaxX 0x50\n");
  // Too large a number is held at the limit instead of wrapping round.
  EXPECT_EQ(switch_vars.right_margin, INT32_MAX);
  EXPECT_EQ(switch_vars.tab_size, -7);
  // A line is kept up to 511 characters, and "Origin " takes 7 of them, leaving 504 of the 600.
  EXPECT_EQ(string_vars.origin->size(), 511u - 7u);
  EXPECT_FALSE(user_list[0].name);  // the tail of the long line is not a line
  EXPECT_EQ(cur_start, 0);          // decimal only
  EXPECT_EQ(maxx, 0x50);
  maxx = 80;
  // The length is given because the text contains a zero byte, at which the plain constructor
  // would stop.
  std::string junk("Name \x01\x02\0 evil\n", 14);
  config(junk + "Name Real\n");
  EXPECT_EQ(user_list[0].name, "\x01\x02");  // a zero byte ends the line
  // Skipping the rest of the broken line ends at its newline, so the next line is read whole.
  EXPECT_EQ(user_list[1].name, "Real");
}

class IncludeTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The process id and the test name keep runs going on at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("tumek-include-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ConfigTest::TearDown();
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the reader opens the file.
    std::ofstream(path) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(IncludeTest, IncludedLinesTakeEffectInPlace) {
  const std::string inc = write("inc.cfg", "Origin From Include\nTemplate inc.tpl\n");
  // /dev/zero can be opened but never ends, so it must be refused like a missing file.
  EXPECT_EQ(config("Origin Before\nInclude " + inc + "\nTemplate after.tpl\nInclude /nonexistent/x.cfg\nInclude /dev/zero\n"),
            "\nInclude file not found: '/nonexistent/x.cfg'\n\nInclude file not found: '/dev/zero'\n");
  EXPECT_EQ(string_vars.origin, "From Include");
  // The order shows that the include is read at its own line, before the lines after it.
  EXPECT_EQ(templates, (std::vector<std::string>{"inc.tpl", "after.tpl"}));
}

TEST_F(IncludeTest, FilesAlreadyBeingReadAreRefused) {
  // Both paths are worked out before either file exists, since each file names the other.
  const std::string a = (dir_ / "a.cfg").string();
  const std::string b = (dir_ / "b.cfg").string();
  write("a.cfg", "Template a\nInclude " + b + "\n");
  write("b.cfg", "Template b\nInclude " + a + "\nInclude " + b + "\n");
  bool opened = false;
  EXPECT_EQ(parseconfig_file(a, &opened), CfgStatus::ok);
  EXPECT_TRUE(opened);
  // b.cfg includes both a.cfg and itself while both are being read. Each template appears once, so
  // neither file was entered again.
  EXPECT_EQ(templates, (std::vector<std::string>{"a", "b"}));
  // A chain of distinct files stops at the depth limit.
  for (int i = 0; i < 20; ++i)
    write("d" + std::to_string(i) + ".cfg",
          "Domain " + std::to_string(i) + ":1/1\nInclude " + (dir_ / ("d" + std::to_string(i + 1) + ".cfg")).string() + "\n");
  domain_list.clear();
  parseconfig_file((dir_ / "d0.cfg").string());
  // Every file adds one domain before including the next, so the count equals the files read: d0
  // to d15. The limit stops the chain at d16, well before the files run out.
  EXPECT_EQ(domain_list.size(), static_cast<size_t>(kMaxIncludeDepth));
}

TEST_F(ConfigTest, AreaLinesNeedAddressAndName) {
  CfgStatus status;
  EXPECT_EQ(config("Name Me\nFido l Local /tmp/x\nName Never\n", &status),
            "\nError! Primary address must be defined.\n");
  EXPECT_EQ(status, CfgStatus::fatal);
  EXPECT_EQ(user_list[1].name, std::nullopt);  // reading stopped there
  // Clears the name from the first run; otherwise the second could not reach the check for a
  // missing name.
  reset_configuration();
  EXPECT_EQ(config("Address 1:1/1\nSquish l Local /tmp/x\n", &status), "\nError! Name must be defined.\n");
  EXPECT_EQ(status, CfgStatus::fatal);
}

}  // namespace
}  // namespace tumek
