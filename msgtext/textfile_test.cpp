// Text files into lines and lines into text files.
#include "msgtext/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "msgtext/test_area.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;

// Follows the `next` links alone, so a wrong `prev` link goes unnoticed here; a null list gives an
// empty vector, which is how the "nothing at all" row compares.
std::vector<std::string> texts(const TextLine* line) {
  std::vector<std::string> out;
  for (; line; line = line->next) out.push_back(line->text);
  return out;
}

// Links each new line both ways and keeps `prev` as the tail, so appending needs no walk. The
// lines are allocated with `new`; the caller frees them through clearbuffer. No strings give null.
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
  // Ten bytes over the limit: 2057 letters split into a piece of 2047 and one of 10, which also
  // takes the line feed.
  const std::string long_line(kImportPiece + 10, 'a');
  // A margin of 0 leaves lines unwrapped. In the row about a piece ending between characters, 2046
  // letters and a two-byte character make 2048 bytes: the piece runs one byte over the limit
  // rather than cut the character, and the line feed is left alone in the next piece. At margin 8,
  // "aaa bbb ccc" breaks after the eight characters "aaa bbb ".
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
      {"a piece ends between characters", std::string(kImportPiece - 1, 'a') + "\u00E9\n", 0,
       {std::string(kImportPiece - 1, 'a') + "\u00E9", "\n"}},
      {"lines at the margin are reflowed", "aaa bbb ccc\nd\n", 8, {"aaa bbb ", "ccc\n", "d\n"}},
      {"nothing at all", "", 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLine* head = text_to_lines(c.bytes, c.margin, nullptr);
    EXPECT_EQ(texts(head), c.lines);
    // The row with no bytes passes null here.
    clearbuffer(head);
  }
}

TEST(ImportText, DecodesTheFileAndDropsControlBytes) {
  // The binary row gives its length, 22, because the NUL inside would otherwise end the string
  // early. Dropping the escape byte leaves the rest of its sequence, such as "[2J", as plain text.
  // Some literals are split in two so that a following letter or digit is not read as part of the
  // hex escape.
  struct Case {
    const char* what;
    std::string bytes;
    const char* charset;
    std::string text;
  } cases[] = {
      {"UTF-8 stays as it is", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\n", "CP437", "Gr\u00FC\u00DFe aus K\u00F6ln\n"},
      {"Latin-1 in the message's set", "Gr\xFC\xDF" "e aus K\xF6ln\n", "LATIN-1", "Gr\u00FC\u00DFe aus K\u00F6ln\n"},
      {"a message in UTF-8 takes other bytes as CP437", "Caf\x82\n", "UTF-8", "Caf\u00E9\n"},
      {"binary: escapes and controls dropped, tabs kept",
       std::string("\x1B[2J\x1B[1;31mred\x07\x00\x7F\tx\x01y\n", 22), "CP437", "[2J[1;31mred\txy\n"},
      {"C1 controls of a Latin-1 file dropped", "a\x9B" "1m\x85" "b", "LATIN-1", "a1mb"},
      {"CR LF and a lone CR end lines", "one\r\ntwo\rthree\r", "CP437", "one\ntwo\nthree\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import_text(c.bytes, c.charset), c.text);
  }
}

TEST(TextToLines, FramedByTheFileName) {
  // Both kinds of separator appear in one path; the name starts after the later of them.
  const std::string name = getfilename("dir\\sub/notes.txt");
  EXPECT_EQ(name, "NOTES.TXT");
  TextLine* head = text_to_lines("x\n", 0, &name);
  EXPECT_EQ(texts(head), (std::vector<std::string>{"   ----- NOTES.TXT begins -----\n", "x\n",
                                                   "   ----- NOTES.TXT ends -----\n"}));
  clearbuffer(head);
  // A name of 100 characters is cut to 64.
  EXPECT_EQ(getfilename(std::string(100, 'b')).size(), 64u);
}

// Gives each test a scratch folder with the process id in its name, so that test processes running
// side by side do not touch each other's files.
class TextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tumek-textfile-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Runs after a failed ASSERT in the test body too, so the folder does not outlive the test.
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps the line ends as written. A file that cannot be opened reads as an empty
  // string, the same as an empty file.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

TEST_F(TextFile, ImportLinksTheLinesAfterTheGivenLine) {
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // import reads them. The byte F6 is not valid UTF-8 here, which makes the import decode by the
  // given set.
  std::ofstream(dir_ / "in.txt") << "a\nK\xF6ln\n";
  TextLine* text = make({"first\n", "last\n"});
  TextLine* end = import_file((dir_ / "in.txt").string(), text, 80, false, "LATIN-1");
  EXPECT_EQ(texts(text), (std::vector<std::string>{"first\n", "a\n", "K\u00F6ln\n", "last\n"}));
  // Must be fatal, as the next checks go through the pointer.
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->text, "K\u00F6ln\n");
  // Checks the back link of the line that followed the insertion point, which texts() cannot see.
  EXPECT_EQ(end->next->prev, end);
  EXPECT_EQ(import_file((dir_ / "missing").string(), text, 80, false, "CP437"), nullptr);
  EXPECT_EQ(import_file(dir_.string(), text, 80, false, "CP437"), nullptr);
  // This device never reaches an end of file, so reading it to the end would not return.
  EXPECT_EQ(import_file("/dev/zero", text, 80, false, "CP437"), nullptr);
  // Still the four lines from the first import: the three refused ones inserted nothing.
  EXPECT_EQ(texts(text).size(), 4u);
  clearbuffer(text);
}

// What the import says instead of reading; a pipe is refused without
// being opened (an open would wait for a writer).
TEST_F(TextFile, ImportProblemsAreNamed) {
  std::ofstream(dir_ / "in.txt") << "a\n";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::string d = dir_.string();
  // The path below in.txt fails differently in the system, since its parent is a file and not a
  // folder, yet the user is told the same as for a missing file.
  const struct {
    std::string path, problem;
  } cases[] = {
      {d + "/in.txt", ""},
      {d + "/missing", "There is no file " + d + "/missing"},
      {d + "/in.txt/x", "There is no file " + d + "/in.txt/x"},
      {d, d + " is a folder, not a file"},
      {d + "/fifo", d + "/fifo is a pipe; only a file can be imported"},
      {"/dev/null", "/dev/null is a device; only a file can be imported"},
  };
  for (const auto& c : cases) EXPECT_EQ(import_problem(c.path), c.problem) << c.path;
}

TEST_F(TextFile, ExportWritesTextLinesAndSkipsControlLines) {
  // Covers a control line, a line without a line feed, an ordinary one, an empty one and a last
  // one without a line feed. The empty line leaves no trace in the output, and "one " gets a line
  // feed of its own.
  TextLine* text = make({"\x01" "MSGID: 1\n", "one ", "two\n", "", "three"});
  const fs::path out = dir_ / "out.txt";
  EXPECT_EQ(export_lines(out.string(), text, false), ExportResult::ok);
  EXPECT_EQ(slurp(out), "one \ntwo\nthree\n");
  // Starts at "two", so the appended part shows that lines before the given one are not written.
  EXPECT_EQ(export_lines("+" + out.string(), text->next->next, true), ExportResult::ok);
  EXPECT_EQ(slurp(out), "one \ntwo\nthree\ntwo\nthree\n");
  EXPECT_EQ(export_lines(out.string(), text, true), ExportResult::ok);
  EXPECT_EQ(slurp(out), "\x01" "MSGID: 1\none \ntwo\nthree\n");
  EXPECT_EQ(export_lines((dir_ / "no/such/dir").string(), text, false), ExportResult::cannot_open);
  // On Linux this device opens normally and fails each write for lack of space, which separates
  // write_failed from cannot_open.
  EXPECT_EQ(export_lines("/dev/full", text, false), ExportResult::write_failed);
  clearbuffer(text);
}

TEST(ExportName, PrefixesFileAndOptions) {
  // A trailing comma gives options that are present but empty, which is not the same as none:
  // export_mode then takes the remembered mode instead of raw.
  struct Case {
    const char* typed;
    bool ask, append;
    std::string path;
    std::optional<std::string> options;
  } cases[] = {
      {"tumek.txt", false, false, "tumek.txt", std::nullopt},
      {"+out.txt", false, true, "out.txt", std::nullopt},
      {"?+out.txt,qt", true, true, "out.txt", "qt"},
      {"?out", true, false, "out", std::nullopt},
      {"a,b,t", false, false, "a,b", "t"},  // the options follow the last comma
      {"out,", false, false, "out", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ExportName n = parse_export_name(c.typed);
    EXPECT_EQ(n.ask, c.ask);
    EXPECT_EQ(n.append, c.append);
    EXPECT_EQ(n.path, c.path);
    EXPECT_EQ(n.options, c.options);
  }
}

TEST(ExportName, OptionsGiveModeHeaderAndQuoting) {
  // The first letter picks the mode, while t and q in any place add header and quoting. The mode
  // brings its own as well: "x" with quote remembered is quoted without a q, and empty options
  // with text remembered still get the header.
  struct Case {
    std::optional<std::string> options;
    int remembered, mode;
    bool header, quote;
  } cases[] = {
      {std::nullopt, EXPORT_TEXT, EXPORT_RAW, false, false},
      {"t", EXPORT_RAW, EXPORT_TEXT, true, false},
      {"q", EXPORT_RAW, EXPORT_QUOTE, false, true},
      {"qt", EXPORT_RAW, EXPORT_QUOTE, true, true},
      {"tq", EXPORT_RAW, EXPORT_TEXT, true, true},
      {"mt", EXPORT_TEXT, EXPORT_RAW, true, false},
      {"x", EXPORT_QUOTE, EXPORT_QUOTE, false, true},  // another letter keeps the mode
      {"", EXPORT_TEXT, EXPORT_TEXT, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.value_or("(none)"));
    const int mode = export_mode(c.options, c.remembered);
    EXPECT_EQ(mode, c.mode);
    const ExportFormat f = export_format(mode, c.options);
    EXPECT_EQ(f.header, c.header);
    EXPECT_EQ(f.quote, c.quote);
  }
}

class MessageExport : public msgtext_test::AreaTest {
 protected:
  // Fixes the settings the expected texts depend on. The quote string " &> " becomes " JS> " for
  // Joe Sender.
  void SetUp() override {
    AreaTest::SetUp();
    make_area(AREA_NETMAIL).description = "Netmail";
    switch_vars.ShowNotes = 0;
    string_vars.quotestr = " &> ";
    switch_vars.quote_right = 70;
    msg_ = read_one({.from = "Joe Sender", .to = "Ann Reader", .subject = "Export me",
                     .attrib = ATTR_PRIVATE | ATTR_LOCAL,
                     .text = "\x01MSGID: 2:250/1 1234abcd\r" + paragraph_ + "\rShort line.\r"});
    // These checks make sure the paragraph is held as several lines, the first without a line
    // feed; otherwise the raw and text modes could not be told apart. A failure here keeps the
    // test body from running.
    ASSERT_TRUE(msg_);
    ASSERT_NE(msg_->text->next, nullptr);  // the paragraph was fitted to the screen
    ASSERT_EQ(msg_->text->text.find('\n'), std::string::npos);
  }
  // Takes the mode directly, without export_mode; the options add only the header and quoting.
  std::string exported(int mode, const char* options) {
    return export_message(*msg_, CurArea(), export_format(mode, std::string(options)), "Pvt Loc ", false);
  }
  const std::string paragraph_ =
      "This paragraph is far longer than the eighty columns of the screen, so reading it wraps it "
      "into several lines.";
  MessagePtr msg_;
};

TEST_F(MessageExport, EachModeWritesItsForm) {
  const std::string header =
      "\nDate:   1996-01-01 02:34:56"
      "\nFrom:   Joe Sender of 2:1/1"
      "\nTo:     Ann Reader of 2:250/100"
      "\nSubj:   Export me"
      "\nAttr:   Pvt Loc "
      "\nConf:   Netmail                       \n\n";
  // The wrapped paragraph comes back as one line, since raw mode undoes the fitting to the screen.
  const std::string raw = paragraph_ + "\nShort line.\n";
  EXPECT_EQ(exported(EXPORT_RAW, "m"), raw);
  EXPECT_EQ(exported(EXPORT_RAW, "mt"), header + raw);
  const std::string text = exported(EXPORT_TEXT, "t");
  ASSERT_EQ(text.substr(0, header.size()), header);
  EXPECT_NE(text.find("screen, so reading \nit wraps"), std::string::npos) << text;  // as shown, line by line
  EXPECT_EQ(text.find("MSGID"), std::string::npos);
  const std::string quoted = exported(EXPORT_QUOTE, "q");
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(quoted.rfind(" JS> This paragraph", 0), 0u) << quoted;
  EXPECT_NE(quoted.find("\n JS> Short line.\n"), std::string::npos) << quoted;
  // The loaded message itself stays unquoted.
  EXPECT_EQ(msg_->text->text.rfind("This paragraph", 0), 0u);
}

TEST_F(TextFile, ExportFilesAreOpenedAsGivenAndAppendedOnlyWhenRegular) {
  std::string reason;
  const std::string out = (dir_ / "out.txt").string();
  ASSERT_TRUE(open_export(out, false, reason).write_and_close("one\n") == ExportResult::ok);
  // write_and_close has closed the first file by now, so this open finds "one" complete and adds
  // to it.
  ASSERT_TRUE(open_export(out, true, reason).write_and_close("two\n") == ExportResult::ok);
  EXPECT_EQ(slurp(out), "one\ntwo\n");
  EXPECT_FALSE(open_export((dir_ / "no/such/file").string(), false, reason).is_open());
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(open_export(dir_.string(), true, reason).is_open());
  EXPECT_EQ(reason, "not a regular file");
  // A pipe nobody reads is refused at once instead of hanging.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(open_export(fifo, true, reason).is_open());
  EXPECT_EQ(reason, "not a regular file");
  // Without append a pipe is allowed, but not one that has no reader; the target below is still
  // `other`, as that is told without opening.
  EXPECT_FALSE(open_export(fifo, false, reason).is_open());
  EXPECT_EQ(export_target(fifo), ExportTarget::other);
  EXPECT_EQ(export_target((dir_ / "missing").string()), ExportTarget::missing);
  // The whole text is 62 characters and fits in 70; the next one would be 148 and is cut to
  // exactly 60.
  EXPECT_EQ(export_open_warning("/home/me/x.txt", "Permission denied", 70),
            "WARNING: Error opening file /home/me/x.txt (Permission denied)");
  EXPECT_EQ(export_open_warning(std::string(100, 'a'), "Permission denied", 60).size(), 60u);
}

TEST_F(TextFile, ATerminalGetsNoControlBytesAndAFormFeed) {
  // A pseudo-terminal stands in for a real one: the export writes to the slave side and the test
  // reads the master. O_NOCTTY keeps it from becoming the controlling terminal of the test
  // process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // Both calls have to succeed before the slave side can be opened.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  EXPECT_EQ(export_target(slave), ExportTarget::terminal);
  std::string reason;
  ExportFile file = open_export(slave, false, reason);
  ASSERT_TRUE(file.is_open()) << reason;
  EXPECT_TRUE(file.terminal());
  EXPECT_EQ(file.write_and_close("a\x1b[2Jb\tc\n"), ExportResult::ok);
  std::string got;
  char buf[256];
  pollfd p{master, POLLIN, 0};
  // The form feed is the last byte sent, so it ends the loop. Output may arrive in several reads,
  // and the two-second limit on each wait keeps a lost form feed from hanging the test.
  while (got.find('\f') == std::string::npos && ::poll(&p, 1, 2000) > 0) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(master);
  EXPECT_EQ(got, "a.[2Jb\tc\r\n\f");  // the terminal adds its carriage return
}

}  // namespace
}  // namespace tumek
