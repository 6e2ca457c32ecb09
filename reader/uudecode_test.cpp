// The uudecoder: begin lines, names and modes from a message, data lines,
// and writing the file without replacing anything unasked.
#include "reader/uudecode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/normalc.h"
#include "msgbase/test_support.h"

namespace tumek {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A text list as reading makes it: `soft` lines continue on the next one.
struct Text {
  explicit Text(std::initializer_list<std::string> lines) {
    TextLine* last = nullptr;
    for (const std::string& l : lines) {
      // The third member points back at the line before, null for the first one; the next
      // statement links forward through `last->next`, or sets `first` when there is no line yet.
      auto* line = new TextLine{l, 0, last, nullptr};
      (last ? last->next : first) = line;
      last = line;
    }
  }
  ~Text() { clearbuffer(first); }
  TextLine* first = nullptr;
};

TEST(Uudecode, BeginLines) {
  struct {
    std::string line;
    bool ok;
    unsigned mode;
    std::string name;
  } cases[] = {
      {"begin 644 file.txt", true, 0644, "file.txt"},
      {"begin\t755   a long name.tar.gz  \r", true, 0755, "a long name.tar.gz"},
      {"begin 600", true, 0600, ""},
      {"begin 4755 /usr/bin/x", true, 04755, "/usr/bin/x"},
      {"begin-base64 644 x", false, 0, ""},
      {"beginning 644 x", false, 0, ""},
      {"begin 648 x", false, 0, ""},
      {"begin x 644", false, 0, ""},
      {" begin 644 x", false, 0, ""},
  };
  for (const auto& c : cases) {
    const auto b = parse_uu_begin(c.line);
    ASSERT_EQ(b.has_value(), c.ok) << c.line;
    // A rejected line has no mode or name to compare. An accepted one keeps its mode unreduced,
    // 04755 included, since only uu_file_mode drops bits.
    if (!b) continue;
    EXPECT_EQ(b->mode, c.mode) << c.line;
    EXPECT_EQ(b->name, c.name) << c.line;
  }
}

TEST(Uudecode, NamesFromAMessageStayInTheCurrentDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.zip", "report.zip"},
      {"/etc/passwd", "passwd"},
      {"../../.bashrc", ".bashrc"},
      {"C:\\DOS\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"..", ""},
      {"sub/..", ""},
      {"-rf", "rf"},
      {"--.", ""},
      {"dir/", ""},
      {"bad\x1b[2Jname", "bad[2Jname"},
      {std::string(100, 'a'), std::string(kUuNameMax, 'a')},
  };
  // The path is cut and the dashes are dropped before the check for unusable names: "sub/.." and
  // "--." both come out empty. Of an escape sequence only the control byte goes, so "[2J" stays as
  // plain text.
  for (const auto& [from, want] : cases) EXPECT_EQ(uu_default_name(from), want) << from;
}

TEST(Uudecode, ModesNeverSetUidOrExecutableByOthers) {
  EXPECT_EQ(uu_file_mode(0644), 0644u);
  EXPECT_EQ(uu_file_mode(0755), 0754u);
  EXPECT_EQ(uu_file_mode(04755), 0754u);
  EXPECT_EQ(uu_file_mode(06777), 0774u);
  EXPECT_EQ(uu_file_mode(01777), 0774u);
}

TEST(Uudecode, DataLines) {
  bool ends = false;
  // "#" is 35 - 32 = 3 bytes. "0V%T" gives 16, 54, 5, 52, so the bytes are 64|3 = 67, 96|1 = 97
  // and 64|52 = 116: "Cat".
  EXPECT_EQ(uu_decode_line("#0V%T", ends), "Cat");
  EXPECT_FALSE(ends);
  // "$" announces 4 bytes, so of the second group only "s" is kept: "<P" gives 28 and 48, and
  // 112|3 = 115. A "`" is (96 - 32) & 63 = 0, the same value as a blank.
  EXPECT_EQ(uu_decode_line("$0V%T<P``", ends), "Cats");
  EXPECT_EQ(uu_decode_line("$0V%T<P  ", ends), "Cats");  // blanks of older encoders
  // A short line: the missing characters count as zero.
  EXPECT_EQ(uu_decode_line("$0V%T", ends), std::string("Cat\0", 4));
  for (const char* end : {"`", " ", ""}) {
    EXPECT_EQ(uu_decode_line(end, ends), "");
    EXPECT_TRUE(ends) << '"' << end << '"';
  }
}

TEST(Uudecode, FindsTheFileInTheTextAndStopsAtItsEnd) {
  Text text({"Here it comes:\n", "begin 644 cat.txt\n", "$0V%T<P``\n", "`\n", "end\n", "#0V%T\n"});
  const auto f = find_uu_file(text.first);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->begin.name, "cat.txt");
  EXPECT_EQ(f->data, "Cats");

  // A data line cut in two by reflow is joined again; "end" ends the data.
  Text cut({"begin 644 x\n", "$0V%", "T<P``\n", "end\n", "#0V%T\n"});
  // No empty data line comes before "end" here, so "end" itself must stop the data; taken as data,
  // its "e" would announce (101 - 32) & 63 = 5 bytes.
  EXPECT_EQ(find_uu_file(cut.first)->data, "Cats");

  // Read under ROT13: decoded as stored.
  Text rotated({"ortva 644 k\n", "$0I%G<C``\n", "`\n", "raq\n"});
  rot13 = 1;
  const auto r = find_uu_file(rotated.first);
  // Reset before the assertion, which leaves the test when it fails and would otherwise leave this
  // global set for later tests.
  rot13 = 0;
  ASSERT_TRUE(r);
  EXPECT_EQ(r->data, "Cats");

  Text none({"no file here\n", "begin? no\n"});
  EXPECT_FALSE(find_uu_file(none.first));
}

TEST(Uudecode, NewFilesAreCreatedAndExistingOnesKeptUnlessReplacing) {
  TempDir dir;
  const std::string path = dir.file("out.bin");
  EXPECT_EQ(write_uu_file(path, std::string("a\0b", 3), 04777, false), UuWrite::written);
  EXPECT_EQ(read_file(path), std::string("a\0b", 3));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask 07001 covers set-uid, set-gid, sticky and execute-by-others. The exact mode isn't
  // compared because it also depends on the umask.
  EXPECT_EQ(st.st_mode & 07001, 0u) << std::oct << st.st_mode;

  EXPECT_EQ(write_uu_file(path, "new", 0644, false), UuWrite::exists);
  EXPECT_EQ(read_file(path), std::string("a\0b", 3));

  // A symbolic link counts as existing; it is not followed.
  const std::string link = dir.file("link");
  ASSERT_EQ(::symlink(dir.file("target").c_str(), link.c_str()), 0);
  EXPECT_EQ(write_uu_file(link, "x", 0644, false), UuWrite::exists);
  // The link dangles, so a write that followed it would have created the target.
  EXPECT_FALSE(testing_support::exists(dir.file("target")));

  EXPECT_EQ(write_uu_file(path, "new", 06755, true), UuWrite::written);
  EXPECT_EQ(read_file(path), "new");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07001, 0u) << std::oct << st.st_mode;

  EXPECT_EQ(write_uu_file(dir.file("no/such/dir"), "x", 0644, false), UuWrite::cannot_create);
  EXPECT_EQ(write_uu_file(dir.file("no/such/dir"), "x", 0644, true), UuWrite::cannot_create);
}

TEST(Uudecode, AFailedReplaceKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("keep.txt");
  write_file(path, "old");
  // Set only after "old" is on disk, as those 3 bytes would already pass the limit.
  testing_support::FileSizeLimit limit(2);  // every write past 2 bytes fails
  EXPECT_EQ(write_uu_file(path, "much longer", 0644, true), UuWrite::write_failed);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(write_uu_file(dir.file("new.txt"), "much longer", 0644, false), UuWrite::write_failed);
  // With no old file to keep, the name must be gone altogether, not left holding the first 2
  // bytes.
  EXPECT_FALSE(testing_support::exists(dir.file("new.txt")));
}

}  // namespace
}  // namespace tumek
