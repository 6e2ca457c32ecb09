/*
 * Checks how templates are expanded and how the chosen lines are joined to a message's text. The
 * first tests call find_token and firstname directly; the others use a fixture with two areas, a
 * message being answered and a reply to it, so that tokens about the source, the reply and the
 * areas each have a different value to show. Tests of whole templates write a file, set the
 * reply's text, call MakeTemplateMsg and compare the resulting lines. Global settings are set anew
 * in SetUp, and the expected initials and dates come from the names and the date given there.
 */
#include "msgtext/template.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/date.h"
#include "msgbase/test_support.h"
#include "msgtext/reflow.h"

namespace tumek {
namespace {

using testing_support::write_file;
using Texts = std::vector<std::string>;

NetAddress fido(int zone, int net, int node, int point = 0) {
  NetAddress a;
  a.zone = zone;
  a.net = net;
  a.node = node;
  a.point = point;
  a.flags = NetAddress::fidonet;
  return a;
}

// Takes the year and month as people write them and converts them to the struct's own counting,
// from 1900 and from 0. timegm reads the fields as UTC, which matches the zone the tokens are
// printed in here.
time_t utc(int year, int mon, int mday, int hour, int min) {
  struct tm b {};
  b.tm_year = year - 1900;
  b.tm_mon = mon - 1;
  b.tm_mday = mday;
  b.tm_hour = hour;
  b.tm_min = min;
  return timegm(&b);
}

// Frees the lines the message had before building the new list, so it can be called again in a
// loop. An empty list leaves msg.text null, which is how the tests say there is no existing text.
void set_text(MessageRecord& msg, const Texts& texts, uint32_t flags = 0) {
  clearbuffer(msg.text);
  msg.text = nullptr;
  TextLine* last = nullptr;
  for (const std::string& t : texts) {
    last = InsertLine(last);
    last->text = t;
    last->flags = flags;
    if (!msg.text) msg.text = last;
  }
}

Texts texts(const MessageRecord& msg) {
  Texts out;
  for (TextLine* l = msg.text; l; l = l->next) out.push_back(l->text);
  return out;
}

// A reply being made in area TEST (2:250/100), answering a message in area
// OTHER; the time zone is UTC.
class TemplateTest : public testing_support::BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    make_area(BASE_FIDO, dir_.path(), AREA_ECHOMAIL).addr = fido(2, 250, 100);
    MsgArea other;
    other.tag = "OTHER";
    // OTHER becomes index 1, the area that expand() and the template tests pass, while TEST stays
    // current. %ceh and %oeh therefore give different tags.
    arealist.push_back(other);
    string_vars.username = "Ann Reader";
    // The '&' stands for the sender's initials, so "Joe Sender" quotes as " JS> ".
    string_vars.quotestr = " &> ";
    string_vars.template_file.reset();
    switch_vars.quote_right = 80;
    switch_vars.HardQuote = switch_vars.QQuotes = switch_vars.SOTEOT = 0;

    orig.from_name = "Joe Sender";
    orig.to_name = "Ann Reader";
    orig.subject = "Question";
    orig.from_addr = fido(1, 2, 3);
    orig.to_addr = fido(2, 250, 100);
    orig.date_written = utc(2026, 3, 5, 14, 7);  // a Thursday

    reply.from_name = "Ann Reader";
    reply.to_name = "Joe Sender";
    reply.subject = "Re: Question";
    reply.from_addr = fido(2, 250, 100, 7);
    reply.to_addr = fido(1, 2, 3);
  }

  void use_template(const std::string& bytes) {
    string_vars.template_file = dir_.file("t.tpl");
    write_file(*string_vars.template_file, bytes);
  }

  // Always expands for the reply with area index 1; value() throws when no text came back, which
  // fails the test.
  std::string expand(std::string_view tmpl, const MessageRecord* source) {
    return attrib_line(reply, source, 1, tmpl).value();
  }

  MessageRecord orig, reply;
};

// Covers the first and the last code, mixed case, text going on after the token, and text too
// short to hold one.
TEST(FindToken, ThreeLettersWithoutCase) {
  struct Case { const char* text; int code; } cases[] = {
      {"yms", 0}, {"FNA", 19}, {"fNa rest", 19}, {"cno", 34}, {"oeh", 30},
      {"fn", -1}, {"", -1}, {"xyz", -1}, {"f a", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find_token(c.text), c.code) << c.text;
  EXPECT_EQ(attr_tokens[kTokenCount], nullptr);
}

TEST(FirstName, PartBeforeTheFirstBlank) {
  EXPECT_EQ(firstname("Joe"), "Joe");
  EXPECT_EQ(firstname("Joe Q Public"), "Joe");
  EXPECT_EQ(firstname(""), "");
  // Fifty letters before the blank are cut to the limit of 39.
  EXPECT_EQ(firstname(std::string(50, 'n') + " x"), std::string(39, 'n'));
}

TEST_F(TemplateTest, Tokens) {
  struct Case { const char* tmpl; std::string out; } cases[] = {
      {"%fna said", "Ann Reader said"},
      {"%%  word", "%word"},  // the escape swallows two more characters
      {"%_xyword", " word"},
      {"a\\nb", "a\nb"},
      {"a\\xb", "ab"},
      {"%xyz!", "!"},
      {"100%", "100"},
      {"%f", ""},
      {"end\\", "end"},
      {"%yms %cms %yno", "26 2026 "},  // "%yno" checked below
      {"%mms %dms %wms %tnm", "Mar 05 Thu 14:07"},
      {"%ims", "2026-03-05"},
      {"%tam", atime(utc(2026, 3, 5, 14, 7))},
      {"%ofn|%off|%otn|%otf|%osu", "Joe Sender|Joe|Ann Reader|Ann|Question"},
      {"%ooa|%oda", "1:2/3|2:250/100"},
      {"%fna|%ffn|%fad", "Ann Reader|Ann|2:250/100.7"},
      {"%tna|%tfn|%tad|%sub", "Joe Sender|Joe|1:2/3|Re: Question"},
      {"%una|%ufn|%uad|%ceh|%oeh", "Ann Reader|Ann|2:250/100|TEST|OTHER"},
      {"%OFN", "Joe Sender"},
  };
  for (const Case& c : cases) {
    std::string got = expand(c.tmpl, &orig);
    // The year of the test run is not known beforehand, so the result is cut back to "26 2026 "
    // before comparing; the other test of the present time checks %yno itself.
    if (std::string_view(c.tmpl).find("%yno") != std::string_view::npos) got.resize(c.out.size());
    EXPECT_EQ(got, c.out) << c.tmpl;
  }
  EXPECT_EQ(attrib_line(reply, &orig, 1, std::nullopt), std::nullopt);
}

// 2000 and 2001 are stored as 100 and 101 in the broken-down time and must print as "00" and "01".
TEST_F(TemplateTest, YearsHaveTwoDigitsInEveryCentury) {
  struct Case { int year; const char* yy; } cases[] = {{1999, "99"}, {2000, "00"}, {2001, "01"}, {1970, "70"}};
  for (const Case& c : cases) {
    orig.date_written = utc(c.year, 6, 1, 0, 0);
    EXPECT_EQ(expand("%yms", &orig), c.yy) << c.year;
  }
}

TEST_F(TemplateTest, WithoutSourceItsTokensGiveNothing) {
  // %oeh still prints, because it depends on the area index and not on the source message.
  EXPECT_EQ(expand("[%ofn%tam%ooa%yms%oeh]", nullptr), "[OTHER]");
  EXPECT_EQ(attrib_line(reply, nullptr, -1, "[%oeh]").value(), "[]");
  // The current time, read around the call so that a minute turning over
  // cannot fail the test.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const time_t before = std::time(nullptr);
    const std::string got = expand("%tan|%ino|%yno", nullptr);
    char want[64];
    struct tm b {};
    localtime_r(&before, &b);
    std::snprintf(want, sizeof want, "|%04d-%02d-%02d|%02d", b.tm_year + 1900, b.tm_mon + 1, b.tm_mday,
                  b.tm_year % 100);
    // If the second changed during the expansion, the expected text may belong to another moment,
    // so the attempt is thrown away.
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(got, std::string(atime(before)) + want);
    return;
  }
}

// The reply answers orig, so the quote carries the initials of "Joe Sender", while the greeting
// takes its name from the reply's addressee. The flags show which lines came from the file and
// which from the quoted text.
TEST_F(TemplateTest, GreetingQuotedTextSignature) {
  use_template("Hello %tfn!\n@m\n\nBye, %ffn\n");
  set_text(reply, {"What about it?\n"});
  MakeTemplateMsg(reply, &orig, 1, MK_QUOTE | MK_NEW);
  EXPECT_EQ(texts(reply), (Texts{"Hello Joe!\n", " JS> What about it?\n", "\n", "Bye, Ann\n"}));
  const uint32_t flags[] = {LINE_TEMPLATE, LINE_QUOTE, LINE_TEMPLATE, LINE_TEMPLATE};
  size_t i = 0;
  for (TextLine* l = reply.text; l; l = l->next, ++i) {
    EXPECT_EQ(l->flags, flags[i]) << l->text;
    // Walks the joins between template lines and quoted text, where the list is stitched together,
    // to see that the links back match the links forward.
    if (l->next) {
      EXPECT_EQ(l->next->prev, l);
    }
  }
  EXPECT_EQ(reply.text->prev, nullptr);
}

// The last line, "@N", has no line feed and yields a blank line when MK_NEW is set. The forward
// and redirect cases leave MK_NEW out, so both "@n" lines drop away there.
TEST_F(TemplateTest, SelectorsFollowTheKind) {
  use_template(
      ";comment\n@aA\n@fF\n@lL\n@nN\n@qQ\n@rR\n@xX\n@@two\nplain\n@Qupper\n@N");
  struct Case { int kind; Texts out; } cases[] = {
      {MK_NEW, {"N\n", "X\n", "@@two\n", "plain\n", "\n"}},
      {MK_QUOTE | MK_NEW, {"N\n", "Q\n", "X\n", "@@two\n", "plain\n", "upper\n", "\n"}},
      {MK_OAREA | MK_NEW, {"A\n", "N\n", "X\n", "@@two\n", "plain\n", "\n"}},
      {MK_FOLLOW | MK_NEW, {"L\n", "N\n", "X\n", "@@two\n", "plain\n", "\n"}},
      {MK_FORWARD, {"F\n", "X\n", "@@two\n", "plain\n"}},
      {MK_REDIRECT, {"R\n", "X\n", "@@two\n", "plain\n"}},
  };
  for (const Case& c : cases) {
    // The result of the case before would otherwise count as existing text and, with no marker in
    // this template, be returned unchanged.
    set_text(reply, {});
    MakeTemplateMsg(reply, &orig, 1, c.kind);
    EXPECT_EQ(texts(reply), c.out) << c.kind;
  }
}

TEST_F(TemplateTest, ExistingTextWithAndWithoutMarker) {
  struct Case { const char* what; const char* tmpl; int kind; Texts out; } cases[] = {
      {"no template file", nullptr, MK_QUOTE | MK_NEW, {" JS> Text\n"}},
      {"no template file, no quoting", nullptr, MK_REPLY | MK_NEW, {"Text\n"}},
      {"unreadable template file", "/nonexistent/t.tpl", MK_QUOTE | MK_NEW, {" JS> Text\n"}},
      {"no marker: template unused", "Hi\n", MK_NEW, {"Text\n"}},
      {"no marker: still quoted", "Hi\n", MK_QUOTE | MK_NEW, {" JS> Text\n"}},
      {"marker first", "@m\nBye\n", MK_QUOTE | MK_NEW, {" JS> Text\n", "Bye\n"}},
      {"two markers place it once", "A\n@m\nB\n@M\nC\n", MK_NEW, {"A\n", "Text\n", "B\n", "C\n"}},
  };
  for (const Case& c : cases) {
    string_vars.template_file.reset();
    // A case starting with '/' names a path that does not exist; other strings are the contents of
    // a template file, and null leaves the setting empty.
    if (c.tmpl && c.tmpl[0] == '/') string_vars.template_file = c.tmpl;
    else if (c.tmpl) use_template(c.tmpl);
    set_text(reply, {"Text\n"});
    MakeTemplateMsg(reply, &orig, 1, c.kind);
    EXPECT_EQ(texts(reply), c.out) << c.what;
  }
}

// No template file is set, so only the quoting is done, and without an answered message the
// initials "AR" come from the reply's own sender.
TEST_F(TemplateTest, NoAnsweredMessageQuotesTheSenderOwnName) {
  set_text(reply, {"Text\n"});
  MakeTemplateMsg(reply, nullptr, -1, MK_QUOTE | MK_NEW);
  EXPECT_EQ(texts(reply), (Texts{" AR> Text\n"}));
}

TEST_F(TemplateTest, TemplateLinesOnlyWhenThereIsNoText) {
  // The file holds a backslash and an 'n' followed by a real line feed, so one template line
  // becomes two. The marker adds nothing, as there is no text to place.
  use_template("In %oeh on %dms %mms %ofn wrote:\\n\n@m\n");
  set_text(reply, {});
  MakeTemplateMsg(reply, &orig, 1, MK_NEW);
  EXPECT_EQ(texts(reply), (Texts{"In OTHER on 05 Mar Joe Sender wrote:\n", "\n"}));
}

TEST_F(TemplateTest, LongLinesComeInPiecesAndNulBytesAreDropped) {
  const std::string long_line(300, 'x');
  // The length 7 is given because the literal has NUL bytes inside and would otherwise end at the
  // first one.
  use_template(long_line + std::string("\nA\0B\n\0\n", 7));
  set_text(reply, {});
  MakeTemplateMsg(reply, &orig, 1, MK_NEW);
  // 300 letters split after 247, one less than kTemplateLine; the remaining 53 keep the line feed.
  EXPECT_EQ(texts(reply), (Texts{std::string(247, 'x'), std::string(53, 'x') + "\n", "AB\n", "\n"}));
}

}  // namespace
}  // namespace tumek
