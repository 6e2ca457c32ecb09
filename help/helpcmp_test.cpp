/*
 * Runs the help compiler on sources written to a scratch directory, compares both output streams
 * with the exact text expected, and reads the compiled file back as bytes. Expected offsets are
 * worked out from the file layout: 5 header bytes, 4 bytes per indexed topic, then the source. The
 * first tests cover what a good run writes, with long lines and too many topics among them. The
 * later ones cover runs that end early, and check what becomes of the target and the source.
 */
#include "help/helpcmp.h"

#include <gtest/gtest.h>

#include <cstring>

#include "help/help_test_support.h"

namespace tumek {
namespace {

using help_test::run_helpcmp;
using help_test::Scratch;
using help_test::u32_at;

constexpr const char kBanner[] = "Tumek help file compiler\n";
// The whole output of a successful run; a run that stops earlier is compared with the banner and
// the part it reached.
constexpr const char kCompiled[] =
    "Tumek help file compiler\n"
    "\nHELPCMP: Compiling, pass one (reading)... done.\n"
    "HELPCMP: Compiling, pass two (writing)... done.\n";

TEST(HelpCompiler, UsageWithFewerThanTwoNames) {
  // The mode argument counts too, so these lists are two short and one short of the three
  // arguments needed.
  for (std::vector<std::string> args : {std::vector<std::string>{"-hc"}, {"-hc", "only.src"}}) {
    auto r = run_helpcmp(args);
    EXPECT_EQ(r.out, std::string(kBanner) + "\nUsage: tumek -hc <helpfile_source> <helpfile_destination>\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(HelpCompiler, IndexPointsAtEachBeginAndSourceFollowsUnchanged) {
  Scratch dir;
  // Has text before the first topic and both LF and CR LF line ends, so a copy that skipped text
  // or converted line ends would differ.
  const std::string source =
      "outside any topic\n"
      "*Begin reader\nline\n*Page\nmore\n*End\n"
      "*Begin editor\r\n*High keys\r\n\r\n*End\r\n"
      "*Begin list\nlast\n*End\n";
  auto r = run_helpcmp({"-hc", dir.write("h.src", source), dir.path("h.hlp")});
  EXPECT_EQ(r.out, kCompiled);
  EXPECT_EQ(r.err, "");

  const std::string compiled = dir.read("h.hlp");
  ASSERT_EQ(compiled.size(), 5 + 12 + source.size());
  // The length is given because the literal contains NUL bytes. The count 3 is stored low byte
  // first.
  EXPECT_EQ(compiled.substr(0, 5), std::string("cz\0\3\0", 5));
  EXPECT_EQ(compiled.substr(17), source);
  for (int topic = 0; topic < 3; ++topic) {
    uint32_t offset = u32_at(compiled, 5 + 4 * topic);
    ASSERT_LT(offset, compiled.size());
    EXPECT_EQ(compiled.compare(offset, 6, "*Begin"), 0) << "topic " << topic;
  }
  // The first topic follows the 17 bytes of header and index and the 18 bytes of the outside line,
  // at offset 35.
  EXPECT_EQ(u32_at(compiled, 5), 17u + std::strlen("outside any topic\n"));
}

// Long lines are read in pieces of 253 bytes; NUL bytes and a missing last
// line end must still come through byte for byte.
TEST(HelpCompiler, CopiesLongLinesAndOddBytesExactly) {
  Scratch dir;
  // Read as pieces of 253, 253 and 95 bytes, the last with the line feed; the position must add up
  // over all three.
  std::string source = std::string(600, 'x') + "\n*Begin\n";
  source += std::string("nul\0inside\n", 11);
  // The 253 letters fill one piece exactly, so the next piece starts with the marker in mid-line
  // and counts as the second topic.
  source += std::string(253, 'y') + "*Begin split piece\n";  // a piece that begins with the marker
  source += "*End";
  auto r = run_helpcmp({"-hc", dir.write("h.src", source), dir.path("h.hlp")});
  EXPECT_EQ(r.out, kCompiled);
  const std::string compiled = dir.read("h.hlp");
  ASSERT_EQ(compiled.size(), 5 + 8 + source.size());
  EXPECT_EQ(compiled[3], 2);
  EXPECT_EQ(compiled.substr(13), source);
  // Two topics make an 8-byte index, so the source starts at 13; the first marker comes after 600
  // letters and a line feed, at 614.
  EXPECT_EQ(u32_at(compiled, 5), 13u + 601);
  EXPECT_EQ(compiled.compare(u32_at(compiled, 9), 6, "*Begin"), 0);
}

// The topic count is 16 bits: topics past 65535 are copied but not indexed,
// never a count that wrapped round to a small number.
TEST(HelpCompiler, IndexesAtMost65535Topics) {
  Scratch dir;
  std::string source;
  // Two topics more than the index can hold; a count cut to 16 bits would come out as 1.
  for (int i = 0; i < 65537; ++i) source += "*Begin\n";
  auto r = run_helpcmp({"-hc", dir.write("h.src", source), dir.path("h.hlp")});
  EXPECT_EQ(r.out, kCompiled);
  const std::string compiled = dir.read("h.hlp");
  const size_t body = 5 + 4 * 65535;
  ASSERT_EQ(compiled.size(), body + source.size());
  EXPECT_EQ(compiled.substr(3, 2), "\xff\xff");
  // The last index entry. Each topic is 7 bytes long, so it lies at 262145 + 458738 = 720883.
  EXPECT_EQ(u32_at(compiled, 5 + 4 * 65534), body + 7 * 65534);
  EXPECT_EQ(compiled.substr(body), source);
}

// "*End" alone does not make a topic. The target is opened before the topics are counted, so it
// exists but stays empty, and pass two is never announced.
TEST(HelpCompiler, SourceWithoutTopicsLeavesEmptyTarget) {
  Scratch dir;
  auto r = run_helpcmp({"-hc", dir.write("h.src", "just text\n*End\n"), dir.path("h.hlp")});
  EXPECT_EQ(r.out, std::string(kBanner) + "\nHELPCMP: Compiling, pass one (reading)... done.\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path("h.hlp")));
  EXPECT_EQ(dir.read("h.hlp"), "");
}

TEST(HelpCompiler, ReportsFilesThatCannotBeOpened) {
  Scratch dir;
  auto missing = run_helpcmp({"-hc", dir.path("none.src"), dir.path("h.hlp")});
  EXPECT_EQ(missing.out, kBanner);
  EXPECT_EQ(missing.err, "HELPCMP: Error opening help source file, '" + dir.path("none.src") +
                             "' : No such file or directory\n");
  // Holds only while the source is opened before the target is created.
  EXPECT_FALSE(std::filesystem::exists(dir.path("h.hlp")));

  const std::string source = dir.write("h.src", "*Begin\n*End\n");
  auto no_target = run_helpcmp({"-hc", source, dir.path("no/such/dir.hlp")});
  EXPECT_EQ(no_target.out, kBanner);
  EXPECT_EQ(no_target.err, "HELPCMP: Error opening help target file, '" + dir.path("no/such/dir.hlp") +
                               "' : No such file or directory\n");

  // Compiling a file onto itself would truncate the source before reading it.
  auto onto_itself = run_helpcmp({"-hc", source, source});
  EXPECT_EQ(onto_itself.err, "HELPCMP: Error opening help target file, '" + source + "' : Invalid argument\n");
  // Reading the source back shows that the run was refused before the target was opened for
  // writing.
  EXPECT_EQ(dir.read("h.src"), "*Begin\n*End\n");
}

TEST(HelpCompiler, ReportsReadAndWriteFailures) {
  Scratch dir;
  // On Linux a directory can be opened with fopen for reading and fails at the first read, so the
  // error belongs to pass one and not to the opening.
  std::filesystem::create_directory(dir.path("adir"));
  auto unreadable = run_helpcmp({"-hc", dir.path("adir"), dir.path("h.hlp")});
  EXPECT_EQ(unreadable.out, std::string(kBanner) + "\nHELPCMP: Compiling, pass one (reading)... error!\n");
  EXPECT_EQ(unreadable.err, "HELPCMP: Error reading help source file, '" + dir.path("adir") + "' : Is a directory\n");

  // Linux's /dev/full can be opened but fails each write with "No space left on device". These few
  // bytes fit in the stream's buffer, so the error surfaces only once the buffer is flushed.
  // Systems without the device skip this part.
  if (std::filesystem::exists("/dev/full")) {
    auto full = run_helpcmp({"-hc", dir.write("h.src", "*Begin\n*End\n"), "/dev/full"});
    EXPECT_EQ(full.out, std::string(kBanner) +
                            "\nHELPCMP: Compiling, pass one (reading)... done.\n"
                            "HELPCMP: Compiling, pass two (writing)... error!\n");
    EXPECT_EQ(full.err, "HELPCMP: Error writing help target file, '/dev/full' : No space left on device\n");
  }
}

}  // namespace
}  // namespace tumek
