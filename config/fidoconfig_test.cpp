/*
 * Runs the Fidoconfig reader on prepared text and checks the areas, the identity and the skipped
 * entries it leaves. The text reaches it in three ways: as files in a scratch directory, as an
 * in-memory stream, and through an AreaFile line of the main configuration. Results come back in
 * the global lists alias, arealist and skipped_areas, so the fixture wraps each test in the base
 * class's SetUp and TearDown. Expected areas are compared by index, which makes their order part
 * of what is tested.
 */
#include "config/fidoconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "config/area.h"
#include "config/config_test_support.h"
#include "config/settings.h"

namespace tumek {
namespace {

using testing::ConfigTest;

// The macro becomes a std::string before the +, because two character pointers cannot be added.
const std::string kFixtures = std::string(TUMEK_FIXTURES_DIR) + "/hpt-tossed/config";

// Binary mode keeps line ends and 8-bit characters as they are stored. A file that cannot be
// opened gives an empty string, which the callers' later assertions catch.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the reader opens it. An existing file is overwritten.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FidoconfigTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // within one process reuse the same path, so TearDown has to empty it between them.
    dir_ = std::filesystem::temp_directory_path() / ("tk_fidoconfig_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ConfigTest::TearDown();
  }
  // Returns what was printed while the text was parsed, without the spinner; the areas themselves
  // go to the global lists.
  std::string read(const std::string& text) {
    return without_spinner(capture([&] {
      std::istringstream in(text);
      check_fidoconfig_stream(in);
    }));
  }
  std::filesystem::path dir_;
};

// The tosser's own configuration: the included area file, its defaults
// (Squish for an echo area that names no base), descriptions, the first
// address as the identity.
TEST_F(FidoconfigTest, TossersConfigurationReadsIntoAreas) {
  const std::string areas = (dir_ / "areas").string();
  put(areas, slurp(kFixtures + "/areas"));
  std::string config = slurp(kFixtures + "/config");
  const std::string include = "include /home/fido/node/areas";
  // Without this check a changed fixture would hand npos to replace, which throws instead of
  // failing with a clear message.
  ASSERT_NE(config.find(include), std::string::npos);
  // The fixture names an absolute path of another system, so it is pointed at the scratch copy.
  config.replace(config.find(include), include.size(), "include " + areas);
  put((dir_ / "config").string(), config);
  check_fidoconfig((dir_ / "config").string());
  ASSERT_EQ(alias.size(), 1u);
  EXPECT_EQ(show_address(alias[0]), "2:5020/9999");
  struct Want {
    const char* tag;
    int32_t kind;
    uint32_t flags;
    const char* path;
    const char* description;
  };
  // NETMAIL, BAD and DUPES expect their own tag as the description.
  const Want want[] = {
      {"NETMAIL", BASE_FIDO, AREA_NETMAIL | AREA_PRIV, "/home/fido/node/msgbase/netmail", "NETMAIL"},
      {"BAD", BASE_SQUISH, AREA_LOCAL, "/home/fido/node/msgbase/bad", "BAD"},
      {"DUPES", BASE_SQUISH, AREA_LOCAL, "/home/fido/node/msgbase/dupes", "DUPES"},
      {"SQUISH.ECHO", BASE_SQUISH, AREA_ECHOMAIL, "/home/fido/node/msgbase/squish.echo", "Squish test area"},
      {"JAM.ECHO", BASE_JAM, AREA_ECHOMAIL, "/home/fido/node/msgbase/jam.echo", "JAM test area"},
      {"MSG.ECHO", BASE_FIDO, AREA_ECHOMAIL, "/home/fido/node/msgbase/msg.echo", "*.MSG test area"},
      {"CYR.SQUISH", BASE_SQUISH, AREA_ECHOMAIL, "/home/fido/node/msgbase/cyr.squish",
       "Cyrillic (CP866) area, Squish by default"},
  };
  // The sizes must agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(arealist.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].tag);
    EXPECT_EQ(arealist[i].tag, want[i].tag);
    EXPECT_EQ(arealist[i].base_kind, want[i].kind);
    EXPECT_EQ(arealist[i].area_flags, want[i].flags);
    EXPECT_EQ(arealist[i].path, want[i].path);
    EXPECT_EQ(arealist[i].description, want[i].description);
    EXPECT_EQ(show_address(arealist[i].addr), "2:5020/9999");
  }
  EXPECT_TRUE(skipped_areas.empty());
}

// Variables, comment characters, defaults switched off, pass-through and
// unknown bases, an identity already set, an include that includes itself.
TEST_F(FidoconfigTest, VariablesCommentsDefaultsAndIncludes) {
  // This runs before the Fidoconfig text so that its ADDRESS line meets an identity that is
  // already set.
  config("Name Me\nAddress 2:250/100\n");
  const std::string self = (dir_ / "self").string();
  // The area line stands before the include, so it is read again at each level of nesting, yet the
  // list below expects LOOPED once.
  put(self, "EchoArea LOOPED /fido/looped -b Jam\ninclude " + self + "\n");
  // No set line defines this name, so its value can come only from the environment.
  setenv("TK_FIDO_TEST_BASE", "/env", 1);
  const std::string out = read(
      "set BASE=/fido\n"
      "ADDRESS 2:5020/1\n"
      "echoarea ONE [BASE]/one -b squish -d \"First # not a comment\" # a comment\n"
      "EchoArea ENV [TK_FIDO_TEST_BASE]/env -$ -g A -a 2:250/7\n"
      "CommentChar %\n"
      "EchoArea PCT /fido/pct -b Msg % -b Jam\n"
      "EchoAreaDefaults -b Jam\n"
      "EchoArea DEF /fido/def\n"
      "LocalArea LOC /fido/loc\n"
      "EchoAreaDefaults OFF\n"
      "EchoArea OFF /fido/off\n"
      "EchoArea PASS passthrough\n"
      "EchoArea PASS2 /fido/pass2 -b Passthrough\n"
      "EchoArea HUD /fido/hud -b Hudson\n"
      "set BASE=\n"
      "EchoArea GONE [BASE]/gone -b Jam\n"
      "include " + self + "\n");
  // The environment belongs to the whole process. It is restored before the first assertion, since
  // a failing ASSERT leaves the test at once.
  unsetenv("TK_FIDO_TEST_BASE");
  ASSERT_EQ(alias.size(), 1u);
  EXPECT_EQ(show_address(alias[0]), "2:250/100");  // the configuration's own stays
  struct Want {
    const char* tag;
    int32_t kind;
    const char* path;
  };
  // PCT stays BASE_FIDO because % has become the comment character and hides "-b Jam". The Jam
  // default reaches DEF but not LOC, a local area, and OFF is back to BASE_FIDO once defaults are
  // switched off. With BASE emptied, "[BASE]/gone" shrinks to "/gone".
  const Want want[] = {{"ONE", BASE_SQUISH, "/fido/one"}, {"ENV", BASE_SQUISH, "/env/env"},
                       {"PCT", BASE_FIDO, "/fido/pct"},   {"DEF", BASE_JAM, "/fido/def"},
                       {"LOC", BASE_FIDO, "/fido/loc"},   {"OFF", BASE_FIDO, "/fido/off"},
                       {"GONE", BASE_JAM, "/gone"},       {"LOOPED", BASE_JAM, "/fido/looped"}};
  ASSERT_EQ(arealist.size(), std::size(want)) << out;
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].tag);
    EXPECT_EQ(arealist[i].tag, want[i].tag);
    EXPECT_EQ(arealist[i].base_kind, want[i].kind);
    EXPECT_EQ(arealist[i].path, want[i].path);
  }
  EXPECT_EQ(arealist[0].description, "First # not a comment");
  // ENV carries its own -a address, while ONE has none and falls back to the identity.
  EXPECT_EQ(show_address(arealist[1].addr), "2:250/7");
  EXPECT_EQ(show_address(arealist[0].addr), "2:250/100");
  // These are PASS, PASS2 and HUD in the order read: one has the keyword in place of a path, one
  // has it as the base type, and one names a base that is not supported.
  ASSERT_EQ(skipped_areas.size(), 3u);
  EXPECT_EQ(skipped_areas[0].reason, "a pass-through area has no messages");
  EXPECT_EQ(skipped_areas[1].reason, "a pass-through area has no messages");
  EXPECT_EQ(skipped_areas[2].reason, "a base of type \"hudson\" is not read");
  EXPECT_NE(out.find("nested too deeply"), std::string::npos) << out;
}

// AreaFile Fidoconfig names the file; the kind's first letter chooses it.
TEST_F(FidoconfigTest, AreaFileLine) {
  // The main configuration gives no address, so the one in this file is free to become the
  // identity. The Fido line comes after AreaFile and already receives it.
  put((dir_ / "fc").string(), "Address 2:5020/9\nEchoArea SQ /fido/sq -b Squish\n");
  config("Name Me\nAreaFile Fidoconfig " + (dir_ / "fc").string() + "\nFido e Other /fido/other\n");
  ASSERT_EQ(arealist.size(), 2u);
  EXPECT_EQ(arealist[0].base_kind, BASE_SQUISH);
  EXPECT_EQ(show_address(arealist[1].addr), "2:5020/9");  // the first address became the identity
}

}  // namespace
}  // namespace tumek
