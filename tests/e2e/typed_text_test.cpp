// Text the user typed survives every way out of the editor: a write given up
// after an error, a file-size limit, SIGTERM and SIGHUP keep it in a
// recovery file of the user's own (mode 0600) and say where; a paste is text,
// never keys that command; an external editor that gives up stores nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "screen_checks.h"

namespace {

namespace fs = std::filesystem;
using e2e::gone;
using e2e::shows;

// A stored Fido message with a subject and a line of text.
std::string fido_msg(const std::string& subject, const std::string& text) {
  std::string m(190, '\0');
  m.replace(0, 6, "Sender");
  m.replace(36, 3, "All");
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  m[187] = 0x01;  // local
  return m + text + "\r" + std::string(1, '\0');
}

class TypedTextE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.file("local"));
    dir.write("local/1.msg", fido_msg("First", "The first message."));
    config = "Name \"Test User\"\nAddress 2:250/100\nSwapPath " + dir.file("swap") + "\nFido l Local local\n";
  }

  // Starts the program (after `limit`, a shell command that sets a limit)
  // and opens the area.
  std::unique_ptr<e2e::Tmux> start(const std::string& limit = "") {
    dir.write("tumek.cfg", config);
    std::string command = std::string(TUMEK_BINARY) + " -ctumek.cfg";
    if (!limit.empty()) command = "sh -c '" + limit + "; exec " + command + "'";
    auto t = std::make_unique<e2e::Tmux>(command, dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, "1 of 1 |"));
    return t;
  }

  // A new message through the header form, up to the built-in editor.
  void new_message(e2e::Tmux& t) {
    t.keys({"M-e"});
    ASSERT_TRUE(shows(t, " To   :"));
    t.type("Someone");
    t.keys({"Enter"});
    t.type("Draft");
    t.keys({"Enter"});
    ASSERT_TRUE(shows(t, "Message Attributes"));
    t.keys({"Enter"});
    ASSERT_TRUE(shows(t, "  Y: 0"));
  }

  // The one recovery file, checked for mode 0600; its bytes.
  std::string recovered() {
    const std::string path = dir.file("swap/tumek-recovered-1.txt");
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::exists(dir.file("swap/tumek-recovered-2.txt")));
    return e2e::slurp(path);
  }

  // The messages stored in the area.
  std::vector<std::string> stored() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("local")))
      if (e.path().extension() == ".msg") names.push_back(e.path().filename().string());
    return names;
  }

  e2e::TempDir dir;
  std::string config;
};

TEST_F(TypedTextE2E, TermAndHangUpKeepTheTextAndTheNextStartSaysSo) {
  for (int sig : {SIGTERM, SIGHUP}) {
    fs::remove_all(dir.file("swap"));
    auto t = start();
    new_message(*t);
    t->type("precious words");
    t->keys({"Enter"});
    t->type("half a line");
    ASSERT_TRUE(shows(*t, "half a line"));
    ASSERT_EQ(::kill(t->pid(), sig), 0);
    EXPECT_EQ(t->wait_exit(), 128 + sig);
    EXPECT_EQ(recovered(), "precious words\nhalf a line\n") << sig;
    ASSERT_TRUE(shows(*t, "The message being written was saved in"));
    std::string screen = t->screen();
    std::erase(screen, '\n');  // the path may wrap
    EXPECT_NE(screen.find("saved in " + dir.file("swap/tumek-recovered-1.txt")), std::string::npos) << screen;
    EXPECT_EQ(stored(), std::vector<std::string>{"1.msg"});
  }
  dir.write("tumek.cfg", config);
  e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
  ASSERT_TRUE(shows(t, "Press a key to continue"));
  t.keys({"Space"});
  EXPECT_TRUE(shows(t, "A recovery file exists:"));
}

// The area's folder goes while the message is written: the write fails, and
// Cancel keeps the text.
TEST_F(TypedTextE2E, WriteErrorThenCancelKeepsTheText) {
  auto t = start();
  new_message(*t);
  t->type("words that must not be lost");
  fs::remove_all(dir.file("local"));
  t->keys({"M-s"});
  ASSERT_TRUE(shows(*t, "Could not write message"));
  t->keys({"Right", "Enter"});  // Cancel
  EXPECT_TRUE(shows(*t, "The message was kept in"));
  EXPECT_EQ(recovered(), "words that must not be lost\n");
}

// Past the file-size limit the write fails like any other (no SIGXFSZ
// death, no empty message), and Cancel keeps the text.
TEST_F(TypedTextE2E, FileSizeLimitIsAWriteError) {
  // 512 bytes (sh counts blocks of 512): the stored message is longer, the
  // text alone shorter.
  auto t = start("ulimit -f 1");
  new_message(*t);
  std::string typed;
  for (int i = 0; i < 6; ++i) {
    const std::string line = "Line " + std::to_string(i) + std::string(60, 'x');
    t->type(line);
    t->keys({"Enter"});
    typed += line + "\n";
  }
  t->keys({"M-s"});
  ASSERT_TRUE(shows(*t, "Could not write message"));
  t->keys({"Right", "Enter"});  // Cancel
  EXPECT_TRUE(shows(*t, "The message was kept in"));
  EXPECT_EQ(recovered(), typed + "\n");  // the editor's last, empty line
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_EQ(stored(), std::vector<std::string>{"1.msg"});
}

// A paste holding Escape before a line end, control bytes and a sequence is
// text: nothing of it is a command, and its line ends are line breaks.
TEST_F(TypedTextE2E, PasteIsText) {
  auto t = start();
  new_message(*t);
  t->paste("one\x1b\rtwo\x01\x03\x1b[A\r\nthree\x1b\n");
  t->type("end");
  ASSERT_TRUE(shows(*t, "three"));
  EXPECT_FALSE(t->screen().find("Cancel?") != std::string::npos);
  t->keys({"M-s"});
  ASSERT_TRUE(gone(*t, "  Y: 0"));
  const std::string msg = dir.read("local/2.msg");
  EXPECT_NE(msg.find("one\rtwo[A\rthree\rend"), std::string::npos) << ::testing::PrintToString(msg);
}

TEST_F(TypedTextE2E, ExternalEditorThatFailsStoresNothing) {
  dir.write("ed.sh", "#!/bin/sh\nprintf 'Edited but given up.\\n' >> \"$1\"\nexit 1\n");
  fs::permissions(dir.file("ed.sh"), fs::perms::owner_all);
  config += "Editor " + dir.file("ed.sh") + "\n";
  auto t = start();
  t->keys({"M-e"});
  ASSERT_TRUE(shows(*t, " To   :"));
  t->type("Someone");
  t->keys({"Enter", "Enter"});
  ASSERT_TRUE(shows(*t, "Message Attributes"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "Editor failed (status 1). Save the message anyway?"));
  t->keys({"Enter"});  // No
  ASSERT_TRUE(gone(*t, "Editor failed"));
  EXPECT_TRUE(shows(*t, "1 of 1 |"));
  EXPECT_EQ(stored(), std::vector<std::string>{"1.msg"});
}

}  // namespace
