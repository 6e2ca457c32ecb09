// make_demo_hudson as the demo uses it: the program is run on a temporary
// directory and its base is read back through the reader's own code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/netaddr.h"
#include "msgbase/msgrec.h"
#include "msgbase/quick.h"
#include "msgtext/readmail.h"

namespace tumek {
namespace {

namespace fs = std::filesystem;

// Handed to the program through DEMO_NOW and used as the upper bound for message dates, so results
// don't depend on the day the test runs.
constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00 UTC

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tumek-demo-hudson-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Exit status of the program with these arguments (-1 when it did not end).
int run_tool(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the execv call; the const_casts only satisfy its
  // signature.
  std::vector<char*> argv{const_cast<char*>(MAKE_DEMO_HUDSON)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so the test process keeps its own environment.
    setenv("DEMO_NOW", std::to_string(kNow).c_str(), 1);
    setenv("TZ", "UTC0", 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
    // from the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  // The order matters: waitpid runs only with a real child, and status is examined only once
  // waitpid has filled it. A child ended by a signal also gives -1.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// messages[0] holds message number 1, since the reader counts from one.
struct Board {
  uint32_t lastread = 0;
  std::vector<MessagePtr> messages;
};

// Both boards as the reader sees them, with the demo's configuration.
std::vector<Board> read_boards(const std::string& dir, const std::string& user) {
  // Comes before the assignments below so that it cannot undo them.
  InitVars();
  user_list[0].name = user;
  string_vars.username = user;
  alias = {parsenode("2:999/123")};
  string_vars.quickbbs_path = dir;
  maxx = 80;
  set_rcvd = 0;
  arealist.clear();
  // The order of these two calls decides the result: "Club news" becomes boards[0] and "Club chat"
  // boards[1].
  EXPECT_EQ(parsemail(true, "l \"Club news\" 1"), AreaStatus::added);
  EXPECT_EQ(parsemail(true, "l \"Club chat\" 2"), AreaStatus::added);
  std::vector<Board> boards;
  for (size_t i = 0; i < arealist.size(); ++i) {
    // Selects the area before CurArea() is asked for it.
    switch_vars.current_area = static_cast<int32_t>(i);
    MsgArea& area = CurArea();
    area.msg_count = msgdo[BASE_HUDSON].AreaOpen(area);
    Board b;
    b.lastread = area.lastread_msg;
    for (uint32_t n = 1; n <= area.msg_count; ++n) b.messages.push_back(readmsg(n));
    msgdo[BASE_HUDSON].AreaClose();
    boards.push_back(std::move(b));
  }
  QuickCloseFiles();
  arealist.clear();
  set_rcvd = 1;
  return boards;
}

// Runs the test process in UTC, the zone run_tool also gives the program, and puts the caller's
// zone and the reader's globals back afterwards.
class MakeDemoHudson : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer from getenv.
    if (tz) saved_tz_ = tz;
    // Tells an unset TZ from an empty one, so TearDown can restore either exactly.
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) setenv("TZ", saved_tz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    InitVars();
  }
  TempDir dir_;

 private:
  std::string saved_tz_;
  bool had_tz_ = false;
};

TEST_F(MakeDemoHudson, WritesTwoBoardsTheReaderReads) {
  const std::string user = "Ann Reader";
  ASSERT_EQ(run_tool({dir_.path(), user, "2:999/123"}), 0);
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msgtoidx.bbs", "lastread.bbs",
                           "current.bbs"})
    EXPECT_TRUE(fs::exists(dir_.path() + "/" + name)) << name;

  const std::vector<Board> boards = read_boards(dir_.path(), user);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].messages.size(), 26u);
  EXPECT_EQ(boards[1].messages.size(), 38u);
  EXPECT_EQ(boards[0].lastread, 22u);
  EXPECT_EQ(boards[1].lastread, 20u);

  for (size_t b = 0; b < boards.size(); ++b) {
    SCOPED_TRACE("board " + std::to_string(b + 1));
    // Filled as the loop advances and fresh for each board, so a reply to a later message or to
    // one on the other board fails the lookup.
    std::map<std::string, std::string> subject_of_msgid;
    time_t previous = 0;
    int to_user = 0, from_user = 0, high_bit = 0, quoted = 0;
    for (const MessagePtr& m : boards[b].messages) {
      ASSERT_TRUE(m);
      ASSERT_TRUE(m->msgid && m->subject && m->from_name && m->to_name);
      // Stored oldest first, none in the future of the demo's "now".
      EXPECT_GE(m->date_written, previous);
      EXPECT_LE(m->date_written, kNow);
      previous = m->date_written;
      if (m->reply) {
        // An answer points at a message stored before it, in its thread.
        ASSERT_TRUE(subject_of_msgid.count(*m->reply)) << *m->subject;
        // A reply to "Trip" must be "Re: Trip", and a reply to "Re: Trip" keeps that subject, with
        // no second prefix. rfind with position 0 matches only at the start.
        EXPECT_EQ(*m->subject, subject_of_msgid[*m->reply].rfind("Re: ", 0) == 0
                                   ? subject_of_msgid[*m->reply]
                                   : "Re: " + subject_of_msgid[*m->reply]);
      }
      // Recorded after the reply check, so a message cannot pass as its own parent.
      subject_of_msgid[*m->msgid] = *m->subject;
      to_user += *m->to_name == user;
      from_user += *m->from_name == user;
      for (TextLine* l = m->text; l; l = l->next) {
        // Plain char may be signed, and then no byte would compare as 0x80 or more.
        for (unsigned char c : l->text) high_bit += c >= 0x80;
        quoted += (l->flags & LINE_QUOTE) != 0;
        EXPECT_EQ(l->flags & LINE_KLUDGE, 0u) << "control line shown: " << l->text;
      }
    }
    EXPECT_GT(to_user, 0);
    EXPECT_GT(high_bit, 0);
    if (b == 1) {
      EXPECT_GT(from_user, 0);
      EXPECT_GT(quoted, 0);
    }
  }
}

// The letters beyond ASCII read back as they were written: the names and
// subject of the header and the text alike, nothing shown as a replacement.
TEST_F(MakeDemoHudson, LettersBeyondAsciiReadRight) {
  const std::string user = "Ann Reader";
  ASSERT_EQ(run_tool({dir_.path(), user, "2:999/123"}), 0);
  const std::vector<Board> boards = read_boards(dir_.path(), user);
  ASSERT_EQ(boards.size(), 2u);
  const std::string replacement = "\uFFFD";
  // Points into boards, which must outlive it.
  const MessageRecord* cafe = nullptr;
  bool bjoern_in_text = false;
  for (const Board& b : boards) {
    for (const MessagePtr& m : b.messages) {
      // Pointers avoid copying the optional strings; an absent one counts as empty and passes.
      for (const auto* f : {&m->from_name, &m->to_name, &m->subject})
        EXPECT_EQ(f->value_or("").find(replacement), std::string::npos) << f->value_or("");
      for (const TextLine* l = m->text; l; l = l->next) {
        EXPECT_EQ(l->text.find(replacement), std::string::npos) << l->text;
        bjoern_in_text |= l->text.find("Bj\u00F6rn") != std::string::npos;
      }
      if (m->subject == "Caf\u00E9 at the harbour") cafe = m.get();
    }
  }
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->from_name, "Bj\u00F6rn Str\u00F6m");
  EXPECT_TRUE(bjoern_in_text);
}

TEST_F(MakeDemoHudson, RefusesWhatItShouldNotWrite) {
  // A base already there, under any case of its names, is left as it was.
  const std::string upper = dir_.path() + "/MSGHDR.BBS";
  // The temporary stream closes at the end of this statement, so all 8 bytes are on disk before
  // the program starts.
  std::ofstream(upper) << "not ours";
  EXPECT_NE(run_tool({dir_.path(), "Ann Reader"}), 0);
  EXPECT_EQ(fs::file_size(upper), 8u);
  EXPECT_FALSE(fs::exists(dir_.path() + "/msginfo.bbs"));

  // A separate directory, so that the file planted above cannot be the reason for these refusals.
  TempDir empty;
  const std::vector<std::vector<std::string>> bad = {
      {},
      {empty.path()},
      {empty.path() + "/missing", "Ann Reader"},
      {empty.path(), ""},
      {empty.path(), std::string(36, 'x')},
      {empty.path(), "Ann Reader", "not an address"},
  };
  for (const auto& args : bad) {
    EXPECT_NE(run_tool(args), 0) << args.size();
    // Also shows that the "/missing" case did not create the directory it was given.
    EXPECT_TRUE(fs::is_empty(empty.path()));
  }
}

}  // namespace
}  // namespace tumek
