// Names and subjects in other scripts end to end in a UTF-8 terminal: the
// message list keeps its columns with Cyrillic and CJK names, and the header
// form refuses a character the message's set cannot hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }

std::string field(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// A stored Fido message from 2:250/1 to 2:250/100: header fields as bytes.
std::string fido_message(const std::string& from, const std::string& to, const std::string& subject,
                         const std::string& text) {
  std::string m = field(from, 36) + field(to, 36) + field(subject, 72) + field("01 Jan 26  02:34:56", 20);
  m += le16(0) + le16(100) + le16(1) + le16(0) + le16(250) + le16(250);
  m += std::string(8, '\0') + le16(0) + le16(0) + le16(0);
  return m + text + std::string(1, '\0');
}

class CharsetFormE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.file("local"));
    fs::create_directory(dir.file("wide"));
    dir.write("tumek.cfg",
              "Name \"Test User\"\nAddress 2:250/100\nOrigin Form test\n"
              "Fido l Local local -CCP866\n"
              "Fido l Wide wide -CUTF-8\n");
  }

  std::unique_ptr<e2e::Tmux> start(const std::string& area) {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->type(area);
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
    return t;
  }
  int quit(e2e::Tmux& t) {
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    return t.wait_exit();
  }

  e2e::TempDir dir;
};

TEST_F(CharsetFormE2E, TheListKeepsItsColumnsWithCyrillicAndCjkNames) {
  dir.write("wide/1.msg", fido_message("\u5c71\u7530\u592a\u90ce\u5c71\u7530\u592a\u90ce\u5c71\u7530", "All",
                                       "\u6f22\u5b57\u306e\u30c6\u30b9\u30c8", "One\r"));
  dir.write("wide/2.msg", fido_message("\u041f\u0451\u0442\u0440 \u0418\u0432\u0430\u043d\u043e\u0432",
                                       "\u0412\u0441\u0435\u043c", "\u041f\u0440\u0438\u0432\u0435\u0442", "Two\r"));
  dir.write("wide/3.msg", fido_message("Ann Example", "All", "Plain", "Three\r"));
  auto t = start("Wide");
  t->keys({"M-l"});
  ASSERT_TRUE(shows(*t, "Subject"));
  // Each name takes 15 columns and a blank: a wide name is cut between its
  // characters (7 of them fill 14 columns), and the next column starts
  // where it does below a Russian name and a plain one.
  EXPECT_TRUE(shows(*t, "    1  \u5c71\u7530\u592a\u90ce\u5c71\u7530\u592a  All             "
                        "\u6f22\u5b57\u306e\u30c6\u30b9\u30c8"));
  EXPECT_TRUE(shows(*t, "    2  \u041f\u0451\u0442\u0440 \u0418\u0432\u0430\u043d\u043e\u0432     "
                        "\u0412\u0441\u0435\u043c            \u041f\u0440\u0438\u0432\u0435\u0442"));
  EXPECT_TRUE(shows(*t, "    3  Ann Example     All             Plain"));
  t->keys({"Escape"});
  EXPECT_TRUE(gone(*t, "Subject"));
  EXPECT_EQ(quit(*t), 0);
}

TEST_F(CharsetFormE2E, TheHeaderFormRefusesACharacterTheSetLacks) {
  auto t = start("Local");
  t->keys({"M-e"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->type("\u041f\u0451\u0442\u0440");
  t->type("\u00e9");  // CP866 has no e-acute
  EXPECT_TRUE(shows(*t, "Cannot store \"\u00e9\" in CP866"));
  t->type(" \u0418\u0432\u0430\u043d\u043e\u0432");
  EXPECT_TRUE(gone(*t, "Cannot store"));
  t->keys({"Enter"});
  t->type("\u0422\u0435\u0441\u0442");
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "  Y: 0"));
  t->type("\u0422\u0435\u043a\u0441\u0442");
  t->keys({"Enter", "M-s"});
  EXPECT_TRUE(gone(*t, "  Y: 0"));
  quit(*t);

  // Stored in the area's set, not in UTF-8 as a fallback.
  std::string stored;
  for (const auto& e : fs::directory_iterator(dir.file("local")))
    if (e.path().extension() == ".msg") stored = e2e::slurp(e.path().string());
  ASSERT_GT(stored.size(), 190u);
  EXPECT_EQ(stored.substr(36, 12), "\x8F\xF1\xE2\xE0 \x88\xA2\xA0\xAD\xAE\xA2" + std::string(1, '\0'));
  EXPECT_EQ(stored.substr(72, 5), "\x92\xA5\xE1\xE2" + std::string(1, '\0'));
  EXPECT_TRUE(has(stored, "\x01" "CHRS: CP866 2\r")) << stored;
  EXPECT_TRUE(has(stored, "\x92\xA5\xAA\xE1\xE2\r")) << stored;
}

}  // namespace
