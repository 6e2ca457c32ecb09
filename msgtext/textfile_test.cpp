// Text files into lines and lines into text files.
#include "msgtext/textfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace tumek {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> texts(const TextLine* line) {
  std::vector<std::string> out;
  for (; line; line = line->next) out.push_back(line->text);
  return out;
}

TextLine* make(const std::vector<std::string>& lines) {
  TextLine* head = nullptr;
  TextLine* prev = nullptr;
  for (const std::string& t : lines) {
    auto* l = new TextLine{t, 0, prev, nullptr};
    (prev ? prev->next : head) = l;
    prev = l;
  }
  return head;
}

TEST(TextToLines, SplitsCleansAndReflows) {
  const std::string long_line(kImportPiece + 10, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    int margin;
    std::vector<std::string> lines;
  } cases[] = {
      {"line feeds kept, a last line without one stays soft", "one\ntwo", 0, {"one\n", "two"}},
      {"CR LF becomes LF; a lone CR stays", "one\r\ntw\ro\n", 0, {"one\n", "tw\ro\n"}},
      {"NUL bytes are dropped", std::string("o\0ne\n", 5), 0, {"one\n"}},
      {"empty lines stay", "\n\n", 0, {"\n", "\n"}},
      {"long lines come in pieces", long_line + "\n", 0,
       {std::string(kImportPiece, 'a'), std::string(10, 'a') + "\n"}},
      {"lines at the margin are reflowed", "aaa bbb ccc\nd\n", 8, {"aaa bbb ", "ccc\n", "d\n"}},
      {"nothing at all", "", 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLine* head = text_to_lines(c.bytes, c.margin, nullptr);
    EXPECT_EQ(texts(head), c.lines);
    clearbuffer(head);
  }
}

TEST(TextToLines, FramedByTheFileName) {
  const std::string name = getfilename("dir\\sub/notes.txt");
  EXPECT_EQ(name, "NOTES.TXT");
  TextLine* head = text_to_lines("x\n", 0, &name);
  EXPECT_EQ(texts(head), (std::vector<std::string>{"   ----- NOTES.TXT begins -----\n", "x\n",
                                                   "   ----- NOTES.TXT ends -----\n"}));
  clearbuffer(head);
  EXPECT_EQ(getfilename(std::string(100, 'b')).size(), 64u);
}

class TextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tumek-textfile-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(TextFile, ImportLinksTheLinesAfterTheGivenLine) {
  std::ofstream(dir_ / "in.txt") << "a\nb\n";
  TextLine* text = make({"first\n", "last\n"});
  TextLine* end = import_file((dir_ / "in.txt").string(), text, 80, false);
  EXPECT_EQ(texts(text), (std::vector<std::string>{"first\n", "a\n", "b\n", "last\n"}));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->text, "b\n");
  EXPECT_EQ(end->next->prev, end);
  EXPECT_EQ(import_file((dir_ / "missing").string(), text, 80, false), nullptr);
  EXPECT_EQ(import_file(dir_.string(), text, 80, false), nullptr);
  EXPECT_EQ(import_file("/dev/zero", text, 80, false), nullptr);
  EXPECT_EQ(texts(text).size(), 4u);
  clearbuffer(text);
}

TEST_F(TextFile, ExportWritesTextLinesAndSkipsControlLines) {
  TextLine* text = make({"\x01" "MSGID: 1\n", "one ", "two\n", "", "three"});
  const fs::path out = dir_ / "out.txt";
  EXPECT_EQ(export_lines(out.string(), text, false), ExportResult::ok);
  EXPECT_EQ(slurp(out), "one \ntwo\nthree\n");
  EXPECT_EQ(export_lines("+" + out.string(), text->next->next, true), ExportResult::ok);
  EXPECT_EQ(slurp(out), "one \ntwo\nthree\ntwo\nthree\n");
  EXPECT_EQ(export_lines(out.string(), text, true), ExportResult::ok);
  EXPECT_EQ(slurp(out), "\x01" "MSGID: 1\none \ntwo\nthree\n");
  EXPECT_EQ(export_lines((dir_ / "no/such/dir").string(), text, false), ExportResult::cannot_open);
  EXPECT_EQ(export_lines("/dev/full", text, false), ExportResult::write_failed);
  clearbuffer(text);
}

}  // namespace
}  // namespace tumek
