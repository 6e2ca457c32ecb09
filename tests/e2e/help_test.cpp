// The help modes of the real binary on the program's own help source.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

const std::string kSource = std::string(TUMEK_SOURCE_DIR) + "/examples/tumek.hlp.src";

// What the decoder must print: the rows inside the topics, without marker
// lines and empty lines.
std::string expected_text(const std::string& source) {
  std::istringstream in(source);
  std::string line, text;
  bool inside = false;
  // Blank rows and page marks vanish: "*Begin 0", "A", "", "*Page", "B", "*End" gives "A\nB\n".
  while (std::getline(in, line)) {
    if (line.starts_with("*Begin")) inside = true;
    else if (line.starts_with("*End")) inside = false;
    else if (inside && !line.empty() && !line.starts_with("*Page")) text += line + "\n";
  }
  return text;
}

// Reads four bytes, lowest first, by shifting in the highest one first: 15 00 00 00 gives 0x15, or
// 21. The caller must make sure that at + 4 bytes exist.
uint32_t u32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(HelpModes, CompileAndDecodeTheProgramsHelpSource) {
  e2e::TempDir dir;
  const std::string source = e2e::slurp(kSource);
  // slurp returns an empty string for a missing file, so a wrong source path stops the test here.
  ASSERT_FALSE(source.empty());

  // Relative names: an argument that begins with "/" is taken for an option.
  dir.write("tumek.hlp.src", source);
  auto compiled_run = e2e::run({TUMEK_BINARY, "-hc", "tumek.hlp.src", "tumek.hlp"}, dir.path());
  EXPECT_EQ(compiled_run.status, 0);
  EXPECT_EQ(compiled_run.output,
            "Tumek help file compiler\n"
            "\nHELPCMP: Compiling, pass one (reading)... done.\n"
            "HELPCMP: Compiling, pass two (writing)... done.\n");

  const std::string compiled = dir.read("tumek.hlp");
  const char* topics[] = {"*Begin 0 - reader", "*Begin 1 - editor", "*Begin 2 - message list",
                          "*Begin 3 - area list"};
  // The layout is a 5-byte header, a 4-byte offset for each topic, then the source unchanged. Four
  // topics put 5 + 16 = 21 bytes before the source. This is an ASSERT because the reads below rely
  // on the size.
  ASSERT_EQ(compiled.size(), 5 + 4 * std::size(topics) + source.size());
  // The explicit length is needed because the literal holds zero bytes; without it the string
  // would end after "cz".
  EXPECT_EQ(compiled.substr(0, 5), std::string("cz\0\4\0", 5));
  EXPECT_EQ(compiled.substr(5 + 4 * std::size(topics)), source);
  // The offsets count from the start of the compiled file, not of the source within it.
  for (size_t t = 0; t < std::size(topics); ++t)
    EXPECT_TRUE(compiled.substr(u32_at(compiled, 5 + 4 * t)).starts_with(topics[t]));

  auto decoded = e2e::run({TUMEK_BINARY, "-hi", "tumek.hlp"}, dir.path());
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.output, "Tumek help file decompiler\n" + expected_text(source));
}

TEST(HelpModes, UsageAndErrorsEndWithStatusZero) {
  e2e::TempDir dir;
  // One file name where two are needed brings up the usage text.
  auto usage = e2e::run({TUMEK_BINARY, "-hc", "only.src"}, dir.path());
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.output, "Tumek help file compiler\n\nUsage: tumek -hc <helpfile_source> <helpfile_destination>\n");

  auto missing = e2e::run({TUMEK_BINARY, "-HI", "none.hlp"}, dir.path());
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.output,
            "Tumek help file decompiler\n"
            "HELPINFO: Error opening help source file, 'none.hlp' : No such file or directory\n");
}

// Alt-H in the reader opens topic 0 of the configured help file; PgDn turns
// to its next page; Escape closes it and the message is back.
TEST(HelpModes, ReaderShowsItsHelpTopic) {
  e2e::TempDir dir;
  dir.write("tumek.hlp.src", e2e::slurp(kSource));
  ASSERT_EQ(e2e::run({TUMEK_BINARY, "-hc", "tumek.hlp.src", "tumek.hlp"}, dir.path()).status, 0);
  // The folder of the one area in the configuration; it stays empty, hence the "0 of 0" at the
  // end.
  std::filesystem::create_directory(dir.file("local"));
  dir.write("tumek.cfg",
            "Name \"Test User\"\nAddress 2:250/100\nHelpFile tumek.hlp\nFido l Local local\n");

  // Declared after dir, so it is destroyed first: the tmux server is killed before the folder is
  // removed.
  e2e::Tmux t(std::string(TUMEK_BINARY) + " -ctumek.cfg", dir.path());
  // Each key waits for the screen it belongs to. These are ASSERTs because later keys would
  // otherwise land on the wrong screen.
  ASSERT_TRUE(t.wait_for("Press a key to continue")) << t.screen();
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for(">>Pick New Area:")) << t.screen();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Local")) << t.screen();
  t.keys({"M-h"});
  ASSERT_TRUE(t.wait_for(" Help ")) << t.screen();
  EXPECT_TRUE(t.wait_for("Reading messages")) << t.screen();
  t.keys({"PgDn"});
  EXPECT_TRUE(t.wait_for("Reply links and searching")) << t.screen();
  t.keys({"Escape"});
  bool closed = false;
  // wait_for can only wait for text to appear, so its disappearance is polled here: up to 50
  // looks, 100 ms apart, about five seconds.
  for (int i = 0; i < 50 && !closed; ++i) {
    closed = t.screen().find(" Help ") == std::string::npos;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed) << t.screen();
  // An empty capture would also lack " Help ", so this checks that the reader itself is back on
  // screen.
  EXPECT_TRUE(t.wait_for("0 of 0 |")) << t.screen();
}

}  // namespace
