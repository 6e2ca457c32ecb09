/*
 * Feeds short configuration texts to the readers and checks the global state they leave: arealist
 * for accepted areas, skipped_areas for refused ones, and the counters and names in switch_vars
 * and string_vars. The fixture first sets a user name and a primary address, which areas without
 * an address of their own fall back on. Native keyword lines go in through config(), the area
 * files of other programs through their stream readers, and both end up in the same list. Tests
 * that call several readers in turn therefore also check how a later definition merges into an
 * earlier one.
 */
#include "config/area.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "config/config_test_support.h"
#include "config/settings.h"

namespace tumek {
namespace {

using testing::ConfigTest;

class AreaTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The name takes user slot 0, so a further Name line in a test lands in slot 1. The address is
    // the fallback that many expectations below repeat.
    config("Name \"Me Myself\"\nAddress 2:250/100@fidonet\n");
  }
  std::string areas_bbs(const std::string& text) {
    return capture([&] {
      std::istringstream in(text);
      checkareas_stream(in);
    });
  }
  // The Squish reader turns the spinner while it reads, so its marks are stripped from the
  // captured text.
  std::string squish(const std::string& text) {
    return without_spinner(capture([&] {
      std::istringstream in(text);
      check_squish_stream(in);
    }));
  }
};

TEST_F(AreaTest, FidoLineKindsTagsAndAddresses) {
  config("Fido mp Netmail /mail/netmail\n"
         "Fido x \"Local Stuff\" /mail/local/\n"
         "Squish eK \"Echo Area\" /mail/echo ECHOTAG 2:250/7\n"
         "Fido e Plain /mail/plain\n"
         "Fido l Other /mail/other 3:33/3.3\n"
         "Fido l Short\n");
  // Six lines give five areas: "Fido l Short" has no path and is dropped.
  ASSERT_EQ(arealist.size(), 5u);
  EXPECT_EQ(switch_vars.area_count, 5);
  // The index of the area added last, not a count; parsenode completes partial addresses from that
  // area.
  EXPECT_EQ(switch_vars.current_area, 4);
  const MsgArea& net = arealist[0];
  EXPECT_EQ(net.area_flags, AREA_NETMAIL | AREA_PRIV);
  EXPECT_EQ(net.tag, "Netmail");
  EXPECT_EQ(show_address(net.addr), "2:250/100@fidonet");  // primary with its domain
  EXPECT_EQ(arealist[1].area_flags, AREA_LOCAL);           // no kind letter
  EXPECT_EQ(arealist[1].path, "/mail/local");
  EXPECT_EQ(arealist[1].description, "Local Stuff");
  const MsgArea& echo = arealist[2];
  // Kind letters are read in either case: "eK" means the same as "ek".
  EXPECT_EQ(echo.area_flags, AREA_ECHOMAIL | AREA_KILLSENT);
  EXPECT_EQ(echo.tag, "ECHOTAG");
  EXPECT_EQ(echo.description, "Echo Area");
  EXPECT_EQ(show_address(echo.addr), "2:250/7");
  EXPECT_EQ(echo.base_kind, BASE_FIDO);
  EXPECT_EQ(arealist[3].tag, "Plain");  // echomail without a tag: the description
  EXPECT_EQ(show_address(arealist[4].addr), "3:33/3.3");
  // Partial addresses are completed from the current (last added) area.
  EXPECT_EQ(show_address(parsenode("7")), "3:33/7");
  // Only the list is emptied; current_area is not reset here, so the lookup has to cope with an
  // index that no longer has an area.
  arealist.clear();
  EXPECT_EQ(show_address(parsenode("7")), "2:250/7");  // then from the primary address
}

// The two paths differ in case and both end in a slash, yet they count as one directory. The
// second definition changes kind and address, while path, description and tag stay those of the
// first.
TEST_F(AreaTest, SameDirectoryMergesKeepingFirstNames) {
  config("Fido l \"My Echo\" /Mail/Echo/ MYTAG\n");
  areas_bbs("/mail/echo/ REALTAG -P2:250/99\n");
  ASSERT_EQ(arealist.size(), 1u);
  const MsgArea& a = arealist[0];
  EXPECT_EQ(a.description, "My Echo");
  // Neither MYTAG nor REALTAG is used: the local area took its description as its tag, and merging
  // keeps that.
  EXPECT_EQ(a.tag, "My Echo");
  EXPECT_EQ(a.path, "/Mail/Echo");
  EXPECT_EQ(a.area_flags, AREA_ECHOMAIL);  // the later definition's kind
  EXPECT_EQ(show_address(a.addr), "2:250/99");
}

TEST_F(AreaTest, HudsonAreasNeedPathAndNeverMerge) {
  // Without a base path the line gives a message and adds no area, so QuickBBS has to come before
  // the Quick lines.
  EXPECT_EQ(config("Quick l Board1 1\n"), "\nFor QuickBBS areas, set QuickBBS path!\n");
  EXPECT_TRUE(arealist.empty());
  config("QuickBBS /bbs/msg\nQuick l Board1 1\nQuick e \"Board one again\" 1 TAG1\n"
         "Quick l Zero 0\nQuick l Big 201\nQuick l Junk x\n");
  // Board 1 is accepted twice and stays two areas. Boards 0 and 201 and the word "x" are refused.
  ASSERT_EQ(arealist.size(), 2u);
  EXPECT_EQ(arealist[0].base_kind, BASE_HUDSON);
  EXPECT_EQ(arealist[0].board, 1);
  // A Hudson area is told apart by its board number; the directory is the one shared QuickBBS
  // path, so its own path stays unset.
  EXPECT_FALSE(arealist[0].path);
  EXPECT_EQ(arealist[1].tag, "TAG1");
}

TEST_F(AreaTest, GroupsGiveIdentityAndTemplate) {
  // Order matters: Group checks its indexes against the Name and Template lines read so far.
  // "Other" is user 1 because SetUp took slot 0, and "b" is template 1.
  config("Name Other\nTemplate a\nTemplate b\nGroup echo 1 1\nGroup net 0 0\n"
         "Fido e \"FidoNet Echo Mail\" /m/a\nFido m Netmail /m/b\nFido l Nothing /m/c\n");
  ASSERT_EQ(arealist.size(), 3u);
  // "FidoNet Echo Mail" contains both "echo" and "net"; the echo group stands first, so its user 1
  // is taken.
  EXPECT_EQ(arealist[0].user_index, 1);  // first matching group wins
  EXPECT_EQ(arealist[0].template_index, 1);
  EXPECT_EQ(arealist[1].user_index, 0);
  EXPECT_EQ(arealist[2].user_index, 0);
  // A merged area gets the groups again from its kept description.
  areas_bbs("/M/A TAG\n");
  EXPECT_EQ(arealist[0].user_index, 1);
}

TEST_F(AreaTest, AreasBbsHeaderCommentsAndOptions) {
  // Mixes lines that give no area (comments, an empty line with a carriage return, a leading "-",
  // a single word) with real ones, and puts the board header after the first area.
  areas_bbs("; comment\n"
            "\r\n"
            "   # hash comment\n"
            "-nope\n"
            "/mail/first first\n"
            "My Board ! Sysop Name ! extra\n"
            "/mail/bang! BANG\n"
            "/MAIL/Second\\ second -P1:2/3\n"
            "/mail/third third -P1:2\n"
            "/mail/fourth fourth -Pxyzzy9\n"
            "lonely\n");
  // The first line with "!" is the header wherever it stands. It is cut at the second "!", and the
  // blank before that is kept.
  EXPECT_EQ(string_vars.origin, "My Board ! Sysop Name ");
  ASSERT_EQ(arealist.size(), 5u);
  // The tag is put in upper case, while the description keeps the spelling of the file.
  EXPECT_EQ(arealist[0].tag, "FIRST");
  EXPECT_EQ(arealist[0].description, "first");
  EXPECT_EQ(arealist[1].path, "/mail/bang!");  // later lines with "!" are areas
  EXPECT_EQ(arealist[2].path, "/MAIL/Second");  // missing in any case: kept as written
  EXPECT_EQ(arealist[2].area_flags, AREA_ECHOMAIL);
  EXPECT_EQ(show_address(arealist[2].addr), "1:2/3");
  EXPECT_EQ(show_address(arealist[3].addr), "2:250/100@fidonet");  // -P of 6 characters: ignored
  EXPECT_EQ(show_address(arealist[4].addr), "2:250/100@fidonet");  // did not parse
}

TEST_F(AreaTest, SquishConfigurationLines) {
  // The first line has a second -P behind ";": the expected address 2:250/5 shows that the comment
  // is cut off before the switches are read.
  squish("EchoArea FIDO.TEST /mail/test -f -P2:250/5 ; -P9:9/9\n"
         "echoarea Pass /mail/pass -0\n"
         "NetArea Netmail /Mail/Net\n"
         "BadArea Bad /mail/bad -p1:1/1 -p1:1/2\n"
         "DupeArea Dupes /mail/dupes\n"
         "LocalArea local.only /mail/local\n"
         "Route crash 1:1/1\n"
         "EchoArea Missing\n"
         "  ; EchoArea commented /x\n");
  // Of the nine lines, "Pass" goes to skipped_areas, and the Route line, the area without a path
  // and the commented line leave nothing.
  ASSERT_EQ(arealist.size(), 5u);
  EXPECT_EQ(arealist[0].tag, "FIDO.TEST");
  EXPECT_EQ(arealist[0].area_flags, AREA_ECHOMAIL);
  EXPECT_EQ(show_address(arealist[0].addr), "2:250/5");
  EXPECT_EQ(arealist[1].area_flags, AREA_NETMAIL | AREA_PRIV);
  EXPECT_EQ(arealist[1].path, "/Mail/Net");
  EXPECT_EQ(arealist[1].description, "Netmail");
  EXPECT_EQ(show_address(arealist[2].addr), "1:1/2");  // the last -P wins
  // Bad and duplicate mail areas are treated as private netmail, not as echomail.
  EXPECT_EQ(arealist[3].area_flags, AREA_NETMAIL | AREA_PRIV);
  EXPECT_EQ(arealist[4].area_flags, AREA_LOCAL);
  EXPECT_EQ(arealist[4].tag, "LOCAL.ONLY");
  // Switch -0 marks a pass-through area. It is recorded as skipped with its tag in upper case, so
  // it does not vanish silently.
  ASSERT_EQ(skipped_areas.size(), 1u);
  EXPECT_EQ(skipped_areas[0].tag, "PASS");
}

// Base switches: -$ and -b Squish name Squish bases, JAM and Squish bases
// are named by their path without extension; EchoAreaDefaults gives
// options to the echo areas after it.
TEST_F(AreaTest, SquishBaseSwitchesAndDefaults) {
  // JAM.ONE has no switches and takes base and address from the defaults line. MSG.TWO overrides
  // the default base with its own -b, LOCAL is no echo area and is not affected, and after "off"
  // MSG.THREE is back to the plain base. "-bMsg" shows that the blank after -b may be left out.
  squish("NetmailArea NETMAIL /fido/netmail -b Jam\n"
         "EchoArea SQ.ONE /fido/sq1 -$ -P2:250/5\n"
         "EchoArea SQ.TWO /fido/sq2/ -b Squish\n"
         "EchoArea MSG.ONE /fido/msg1/ -bMsg\n"
         "EchoAreaDefaults -b Jam -a 2:250/9\n"
         "EchoArea JAM.ONE /fido/jam1\n"
         "EchoArea MSG.TWO /fido/msg2 -b msg\n"
         "LocalArea LOCAL /fido/local\n"
         "EchoArea PASS passthrough\n"
         "EchoArea ODD /fido/odd -b Hudson\n"
         "EchoAreaDefaults off\n"
         "EchoArea MSG.THREE /fido/msg3\n");
  struct Want {
    const char* tag;
    int32_t kind;
    const char* path;
  };
  // In file order, without PASS and ODD, which are refused.
  const Want want[] = {{"NETMAIL", BASE_JAM, "/fido/netmail"}, {"SQ.ONE", BASE_SQUISH, "/fido/sq1"},
                       {"SQ.TWO", BASE_SQUISH, "/fido/sq2"},   {"MSG.ONE", BASE_FIDO, "/fido/msg1"},
                       {"JAM.ONE", BASE_JAM, "/fido/jam1"},    {"MSG.TWO", BASE_FIDO, "/fido/msg2"},
                       {"LOCAL", BASE_FIDO, "/fido/local"},    {"MSG.THREE", BASE_FIDO, "/fido/msg3"}};
  // Has to stop the test on a mismatch, because the loop indexes arealist by the size of this
  // table.
  ASSERT_EQ(arealist.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(arealist[i].tag, want[i].tag);
    EXPECT_EQ(arealist[i].base_kind, want[i].kind) << want[i].tag;
    EXPECT_EQ(arealist[i].path, want[i].path);
  }
  EXPECT_EQ(arealist[0].area_flags, AREA_NETMAIL | AREA_PRIV);
  EXPECT_EQ(show_address(arealist[1].addr), "2:250/5");
  // JAM.ONE, whose address comes from -a on the defaults line.
  EXPECT_EQ(show_address(arealist[4].addr), "2:250/9");
  ASSERT_EQ(skipped_areas.size(), 2u);
  EXPECT_EQ(skipped_areas[0].reason, "a pass-through area has no messages");
  EXPECT_EQ(skipped_areas[1].reason, "a base of type \"hudson\" is not read");
}

// In this format the lines after an AREA line can still change it: DESCRIPTION names it and
// UNCONFIRMED rejects it. An area can thus be settled only once its following lines have been
// seen.
TEST_F(AreaTest, CrashmailPreferences) {
  const std::string out = capture([&] {
    std::istringstream in(
        "SYSOP \"Me\"\n"
        "NETMAIL \"NETMAIL\" 2:250/100.0 JAM \"/fido/netmail\"\n"
        "AREA \"BAD\" 2:250/100.0 MSG \"/fido/bad\"\n"
        "AREA \"DEFAULT_A\" 2:250/100.0 JAM \"/fido/%a\"\n"
        "AREA \"R20_TALK\" 2:250/7.0 JAM \"/fido/r20talk\"\n"
        "EXPORT %2:250/200.0\n"
        "DESCRIPTION \"Talk in region 20\"\n"
        "GROUP A\n"
        "AREA \"PASSED\" 2:250/100.0\n"
        "AREA \"NEW.ONE\" 2:250/100.0 JAM \"/fido/newone\"\n"
        "UNCONFIRMED\n"
        "LOCALAREA \"MINE\" 2:250/100.0 MSG \"/fido/mine/\"\n"
        "AREA \"SQ\" 2:250/100.0 SQUISH \"/fido/sq\"\n");
    check_crashmail_stream(in);
  });
  ASSERT_EQ(arealist.size(), 4u);
  EXPECT_EQ(arealist[0].base_kind, BASE_JAM);
  EXPECT_EQ(arealist[0].area_flags, AREA_NETMAIL | AREA_PRIV);
  EXPECT_EQ(arealist[0].path, "/fido/netmail");
  EXPECT_EQ(arealist[1].tag, "BAD");
  EXPECT_EQ(arealist[1].base_kind, BASE_FIDO);
  // BAD is written as a plain AREA line but becomes a local area, not echomail.
  EXPECT_EQ(arealist[1].area_flags, AREA_LOCAL);
  EXPECT_EQ(arealist[2].tag, "R20_TALK");
  EXPECT_EQ(arealist[2].area_flags, AREA_ECHOMAIL);
  EXPECT_EQ(arealist[2].description, "Talk in region 20");
  // The file says 2:250/7.0; point 0 is the node itself and is not shown.
  EXPECT_EQ(show_address(arealist[2].addr), "2:250/7");
  EXPECT_EQ(arealist[3].tag, "MINE");
  EXPECT_EQ(arealist[3].area_flags, AREA_LOCAL);
  EXPECT_EQ(arealist[3].path, "/fido/mine");
  // In file order: the default entry, the area without a base, the unconfirmed one and the one
  // with a base type that is not read.
  ASSERT_EQ(skipped_areas.size(), 4u);
  EXPECT_EQ(skipped_areas[0].tag, "DEFAULT_A");
  EXPECT_EQ(skipped_areas[1].tag, "PASSED");
  EXPECT_EQ(skipped_areas[2].tag, "NEW.ONE");
  EXPECT_EQ(skipped_areas[3].reason, "a base of type \"SQUISH\" is not read");
}

TEST_F(AreaTest, JamKeywordAndCrashmailAreaFile) {
  config("Jam e \"Jam Echo\" /fido/jamecho JAM.ECHO\n"
         "Jam m Netmail /fido/netmail\n"
         "Jam e Again /fido/jamecho OTHER\n"
         "EchomailJam /fido/echomail.jam\n"
         "NetmailJam /fido/netmail.jam\n"
         "AreaFile Crashmail\n");
  ASSERT_EQ(arealist.size(), 2u);  // one base, one area
  EXPECT_EQ(arealist[0].base_kind, BASE_JAM);
  EXPECT_EQ(arealist[0].path, "/fido/jamecho");
  // Only "m" was given, so the private flag is absent; the netmail areas of the Squish and
  // Crashmail readers get it without being asked.
  EXPECT_EQ(arealist[1].area_flags, AREA_NETMAIL);
  EXPECT_EQ(string_vars.echomail_jam, "/fido/echomail.jam");
  EXPECT_EQ(string_vars.netmail_jam, "/fido/netmail.jam");
  // A bare type name reads nothing yet: it stores the type and sets check_area_files, so the file
  // is read later.
  EXPECT_EQ(areas_type, 3);
  EXPECT_EQ(check_area_files, 1);
  // These are plain globals, so they are put back to keep the pending read from reaching later
  // code.
  check_area_files = 0;
  areas_type = 0;
}

// Area files name directories as written where they exist; a name that
// exists only in another case is found ignoring case; nothing is created.
TEST_F(AreaTest, AreaFileDirectoriesKeepTheirCase) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("tumek-area-case-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* d : {"UPPER", "Mixed", "loweronly"}) fs::create_directories(dir / d);
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  areas_bbs("./UPPER UP.ECHO\n"
            "./LOWERONLY LOW.ECHO\n"
            "./Nowhere NOWHERE\n");
  squish("EchoArea MIXED ./Mixed\n"
         "EchoArea LOWER2 ./LowerOnly/\n");
  // The working directory belongs to the whole process. It is restored before the first ASSERT,
  // since a failing one leaves the test at once.
  fs::current_path(was);
  ASSERT_EQ(arealist.size(), 4u);  // the second lower-only line merges into the first
  EXPECT_EQ(arealist[0].path, "./UPPER");
  // Written "./LOWERONLY" in the file, but the stored path takes the name found on disk.
  EXPECT_EQ(arealist[1].path, "./loweronly");
  EXPECT_EQ(arealist[1].tag, "LOW.ECHO");  // one directory, one area
  EXPECT_EQ(arealist[2].path, "./Nowhere");
  EXPECT_EQ(arealist[3].path, "./Mixed");
  std::vector<std::string> on_disk;
  for (const auto& e : fs::directory_iterator(dir)) on_disk.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted; upper case sorts before lower case.
  // The comparison shows that "./Nowhere" was not created.
  std::sort(on_disk.begin(), on_disk.end());
  EXPECT_EQ(on_disk, (std::vector<std::string>{"Mixed", "UPPER", "loweronly"}));
  fs::remove_all(dir);
}

// A type alone defers the reading (2 for Squish, 4 for fidoconfig). A type with a file name is
// read at once and leaves both globals at 0, even though the type was 4 just before.
TEST_F(AreaTest, AreaFileNowOrDeferred) {
  config("AreaFile Squish\n");
  EXPECT_EQ(areas_type, 2);
  EXPECT_EQ(check_area_files, 1);
  check_area_files = 0;
  config("AreaFile fidoconfig\n");
  EXPECT_EQ(areas_type, 4);
  check_area_files = 0;
  config("AreaFile fastecho /nonexistent/areas.bbs\n");  // read at once; missing is silent
  EXPECT_EQ(areas_type, 0);
  EXPECT_EQ(check_area_files, 0);
}

TEST(AreaFiles, MissingFilesAreSilent) {
  // This test does not use the fixture, so it has to clear the global lists itself.
  reset_configuration();
  checkareas(std::string_view("/nonexistent/areas.bbs"));
  check_squish(std::nullopt);
  EXPECT_TRUE(arealist.empty());
}

}  // namespace
}  // namespace tumek
