// The reader's small utilities end to end: a file made by the uuencode
// program extracted from a message byte for byte, a hostile begin line, and
// the hex dump of a message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "harness.h"
#include "screen_checks.h"

namespace {

// A stored Fido message from 2:250/1 to 2:250/100: the 190-byte header,
// the text (line ends as carriage returns), a zero byte.
std::string stored_message(const std::string& subject, std::string text) {
  std::string m(190, '\0');
  m.replace(0, 9, "Sam Sender");
  m.replace(36, 9, "Test User");
  m.replace(72, subject.size(), subject);
  m.replace(144, 19, "01 Jan 24  10:00:00");
  m[166] = 100;   // destination node
  m[168] = 1;     // origin node
  m[172] = char(250), m[174] = char(250);  // nets
  m[186] = 1;     // local
  for (char& c : text) {
    if (c == '\n') c = '\r';
  }
  return m + text + std::string(1, '\0');
}

class UtilitiesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.file("files"));
    dir.write("tumek.cfg",
              "Name \"Test User\"\n"
              "Address 2:250/100\n"
              "Fido l Files files\n");
  }

  // Starts the reader in the one area, on its first message.
  std::unique_ptr<e2e::Tmux> open_area(const std::string& first_line) {
    auto t = std::make_unique<e2e::Tmux>(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
    EXPECT_TRUE(shows(*t, "Press a key to continue"));
    t->keys({"Space"});
    EXPECT_TRUE(shows(*t, ">>Pick New Area:"));
    t->keys({"Enter"});
    EXPECT_TRUE(shows(*t, first_line));
    return t;
  }

  // Waits until `name` exists with `size` bytes (the program writes it
  // after the key that asked for it).
  bool written(const std::string& name, size_t size) {
    for (int i = 0; i < 300; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(dir.file(name), ec) == size && !ec) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << name << " not written with " << size << " bytes";
    return false;
  }

  void leave(e2e::Tmux& t) {
    t.keys({"Escape"});
    ASSERT_TRUE(shows(t, ">>Pick New Area:"));
    t.keys({"M-x"});
    EXPECT_EQ(t.wait_exit(), 0);
  }

  e2e::TempDir dir;
};

TEST_F(UtilitiesE2E, UudecodeOfAFileMadeByUuencodeAndOfAHostileBeginLine) {
  if (std::system("command -v uuencode >/dev/null 2>&1") != 0) GTEST_SKIP() << "uuencode (sharutils) missing";
  std::string payload;
  for (int i = 0; i < 3000; ++i) payload += static_cast<char>((i * 7 + i / 256) & 0xFF);
  dir.write("payload.src", payload);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && uuencode payload.src payload.bin > payload.uue").c_str()), 0);
  dir.write("files/1.msg", stored_message("A file", "Here is the file:\n\n" + dir.read("payload.uue") +
                                                        "\nRegards, Sam\n"));
  dir.write("files/2.msg", stored_message("Hostile", "begin 4755 ../../etc/-x.sh\n#0V%T\n`\nend\n"));
  dir.write("x.sh.src", "keep");

  auto t = open_area("Here is the file:");
  t->keys({"C-d"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  EXPECT_TRUE(shows(*t, "payload.bin"));
  t->keys({"Enter"});
  ASSERT_TRUE(written("payload.bin", payload.size()));
  EXPECT_EQ(dir.read("payload.bin"), payload);

  // Asked again: the existing file is kept unless the user agrees.
  dir.write("payload.bin", "mine");
  t->keys({"C-d"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "File exists. Overwrite?"));
  t->keys({"Escape"});
  t->keys({"C-d"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  t->keys({"Enter"});
  ASSERT_TRUE(shows(*t, "File exists. Overwrite?"));
  t->keys({"Enter"});  // Yes
  ASSERT_TRUE(written("payload.bin", payload.size()));
  EXPECT_EQ(dir.read("payload.bin"), payload);

  // The hostile line proposes a plain name in the current directory, and
  // the file is neither set-uid nor executable by others.
  t->keys({"Right"});
  ASSERT_TRUE(shows(*t, "Hostile"));
  t->keys({"C-d"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  EXPECT_TRUE(shows(*t, " x.sh" + std::string(40, ' ')));
  t->keys({"Enter"});
  ASSERT_TRUE(written("x.sh", 3));
  EXPECT_EQ(dir.read("x.sh"), "Cat");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("x.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07001, 0u) << std::oct << st.st_mode;
  EXPECT_FALSE(std::filesystem::exists(dir.file("-x.sh")));

  leave(*t);
}

TEST_F(UtilitiesE2E, HexDumpOfTheMessageText) {
  dir.write("files/1.msg", stored_message("Dump me", "Hello, world!\n\xE9t\xE9.\n"));
  auto t = open_area("Hello, world!");
  t->keys({"M-b"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  t->type("dump.txt");
  t->keys({"Enter"});
  const std::string want =
      "000000  48656C6C 6F2C2077 6F726C64 210AE974  Hello, world!..t\n"
      "000010  E92E0A                               ...\n";
  ASSERT_TRUE(written("dump.txt", want.size()));
  EXPECT_EQ(dir.read("dump.txt"), want);

  // A name that cannot be opened is reported.
  t->keys({"M-b"});
  ASSERT_TRUE(shows(*t, "Enter filename"));
  t->type("no/such/dir/dump.txt");
  t->keys({"Enter"});
  EXPECT_TRUE(shows(*t, "WARNING: Could not write to file"));
  t->keys({"Enter"});
  leave(*t);
}

}  // namespace
