// Spelling in the built-in editor, in a real terminal: a misspelled word
// found and replaced by a suggestion in the stored message, a word added to
// the user's own list and known in the next run, and a dictionary the
// system lacks leaving the editor as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;
using e2e::gone;
using e2e::shows;

class SpellE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/share/hunspell/en_US.aff"))
      GTEST_SKIP() << "hunspell-en-us is not installed (make deps)";
    fs::create_directory(dir.file("local"));
  }

  std::unique_ptr<e2e::Tmux> start(const std::string& extra_config = "") {
    dir.write("tumek.cfg", "Name \"Test User\"\nAddress 2:250/100\nRight 40\n" + extra_config +
                               "Fido l Local local\n");
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->type("Local");
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, " Tumek/UNX v4.00 |"));
    return t;
  }

  // A new message with `text` typed (one line), the cursor put back on the
  // first line.
  void write(e2e::Tmux& t, const std::string& text) {
    t.keys({"M-e"});
    EXPECT_TRUE(shows(t, " To   :"));
    t.type("Someone");
    t.keys({"Enter"});
    t.type("Spelling");
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "Message Attributes"));
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "  Y: 0"));
    t.type(text);
    t.keys({"Enter", "C-Home"});
  }

  // Saves, leaves the area and the program.
  void save_and_quit(e2e::Tmux& t) {
    t.keys({"M-s"});
    EXPECT_TRUE(gone(t, "  Y: 0"));
    t.keys({"Escape"});
    EXPECT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    t.wait_exit();
  }

  // The text of the one message stored in the local area.
  std::string stored_text() {
    for (const auto& e : fs::directory_iterator(dir.file("local"))) {
      const std::string b = e2e::slurp(e.path().string());
      if (e.path().extension() == ".msg" && b.size() > 190) return b.substr(190);
    }
    return {};
  }

  e2e::TempDir dir;
};

// "begining" becomes "beginning", one letter longer, and the first line no
// longer fits the margin of 40: its last word goes to the next line as
// typing would have moved it. Addresses and quotes are not asked about.
TEST_F(SpellE2E, ChosenSuggestionIsStoredAndTheLineWrapped) {
  auto t = start("Speller en_US\n");
  write(*t, "From the begining we all knew it; write me at 2:250/1 or someone@exmaple.org");
  EXPECT_TRUE(shows(*t, "\nme at 2:250/1 or someone@exmaple.org"));
  t->keys({"M-l"});
  ASSERT_TRUE(shows(*t, "Add to my dictionary"));
  EXPECT_TRUE(shows(*t, " beginning "));
  t->keys({"Enter"});  // the first suggestion
  ASSERT_TRUE(shows(*t, "No more unknown words."));
  EXPECT_TRUE(shows(*t, "From the beginning we all knew it;\nwrite me at 2:250/1 or\nsomeone@exmaple.org"));
  t->keys({"Enter"});
  EXPECT_TRUE(gone(*t, "No more unknown words."));
  save_and_quit(*t);
  const std::string text = stored_text();
  EXPECT_NE(text.find("From the beginning we all knew it; write me at 2:250/1 or someone@exmaple.org\r"),
            std::string::npos)
      << text;
}

TEST_F(SpellE2E, AddedWordIsKnownInTheNextRun) {
  {
    auto t = start("Speller en_US\n");
    write(*t, "Frobnozzle works.");
    t->keys({"M-l"});
    ASSERT_TRUE(shows(*t, "Add to my dictionary"));
    t->keys({"End", "Enter"});
    ASSERT_TRUE(shows(*t, "No more unknown words."));
    t->keys({"Enter"});
    save_and_quit(*t);
  }
  EXPECT_EQ(dir.read("tumek.words"), "Frobnozzle\n");
  auto t = start("Speller en_US\n");
  write(*t, "Frobnozzle again.");
  t->keys({"M-l"});
  EXPECT_TRUE(shows(*t, "No more unknown words."));
  t->keys({"Enter"});
  save_and_quit(*t);
}

TEST_F(SpellE2E, MissingDictionaryTurnsSpellingOffAndNothingElse) {
  auto t = start("Speller xx_XX\n");
  write(*t, "Teh text stays.");
  t->keys({"M-l"});
  ASSERT_TRUE(shows(*t, "spelling is off"));
  t->keys({"Enter"});
  EXPECT_TRUE(gone(*t, "spelling is off"));
  save_and_quit(*t);
  EXPECT_NE(stored_text().find("Teh text stays.\r"), std::string::npos);
}

}  // namespace
