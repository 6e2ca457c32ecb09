/*
 * Checks the round trip of a message text through an outside editor: list to file bytes, the
 * editor run, and bytes back to a list. The two conversion functions are tested directly on
 * strings. The fixture tests call externalEditor in a temporary directory, where a lambda held in
 * `editor` plays the user's program and may inspect, rewrite, delete or replace the file before
 * giving an exit status. They then compare the result code, the text, the messages shown and what
 * is left on disk. Settings, seams and the working directory are shared by the whole process, so
 * the fixture saves and restores them around the test body.
 */
#include "compose/extedit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "msgbase/test_support.h"
#include "msgtext/ask.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using Texts = std::vector<std::string>;

// A null list gives an empty vector, so "no text" compares equal to {}.
Texts texts_of(const TextLine* l) {
  Texts out;
  for (; l; l = l->next) out.push_back(l->text);
  return out;
}

// Frees the old list first, so one message can serve several cases of a loop. The head is set on
// the first pass only, which relies on clearbuffer handing back null. Strings are stored as given:
// a text that ends a paragraph must bring its own line feed.
void set_text(MessageRecord& msg, const Texts& texts) {
  msg.text = clearbuffer(msg.text);
  TextLine* last = nullptr;
  for (const std::string& t : texts) {
    last = InsertLine(last);
    last->text = t;
    if (!msg.text) msg.text = last;
  }
}

// A stored line without a line feed runs on into the next, so "one two " and "three\n" share one
// file line. The last line gets no line feed added.
TEST(ExtFileText, EachParagraphIsOneLine) {
  MessageRecord msg;
  set_text(msg, {"one two ", "three\n", "\n", "last"});
  EXPECT_EQ(ext_file_text(msg.text), "one two three\n\nlast");
  EXPECT_EQ(ext_file_text(nullptr), "");
}

TEST(ExtReadText, LinesAsTheEditorLeftThem) {
  const std::string l60 = "A" + std::string(59, 'x');
  const std::string l40 = std::string(40, 'y');
  // Called with a screen width of 80, so a line flows when it is longer than 50, its line feed
  // counted: 50 characters plus the feed make 51 and the break goes, 49 plus the feed make 50 and
  // it stays. A "<<" line switches keeping on or off and itself becomes a bare break, or an empty
  // line when it opens the text. At the end of a line, "<<" and the feed turn into "\r". The NUL
  // case passes its length because a plain literal would stop at the first zero.
  struct Case { const char* what; std::string bytes; bool ext; Texts out; } cases[] = {
      {"empty file", "", false, {}},
      {"plain lines", "a\nb", false, {"a\n", "b\n"}},
      {"no rework without ExtFormat", l60 + "\n<<\nend<<\n", false, {l60 + "\n", "<<\n", "end<<\n"}},
      {"long line flows", l60 + "\nnext\n", true, {l60, "next\n"}},
      {"short line keeps its break", l40 + "\n", true, {l40 + "\n"}},
      {"50 characters and the line feed flow", std::string(50, 'z') + "\n", true, {std::string(50, 'z')}},
      {"49 characters and the line feed keep it", std::string(49, 'z') + "\n", true, {std::string(49, 'z') + "\n"}},
      {"blank first keeps its break", " " + l60 + "\n", true, {" " + l60 + "\n"}},
      {"punctuation first keeps its break", "*" + l60 + "\n", true, {"*" + l60 + "\n"}},
      {"quote line keeps its break", "AB> " + l60 + "\n", true, {"AB> " + l60 + "\n"}},
      {"kept block at the start", "<<\n" + l60 + "\n<<\n" + l60 + "\n", true,
       {"", l60 + "\n", "\n", l60}},
      {"kept block later", "a\n<<\n" + l60 + "\n<<\n", true, {"a\n", "\n", l60 + "\n", "\n"}},
      {"marker at a line end", "keep me<<\nx\n", true, {"keep me\r", "x\n"}},
      {"marker inside a line is text", "a << b\n", true, {"a << b\n"}},
      {"NUL bytes dropped", std::string("a\0b\n", 4), false, {"ab\n"}},
  };
  for (const Case& c : cases) {
    TextLine* head = ext_read_text(c.bytes, c.ext, 80);
    EXPECT_EQ(texts_of(head), c.out) << c.what;
    clearbuffer(head);
  }
}

// Reading takes at most 999 characters at a time, and each piece gets its own line feed although
// the file had just one: 2500 = 999 + 999 + 502.
TEST(ExtReadText, LongLineArrivesInPieces) {
  const std::string line(2500, 'w');
  TextLine* head = ext_read_text(line + "\n", false, 80);
  EXPECT_EQ(texts_of(head), (Texts{std::string(999, 'w') + "\n", std::string(999, 'w') + "\n",
                                   std::string(502, 'w') + "\n"}));
  clearbuffer(head);
}

// The external editor run in a directory of its own, with the command
// processor replaced by `editor` unless a test uses the real one.
class ExtEditTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_seams_ = extedit_seams;
    saved_strings_ = string_vars;
    saved_switches_ = switch_vars;
    saved_maxx_ = maxx;
    char buf[4096];
    saved_dir_ = getcwd(buf, sizeof buf);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // Must be set before a seam is called: the seams are plain function pointers, so their lambdas
    // cannot capture the fixture and reach it through this pointer.
    current_ = this;
    string_vars.editor = "myeditor -x";
    string_vars.comspec.reset();
    switch_vars.ExtFormat = 0;
    maxx = 80;
    extedit_seams.run_editor = [](const std::string& ed, const std::string& path) {
      return current_->editor(ed, path);
    };
    extedit_seams.screen_lend = [] { ++current_->lends; };
    extedit_seams.screen_take_back = [] { ++current_->take_backs; };
    extedit_seams.report = [](std::string_view text) { current_->reports.emplace_back(text); };
  }
  void TearDown() override {
    ASSERT_EQ(chdir(saved_dir_.c_str()), 0);
    extedit_seams = saved_seams_;
    string_vars = saved_strings_;
    switch_vars = saved_switches_;
    maxx = saved_maxx_;
  }

  // Files left in the test's directory.
  std::vector<std::string> leftovers() const {
    // Names come without their directory and in no fixed order, so a comparison is only dependable
    // for an empty directory or a single name.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    return names;
  }

  static ExtEditTest* current_;
  TempDir dir_;
  // To be set by a test before an edit that gets as far as running the editor, since calling an
  // empty std::function throws.
  std::function<int(const std::string&, const std::string&)> editor;
  int lends = 0, take_backs = 0;
  std::vector<std::string> reports;
  MessageRecord msg;
  // Open to the tests, unlike the other saved values, because the real-script test takes the
  // original run_editor from it.
  ExtEditSeams saved_seams_;

 private:
  StringVars saved_strings_;
  SwitchVars saved_switches_;
  int saved_maxx_ = 80;
  std::string saved_dir_;
};
ExtEditTest* ExtEditTest::current_ = nullptr;

TEST_F(ExtEditTest, EditedFileBecomesTheText) {
  set_text(msg, {"Hello ", "there\n", "Bye\n"});
  std::string seen_path;
  editor = [&](const std::string& ed, const std::string& path) {
    EXPECT_EQ(ed, "myeditor -x");
    seen_path = path;
    // lstat does not follow links, so a link at this path would fail the regular-file check.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(path), "Hello there\nBye\n");
    write_file(path, "New text\n\nSigned");
    return 0;
  };
  EXPECT_EQ(externalEditor(msg), 1);
  // "Signed" was written without a line feed and gains one when read back.
  EXPECT_EQ(texts_of(msg.text), (Texts{"New text\n", "\n", "Signed\n"}));
  EXPECT_EQ(std::filesystem::path(seen_path).parent_path(), std::filesystem::path(dir_.path()));
  EXPECT_EQ(lends, 1);
  EXPECT_EQ(take_backs, 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(leftovers().empty());  // the file is removed afterwards
}

// Both lines are 61 long with the line feed, over the limit of 50 that the fixture's width of 80
// gives, so both breaks are dropped.
TEST_F(ExtEditTest, ExtFormatReworksWhatComesBack) {
  switch_vars.ExtFormat = 1;
  set_text(msg, {"x\n"});
  const std::string l60 = "A" + std::string(59, 'x');
  editor = [&](const std::string&, const std::string& path) {
    write_file(path, l60 + "\n" + l60 + "\n");
    return 0;
  };
  EXPECT_EQ(externalEditor(msg), 1);
  EXPECT_EQ(texts_of(msg.text), (Texts{l60, l60}));
}

// The editor reports success in these cases, so the old text is not kept: an empty file, a missing
// one and a directory in its place end alike, with -1 and a null text.
TEST_F(ExtEditTest, WhatTheEditorLeavesEmptyOrRemovesGivesNoText) {
  const std::function<void(const std::string&)> actions[] = {
      [](const std::string& path) { write_file(path, ""); },
      [](const std::string& path) { unlink(path.c_str()); },
      [](const std::string& path) { unlink(path.c_str()); mkdir(path.c_str(), 0700); },
  };
  for (const auto& act : actions) {
    set_text(msg, {"old\n"});
    editor = [&](const std::string&, const std::string& path) {
      act(path);
      return 0;
    };
    EXPECT_EQ(externalEditor(msg), -1);
    EXPECT_EQ(msg.text, nullptr);
    // Empties the directory for the next action; remove_all also copes with the directory that the
    // third one makes.
    for (const std::string& name : leftovers()) std::filesystem::remove_all(dir_.file(name));
  }
}

TEST_F(ExtEditTest, LinkPutInPlaceOfTheFileIsNotRead) {
  write_file(dir_.file("secret"), "secret words\n");
  set_text(msg, {"old\n"});
  editor = [&](const std::string&, const std::string& path) {
    unlink(path.c_str());
    EXPECT_EQ(symlink(dir_.file("secret").c_str(), path.c_str()), 0);
    return 0;
  };
  // The editor ended with status 0, so the old text is given up even though nothing was read
  // through the link.
  EXPECT_EQ(externalEditor(msg), -1);
  EXPECT_EQ(msg.text, nullptr);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"secret"}));  // the link went, its target stayed
}

// A link already waits under a fixed name. Writing through it would change "target", so the edit
// has to pick another name and leave both entries as they were. The editor changes nothing here,
// and an untouched file still counts as a successful edit.
TEST_F(ExtEditTest, ExistingFileOrLinkOfTheOldNameIsLeftAlone) {
  write_file(dir_.file("target"), "untouched");
  ASSERT_EQ(symlink(dir_.file("target").c_str(), dir_.file("tumek.tmp").c_str()), 0);
  set_text(msg, {"text\n"});
  editor = [&](const std::string& , const std::string& path) {
    EXPECT_NE(std::filesystem::path(path).filename(), "tumek.tmp");
    return 0;
  };
  EXPECT_EQ(externalEditor(msg), 1);
  EXPECT_EQ(read_file(dir_.file("target")), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("tumek.tmp")));
}

// The second edit starts while the first editor is still running, in the same process. A name
// built from the process number alone would therefore clash; the outer file must still hold its
// own text while the inner one exists.
TEST_F(ExtEditTest, TwoEditsAtOnceUseTwoFiles) {
  set_text(msg, {"outer\n"});
  std::string inner_path;
  editor = [&](const std::string&, const std::string& outer_path) {
    MessageRecord other;
    set_text(other, {"inner\n"});
    editor = [&](const std::string&, const std::string& path) {
      inner_path = path;
      EXPECT_NE(path, outer_path);
      EXPECT_EQ(read_file(outer_path), "outer\n");
      EXPECT_EQ(read_file(path), "inner\n");
      return 0;
    };
    EXPECT_EQ(externalEditor(other), 1);
    EXPECT_EQ(texts_of(other.text), (Texts{"inner\n"}));
    return 0;
  };
  EXPECT_EQ(externalEditor(msg), 1);
  EXPECT_EQ(texts_of(msg.text), (Texts{"outer\n"}));
  EXPECT_FALSE(inner_path.empty());
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExtEditTest, FailuresBeforeEditingKeepTheTextAndAbort) {
  int runs = 0;
  // The first three cases stop before the editor is started. The last three reach it, but 127 and
  // 126 are the shell's statuses for a command not found or not executable, and -1 means no start
  // at all, so they are reported as such instead of leading to the question about saving.
  struct Case { const char* what; const char* editor_setting; bool read_only_dir; int status; const char* report; } cases[] = {
      {"no editor", "", false, 0, "No editor is set"},
      {"blank editor", "  ", false, 0, "No editor is set"},
      {"directory not writable", "ed", true, 0, "Could not write the temporary file for the editor"},
      {"command not found", "ed", false, 127, "Could not run the editor"},
      {"not executable", "ed", false, 126, "Could not run the editor"},
      {"could not start", "ed", false, -1, "Could not run the editor"},
  };
  for (const Case& c : cases) {
    if (c.read_only_dir && geteuid() == 0) continue;  // root writes anywhere
    string_vars.editor = c.editor_setting;
    // Without write permission on the directory no file can be created in it. The mode is set back
    // to 0700 after the checks.
    chmod(dir_.path().c_str(), c.read_only_dir ? 0500 : 0700);
    set_text(msg, {"keep me\n"});
    reports.clear();
    editor = [&](const std::string&, const std::string&) {
      ++runs;
      return c.status;
    };
    EXPECT_EQ(externalEditor(msg), -1) << c.what;
    EXPECT_EQ(texts_of(msg.text), (Texts{"keep me\n"})) << c.what;
    EXPECT_EQ(reports, (std::vector<std::string>{c.report})) << c.what;
    chmod(dir_.path().c_str(), 0700);
    EXPECT_TRUE(leftovers().empty()) << c.what;
  }
  // Holds for root too, as the case skipped there never runs the editor.
  EXPECT_EQ(runs, 3);
}

// An editor that gives up (status not 0) stores nothing unless the user
// says so; one that removed its file says so.
TEST_F(ExtEditTest, FailedEditorAsksAndRemovedFileIsReported) {
  // Static so that the lambda below can use them without a capture, as the other ask_choice
  // replacements do.
  static std::vector<std::string> asked;
  static int answer = 0;
  ask_choice = [](std::string_view, std::string_view message, const std::vector<std::string>& buttons) {
    asked.emplace_back(message);
    EXPECT_EQ(buttons, (std::vector<std::string>{"No", "Yes"}));
    return answer;
  };
  string_vars.editor = "ed";
  // The answer is the index of the button: 1 is Yes, while 0 (No) and -1 (Escape) both refuse. The
  // editor has written "new" by then, so a refusal shows as "old" staying in the message. A
  // removed file with status 0 raises no question, and there the text is lost.
  const struct {
    const char* what;
    int status, answer;
    bool remove;
    int result;
    Texts text;
    std::vector<std::string> asked, reports;
  } cases[] = {
      {"status 1, No", 1, 0, false, -1, {"old\n"}, {"Editor failed (status 1). Save the message anyway?"}, {}},
      {"status 1, Escape", 1, -1, false, -1, {"old\n"}, {"Editor failed (status 1). Save the message anyway?"}, {}},
      {"status 2, Yes", 2, 1, false, 1, {"new\n"}, {"Editor failed (status 2). Save the message anyway?"}, {}},
      {"file removed", 0, 0, true, -1, {}, {}, {"The editor removed its file; nothing was saved"}},
  };
  for (const auto& c : cases) {
    set_text(msg, {"old\n"});
    asked.clear();
    reports.clear();
    answer = c.answer;
    editor = [&](const std::string&, const std::string& path) {
      write_file(path, "new\n");
      if (c.remove) std::filesystem::remove(path);
      return c.status;
    };
    EXPECT_EQ(externalEditor(msg), c.result) << c.what;
    EXPECT_EQ(texts_of(msg.text), c.text) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(reports, c.reports) << c.what;
    EXPECT_TRUE(leftovers().empty()) << c.what;
  }
  // The fixture does not restore this hook, so the test clears it itself.
  ask_choice = nullptr;
}

// The real command processor, an editor setting with an argument, and a
// directory whose name would run commands if it were pasted into the
// command line.
TEST_F(ExtEditTest, RealScriptInAHostileDirectoryName) {
  const std::string hostile = dir_.file("it's $(touch pwned) `touch pwned2`; \"x\" & y");
  ASSERT_TRUE(std::filesystem::create_directory(hostile));
  // The temporary file is created in the current directory, which puts this name into the path
  // handed to the command. TearDown changes back.
  ASSERT_EQ(chdir(hostile.c_str()), 0);
  const std::string script = dir_.file("edit.sh");
  // The script checks how its arguments arrive: a path split into words would make the count
  // differ from 2 and end with status 4. It appends, so the original line must survive in the
  // result.
  write_file(script,
             "#!/bin/sh\n"
             "[ \"$1\" = \"--append\" ] || exit 3\n"
             "[ \"$#\" -eq 2 ] || exit 4\n"
             "printf 'edited by script\\n' >> \"$2\"\n");
  // Only the runner is the real one; the screen and report seams stay replaced.
  extedit_seams.run_editor = saved_seams_.run_editor;
  // The setting is itself a piece of command line, so the script's path is quoted here and
  // "--append" becomes a separate word.
  string_vars.editor = "/bin/sh '" + script + "' --append";
  set_text(msg, {"first\n"});
  EXPECT_EQ(externalEditor(msg), 1);
  EXPECT_EQ(texts_of(msg.text), (Texts{"first\n", "edited by script\n"}));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("pwned")));
  EXPECT_FALSE(std::filesystem::exists(hostile + "/pwned"));
  EXPECT_FALSE(std::filesystem::exists(hostile + "/pwned2"));
  // Also proves that the temporary file was removed under this name.
  EXPECT_TRUE(std::filesystem::is_empty(hostile));
}

}  // namespace
}  // namespace tumek
