// The reader end to end in a real terminal: title box, area picker, reading,
// navigation along reply links, rescanning and leaving, with the files the
// program leaves behind checked afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "screen_checks.h"

namespace {

void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void put_text(std::string& s, size_t at, const std::string& text) { s.replace(at, text.size(), text); }

// A stored Fido message: the 190-byte header, the text, a zero byte.
std::string fido_msg(const std::string& from, const std::string& to, const std::string& subject,
                     uint16_t reply_to, uint16_t next_reply, const std::string& text) {
  std::string m(190, '\0');
  put_text(m, 0, from);
  put_text(m, 36, to);
  put_text(m, 72, subject);
  put_text(m, 144, "01 Jan 24  10:00:00");
  put16(m, 166, 100);  // destination node
  put16(m, 168, 1);    // origin node
  put16(m, 172, 250);  // origin net
  put16(m, 174, 250);  // destination net
  put16(m, 184, reply_to);
  put16(m, 186, 0x0100);  // local
  put16(m, 188, next_reply);
  return m + text + std::string(1, '\0');
}

class ReaderE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    for (const char* d : {"net", "linux", "local", "tossed"}) fs::create_directory(dir.file(d));
    dir.write("tumek.cfg",
              "Name \"Test User\"\n"
              "Address 2:250/100\n"
              "TossLog toss.log\n"
              "ReadKey 0x62 back\n"  // "b": the back jump has no default key
              "Fido m Netmail net\n"
              "Fido e LinuxNet linux LINUX.ECHO\n"
              "Fido l Local local\n"
              "Fido e Tossed tossed TOSSED.ECHO\n");
    // A thread of three: 2 answers 1, 3 answers 2.
    dir.write("linux/1.msg", fido_msg("Ann Author", "All", "First topic", 0, 2,
                                      "This is the first message.\r"));
    dir.write("linux/2.msg", fido_msg("Bob Replier", "Ann Author", "Re: First topic", 1, 3,
                                      "\x01MSGID: 2:250/1 12345678\rSecond message replies.\r"));
    dir.write("linux/3.msg", fido_msg("Cy Third", "Bob Replier", "Re: First topic", 2, 0,
                                      "Third message, deepest reply.\r"));
    tossed = toss_real_packet();
  }

  // Tosses a packet written by another FidoNet program into the Tossed area;
  // false when that software is not installed.
  bool toss_real_packet() {
    if (std::system("command -v crashmail >/dev/null 2>&1 && command -v crashwrite >/dev/null 2>&1") != 0)
      return false;
    const std::string d = dir.path();
    for (const char* sub : {"inb", "outb", "tmp", "bad"}) std::filesystem::create_directory(dir.file(sub));
    dir.write("text.txt", "Hello from a real tosser.\nSecond line.\n");
    dir.write("crashmail.prefs",
              "SYSOP \"Test Sysop\"\nLOGFILE \"" + d + "/cm.log\"\nLOGLEVEL 1\n"
              "DUPEFILE \"" + d + "/dupes\" 200\nINBOUND \"" + d + "/inb\"\nOUTBOUND \"" + d + "/outb\"\n"
              "TEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\nPACKETDIR \"" + d + "/outb\"\n"
              "STATSFILE \"" + d + "/stats\"\nAKA 2:250/100.0\nNODE 2:250/1.0 \"\" \"\" AUTOADD\n"
              "NETMAIL \"NETMAIL\" 2:250/100.0 MSG \"" + d + "/net\"\n"
              "AREA \"BAD\" 2:250/100.0 MSG \"" + d + "/bad\"\n"
              "AREA \"TOSSED.ECHO\" 2:250/100.0 MSG \"" + d + "/tossed\"\nEXPORT 2:250/1.0\n");
    const std::string cmd = "cd '" + d + "' && crashwrite DIR inb FROMNAME 'Real Tosser' FROMADDR 2:250/1 "
                            "TONAME All TOADDR 2:250/100 SUBJECT 'Tossed hello' AREA TOSSED.ECHO "
                            "ORIGIN 'Far away' TEXT text.txt PKTFROMADDR 2:250/1 PKTTOADDR 2:250/100 "
                            ">/dev/null 2>&1 && crashmail SETTINGS crashmail.prefs TOSS >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("tossed"))) {
      if (e.path().extension() == ".msg") return true;
    }
    return false;
  }

  e2e::TempDir dir;
  bool tossed = false;
};

TEST_F(ReaderE2E, PickReadNavigateRescanAndLeave) {
  // The shell escape starts $SHELL; a plain sh keeps the user's start-up
  // files (slow on some machines) out of the test.
  e2e::Tmux t("SHELL=/bin/sh " + std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
  ASSERT_TRUE(shows(t, "Press a key to continue"));
  EXPECT_NE(t.screen().find("Tumek/UNX Mail Reader"), std::string::npos);
  EXPECT_NE(t.screen().find("Version 4.00"), std::string::npos);
  t.keys({"Space"});

  // The picker: areas never opened and not scanned show dashes.
  ASSERT_TRUE(shows(t, ">>Pick New Area:"));
  EXPECT_TRUE(shows(t, "EchoID"));
  EXPECT_TRUE(shows(t, "Netmail" + std::string(51, ' ') + " -      -      -"));

  // Typing narrows the search; Enter opens the selected area.
  t.type("li");
  EXPECT_TRUE(shows(t, ">>Pick New Area: LI"));
  t.keys({"Enter"});
  ASSERT_TRUE(shows(t, "First topic"));
  EXPECT_TRUE(shows(t, " Tumek/UNX v4.00 | 1 of 3 |"));
  EXPECT_TRUE(shows(t, "This is the first message."));
  EXPECT_TRUE(shows(t, "Ann Author, 2:250/1"));  // echomail: sender with address

  t.keys({"Enter"});
  EXPECT_TRUE(shows(t, "2 of 3 |"));
  EXPECT_TRUE(shows(t, "Second message replies."));
  t.keys({"Right"});
  EXPECT_TRUE(shows(t, "3 of 3 |"));
  t.keys({"Left"});
  EXPECT_TRUE(shows(t, "2 of 3 |"));

  // Control lines stay hidden until Alt-V.
  EXPECT_EQ(t.screen().find("MSGID: 2:250/1 12345678"), std::string::npos);
  t.keys({"M-v"});
  EXPECT_TRUE(shows(t, "MSGID: 2:250/1 12345678"));
  t.keys({"M-v"});

  // A digit opens the jump dialog with that digit typed.
  t.type("3");
  EXPECT_TRUE(shows(t, "Jump to Message"));
  t.keys({"Enter"});
  EXPECT_TRUE(shows(t, "3 of 3 |"));
  EXPECT_TRUE(shows(t, "     2+"));  // answers message 2

  // Up the thread with Ctrl-Left, home to where the walk began, then back.
  t.keys({"C-Left"});
  EXPECT_TRUE(shows(t, "2 of 3 |"));
  t.keys({"C-Left"});
  EXPECT_TRUE(shows(t, "1 of 3 |"));
  t.keys({"Home"});
  EXPECT_TRUE(shows(t, "3 of 3 |"));
  t.type("b");
  EXPECT_TRUE(shows(t, "1 of 3 |"));
  t.keys({"C-Right"});  // the one reply: no list
  EXPECT_TRUE(shows(t, "2 of 3 |"));

  // "!" runs one system command in a cleared screen; what it printed stays
  // under the answer box until Ok, then the reader's screen comes back.
  t.type("!");
  EXPECT_TRUE(shows(t, "Enter system command to execute:"));
  t.type("echo hello-from-sh; exit 3");
  t.keys({"Enter"});
  EXPECT_TRUE(shows(t, "System command returned 3"));
  const std::string with_output = t.screen();
  EXPECT_EQ(with_output.rfind("hello-from-sh\n", 0), 0u) << with_output;
  EXPECT_EQ(with_output.find("Second message replies."), std::string::npos) << with_output;
  t.keys({"Enter"});
  EXPECT_TRUE(shows(t, "Second message replies."));
  EXPECT_TRUE(shows(t, "2 of 3 |"));
  EXPECT_EQ(t.screen().find("hello-from-sh"), std::string::npos) << t.screen();

  // Alt-O hands the terminal to an interactive command processor.
  t.keys({"M-o"});
  EXPECT_TRUE(shows(t, "Enter the command \"exit\" to return to Tumek/UNX."));
  t.type("exit");
  t.keys({"Enter"});
  // An interactive shell reads its start-up files first: seconds on a
  // busy machine.
  EXPECT_TRUE(shows(t, "Second message replies.", std::chrono::seconds(30)));
  EXPECT_TRUE(shows(t, "2 of 3 |"));

  // Esc leaves the area: the picker shows its counts (last read 2).
  t.keys({"Escape"});
  ASSERT_TRUE(shows(t, ">>Pick New Area:"));
  EXPECT_TRUE(shows(t, "+LinuxNet" + std::string(45, ' ') + "      3      1      2"));

  if (tossed) {
    t.type("t");
    t.keys({"Enter"});
    EXPECT_TRUE(shows(t, "Tossed hello"));
    EXPECT_TRUE(shows(t, "Real Tosser"));
    EXPECT_TRUE(shows(t, "Hello from a real tosser."));
    t.keys({"Escape"});
    ASSERT_TRUE(shows(t, ">>Pick New Area:"));
  }

  // "*" rescans: every area shows numbers.
  t.type("*");
  EXPECT_TRUE(shows(t, "Local" + std::string(48, ' ') + "      0      0      0"));
  EXPECT_EQ(t.screen().find(" -      -      -"), std::string::npos);

  // Escape asks first; Escape in the question keeps the picker.
  t.keys({"Escape"});
  EXPECT_TRUE(shows(t, "Exit Tumek/UNX?"));
  t.keys({"Escape"});
  EXPECT_TRUE(t.alive());
  t.keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);  // nothing written: status 0

  // Last read saved on leaving: current and last read are message 2.
  EXPECT_EQ(dir.read("linux/lastread"), std::string("\x02\x00\x02\x00", 4));
  EXPECT_FALSE(std::filesystem::exists(dir.file("toss.log")));
}

// With StartScan on, the first picker already shows every area's counts; an
// area never read (no last-read file) has read nothing: Last 0, all new.
TEST_F(ReaderE2E, StartScanCountsBeforeTheFirstPicker) {
  dir.write("tumek.cfg", dir.read("tumek.cfg") + "Switch StartScan on\n");
  e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
  ASSERT_TRUE(shows(t, "Press a key to continue"));
  t.keys({"Space"});
  ASSERT_TRUE(shows(t, ">>Pick New Area:"));
  EXPECT_TRUE(shows(t, "+LinuxNet" + std::string(45, ' ') + "      3      3      0"));
  EXPECT_TRUE(shows(t, "Local" + std::string(48, ' ') + "      0      0      0"));
  EXPECT_EQ(t.screen().find(" -      -      -"), std::string::npos) << t.screen();
  t.keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("linux/lastread"))) << "a scan writes nothing";
}

}  // namespace
