/*
 * Checks how a stored message turns into a record: a test fills a FidoMsg with raw bytes, the
 * fixture stores it in an area and reads it back, and the test compares the record's fields, flags
 * and lines. Globals such as switch_vars, maxx, set_rcvd and string_vars steer the reading, so
 * they must be set before the read they are meant for. Stored carriage returns come back as line
 * feeds, and an expected list of lines ends in an empty entry, even when all stored lines are
 * hidden.
 */
#include "msgtext/readmail.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/netaddr.h"
#include "core/normalc.h"
#include "msgtext/test_area.h"

namespace tumek {
namespace {

using msgtext_test::AreaTest;
using msgtext_test::FidoMsg;
using msgtext_test::texts;
using Lines = std::vector<std::string>;

// Leaves out the domain and a zero point, so an address taken with domain "othernet" still
// compares as "7:1/2.3".
std::string addr4(const NetAddress& a) { return show_4d(a); }

class ReadMsg : public AreaTest {};

TEST_F(ReadMsg, ControlLinesFillTheRecordAndAreHidden) {
  make_area(AREA_NETMAIL);
  FidoMsg m;
  // The literal is split before FMPT because F is a hex digit: unsplit, "\x01F" would be read as
  // one escape of value 1F. The same holds for DOMAIN, EOT, CHRS and CODEPAGE; INTL, TOPT and SOT
  // need no split.
  m.text =
      "\x01INTL 2:250/100 1:1/1\r\x01" "FMPT 5\r\x01TOPT 3\r\x01MSGID:  1:1/1.5 abcd1234\r"
      "\x01REPLY: 2:250/100 12345678\r\x01PID: Other 1\rHello\r";
  MessagePtr msg = read_one(m);
  ASSERT_TRUE(msg);
  // INTL names the addressee first and the sender second, without points; TOPT adds the 3 here and
  // FMPT the 5 below.
  EXPECT_EQ(addr4(msg->to_addr), "2:250/100.3");
  EXPECT_EQ(addr4(msg->from_addr), "1:1/1.5");
  EXPECT_EQ(msg->msgid, "1:1/1.5 abcd1234");
  EXPECT_EQ(msg->reply, "2:250/100 12345678");
  EXPECT_EQ(texts(*msg), (Lines{"Hello\n", ""}));
  // The first line of the list is "Hello", as hidden control lines never enter it; PID has no
  // field to fill but is hidden all the same.
  EXPECT_EQ(msg->text->flags, 0u);
}

TEST_F(ReadMsg, ControlLineOrderDecidesPoints) {
  make_area(AREA_NETMAIL);
  // In the second row INTL replaces the whole address after FMPT has set its point, so the point
  // survives only because ReadState remembers it. "2:1/1" in the third row is the sender from the
  // stored header, left untouched.
  struct Case { const char* text; const char* from; } cases[] = {
      {"\x01INTL 2:250/100 1:1/1\r\x01" "FMPT 5\r", "1:1/1.5"},
      {"\x01" "FMPT 5\r\x01INTL 2:250/100 1:1/1\r", "1:1/1.5"},  // a tosser's order: the point stays
      {"\x01INTL 2:250/100\r", "2:1/1"},                         // one address only: ignored
      {"\x01INTL junk 1:1/1\r", "1:1/1"},                         // a bad half is ignored alone
      {"\x01" "DOMAIN fidonet 2:250/100.0 othernet 7:1/2.3\r", "7:1/2.3"},
  };
  for (const auto& c : cases) {
    FidoMsg m;
    m.text = c.text;
    MessagePtr msg = read_one(m);
    ASSERT_TRUE(msg);
    EXPECT_EQ(addr4(msg->from_addr), c.from) << c.text;
    CurBase().AreaClose();
  }
}

TEST_F(ReadMsg, DomainLineGivesDomains) {
  make_area(AREA_NETMAIL);
  FidoMsg m;
  // Each domain stands before its address, addressee first, and is put into the address after
  // parsing; the point .0 is not shown.
  m.text = "\x01" "DOMAIN fidonet 2:250/200.0 othernet 7:1/2.3\rx\r";
  MessagePtr msg = read_one(m);
  EXPECT_EQ(show_address(msg->to_addr), "2:250/200@fidonet");
  EXPECT_EQ(show_address(msg->from_addr), "7:1/2.3@othernet");
}

TEST_F(ReadMsg, ShowNotesKeepsControlLinesAsKludges) {
  make_area(AREA_ECHOMAIL);
  FidoMsg m;
  m.text = "\x01MSGID: 1:1/1 1\r\x01PID: x\r";
  MessagePtr off = read_one(m);
  EXPECT_EQ(texts(*off), (Lines{""}));

  switch_vars.ShowNotes = 1;
  // The switches are looked at while reading, so the same stored message is read again instead of
  // changing the first record.
  MessagePtr on = readmsg(1);
  EXPECT_EQ(texts(*on), (Lines{"\x01MSGID: 1:1/1 1\n", "\x01PID: x\n", ""}));
  EXPECT_EQ(on->text->flags, static_cast<uint32_t>(LINE_KLUDGE));
  EXPECT_EQ(on->msgid, "1:1/1 1");
}

TEST_F(ReadMsg, TrailerLinesHiddenOutsideSotSection) {
  make_area(AREA_ECHOMAIL);
  FidoMsg m;
  // Between SOT and EOT the SEEN-BY and "---" lines count as text. After EOT the same kinds of
  // line are hidden, and so is the empty line. "----" is no tear line anywhere, since the test
  // wants exactly three dashes at the start.
  m.text =
      "\x01SOT:\rText\rSEEN-BY: 1/1\r---- a rule\r--- inside\r\x01" "EOT:\r\r"
      "--- Tear 1\r * Origin: Somewhere (2:250/300.4)\rSEEN-BY: 250/100 300\r\x01PATH: 250/300\r";
  MessagePtr msg = read_one(m);
  EXPECT_EQ(texts(*msg), (Lines{"Text\n", "SEEN-BY: 1/1\n", "---- a rule\n", "--- inside\n", ""}));
  EXPECT_TRUE(msg->flags & MSG_SOT_EOT);
  // The origin line is hidden, yet its address is taken, because take_line reads the address
  // before it decides on hiding.
  EXPECT_EQ(addr4(msg->from_addr), "2:250/300.4");

  // SEEN_BYs shows the trailer but not the control lines, so SOT, EOT and PATH stay out. The empty
  // line after EOT comes back, and the flag is not set, as it stands for a trailer that was
  // hidden.
  switch_vars.SEEN_BYs = 1;
  MessagePtr shown = readmsg(1);
  EXPECT_EQ(texts(*shown), (Lines{"Text\n", "SEEN-BY: 1/1\n", "---- a rule\n", "--- inside\n", "\n",
                                  "--- Tear 1\n", " * Origin: Somewhere (2:250/300.4)\n",
                                  "SEEN-BY: 250/100 300\n", ""}));
  EXPECT_FALSE(shown->flags & MSG_SOT_EOT);
}

TEST_F(ReadMsg, RestOfLongHiddenLineStaysHidden) {
  make_area(AREA_ECHOMAIL);
  FidoMsg m;
  // Only the start of the line bears "SEEN-BY:". If the base hands it over in pieces, a later
  // piece looked at alone would pass as text; read_lines therefore joins them first.
  std::string seen_by = "SEEN-BY:";
  while (seen_by.size() < 5000) seen_by += " 250/" + std::to_string(seen_by.size());
  m.text = "Text\r--- T\r * Origin: O (2:250/1)\r" + seen_by + "\r\x01PATH: 250/1\r";
  MessagePtr msg = read_one(m);
  EXPECT_EQ(texts(*msg), (Lines{"Text\n", ""}));
}

TEST_F(ReadMsg, OriginAddress) {
  // The last opening parenthesis counts and the address starts at the first digit behind it, so
  // "(b)" and "Site " are passed over. Without parentheses only the fake flag is added, and the
  // address of that row is not compared. The origin line is hidden in the local area too, though
  // its address is not taken there.
  struct Case { uint32_t area; const char* origin; const char* from; bool fake; } cases[] = {
      {AREA_ECHOMAIL, " * Origin: Home (2:250/300)\r", "2:250/300", false},
      {AREA_ECHOMAIL, " * Origin: A (b) (Site 1:2/3.4@fidonet)\r", "1:2/3.4", false},
      {AREA_ECHOMAIL, " * Origin: no parentheses\r", "1:1/1", true},
      {AREA_LOCAL, " * Origin: Home (2:250/300)\r", "2:1/1", false},  // echomail only
  };
  for (const auto& c : cases) {
    make_area(c.area);
    FidoMsg m;
    m.text = std::string("Hi\r") + c.origin;
    MessagePtr msg = read_one(m);
    if (c.fake) {
      EXPECT_TRUE(msg->from_addr.has(NetAddress::fake)) << c.origin;
    } else {
      EXPECT_EQ(addr4(msg->from_addr), c.from) << c.origin;
    }
    EXPECT_EQ(texts(*msg), (Lines{"Hi\n", ""})) << c.origin;
    CurBase().AreaClose();
  }
}

TEST_F(ReadMsg, GatedHeaderLinesInUucpArea) {
  make_area(AREA_UUCP);
  FidoMsg m;
  // The empty line ends the gateway header, so the second "From:" stays in the text and does not
  // replace the sender. The blanks behind the "To:" address are trimmed.
  m.text = "From: joe@example.com (Joe Gated)\rTo: ann@example.org  \r\rFrom: later (Not Taken)\r";
  MessagePtr msg = read_one(m);
  EXPECT_EQ(msg->from_name, "Joe Gated");
  EXPECT_EQ(msg->from_addr.domain, "joe@example.com");
  EXPECT_TRUE(msg->from_addr.has(NetAddress::internet));
  EXPECT_FALSE(msg->from_addr.has(NetAddress::fidonet));
  EXPECT_EQ(msg->to_addr.domain, "ann@example.org");
  EXPECT_TRUE(msg->to_addr.has(NetAddress::internet));
  EXPECT_EQ(texts(*msg), (Lines{"\n", "From: later (Not Taken)\n", ""}));

  FidoMsg bang;
  // With no parentheses the name falls back to "UUCP", and with no '@' the address counts as a
  // bang path.
  bang.text = "From: host!joe\r\rtext\r";
  put(2, bang);
  open_area();
  MessagePtr b = readmsg(2);
  EXPECT_EQ(b->from_name, "UUCP");
  EXPECT_EQ(b->from_addr.domain, "host!joe");
  EXPECT_TRUE(b->from_addr.has(NetAddress::bangpath));
}

TEST_F(ReadMsg, NewsAreaTakesOnlyTheSender) {
  make_area(AREA_NEWS);
  FidoMsg m;
  // "To:" is taken in uucp areas only; here it stays as text and does not end the header, so the
  // "From:" after it is still found.
  m.text = "To: ann@example.org\rFrom: joe@example.com (Joe Gated)\r\rtext\r";
  MessagePtr msg = read_one(m);
  EXPECT_EQ(msg->from_name, "Joe Gated");
  EXPECT_EQ(msg->from_addr.domain, "joe@example.com");
  EXPECT_FALSE(msg->to_addr.has(NetAddress::internet));
  EXPECT_EQ(texts(*msg), (Lines{"To: ann@example.org\n", "\n", "text\n", ""}));
}

TEST_F(ReadMsg, TabsAndRawBytes) {
  make_area(AREA_ECHOMAIL);
  switch_vars.expand_tabs = 1;
  switch_vars.tab_size = 8;
  FidoMsg m;
  // CR LF line ends and soft returns (8D hex) from other software.
  m.text = "a\tb\r\nsoft\x8dreturn\r\n\x01SOT:\r";
  MessagePtr msg = read_one(m);
  // A tab becomes tab_size blanks whatever its column: eight stand after "a", where a tab stop
  // would give seven.
  EXPECT_EQ(texts(*msg), (Lines{"a        b\n", "softreturn\n", ""}));
  EXPECT_EQ(stripSoft, 0);  // an SOT line keeps soft returns from then on
}

TEST_F(ReadMsg, LongLinesFitTheScreen) {
  make_area(AREA_ECHOMAIL);
  maxx = 40;
  std::string words;
  for (int i = 0; i < 12; ++i) words += "word" + std::to_string(i) + " ";
  std::string kludge = "\x01" "PATH: " + std::string(60, '1');
  FidoMsg m;
  m.text = words + "\r AB> " + words + "\r" + kludge + "\r";
  switch_vars.ShowNotes = 1;
  MessagePtr msg = read_one(m);
  auto t = texts(*msg);
  // The words take 74 columns, so at 40 the plain and the quoted paragraph need two lines each at
  // least; the control line and the empty last line make six.
  ASSERT_GE(t.size(), 6u);
  for (TextLine* l = msg->text; l; l = l->next) {
    if (l->flags & LINE_KLUDGE) {
      EXPECT_EQ(l->text, kludge + "\n");  // control lines are never wrapped
      continue;
    }
    EXPECT_LE(l->text.size(), 40u) << l->text;
    if (l->text.rfind(" AB> ", 0) == 0) {
      EXPECT_TRUE(l->flags & LINE_QUOTE);
    }
  }
}

// A message read at one width and fitted to another in memory has the lines
// and flags of the message read at that width: plain and quoted paragraphs,
// a word longer than the screen, a control line, and a last line without a
// line end.
TEST_F(ReadMsg, RefitInMemoryIsReadingAtTheNewWidth) {
  make_area(AREA_ECHOMAIL);
  switch_vars.ShowNotes = 1;
  std::string words;
  // Double blanks after every seventh word show whether joining the pieces gives back the blanks
  // at a cut.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + (i % 7 ? " " : "  ");
  FidoMsg m;
  // The 190 letters fit whole into 200 columns but must be split inside the word at 80, 97 and
  // 120.
  m.text = words + "\r AB> " + words + "\r" + std::string(190, 'x') + "\r\x01PATH: " + std::string(120, '1') +
           "\r\rLast " + words;
  // Flags are compared along with the text, so a quote or word-split mark left over from the old
  // width fails the test.
  auto lines = [](const MessageRecord& msg) {
    Lines out;
    for (const TextLine* l = msg.text; l; l = l->next) out.push_back(std::to_string(l->flags) + "|" + l->text);
    return out;
  };
  for (auto [from, to] : {std::pair{200, 80}, std::pair{80, 200}, std::pair{80, 97}, std::pair{120, 120}}) {
    maxx = to;
    const Lines want = lines(*read_one(m));
    // The global width stays at the old value during refit_text, which must go by its argument
    // alone.
    maxx = from;
    MessagePtr msg = read_one(m);
    refit_text(*msg, to);
    EXPECT_EQ(lines(*msg), want) << from << " to " << to;
  }
}

TEST_F(ReadMsg, MarksMessagesToTheUserReceived) {
  struct Case {
    uint32_t area; unsigned dest_node; int set_rcvd; bool received;
    std::string to = "ANN READER", text = "x\r", user = "Ann Reader";
  } cases[] = {
      {AREA_ECHOMAIL, 999, 1, true},   // outside netmail the address does not matter
      {AREA_NETMAIL, 100, 1, true},
      {AREA_NETMAIL, 200, 1, false},   // to the user's name at another address
      {AREA_ECHOMAIL, 100, 0, false},  // a search reads without marking
      // The name in the message's own set, compared in any case: "ÄNN RËADER".
      {AREA_ECHOMAIL, 100, 1, true, "\xC4NN R\xCB" "ADER", "\x01" "CHRS: LATIN-1 2\rx\r", "\u00E4nn r\u00EBader"},
      {AREA_ECHOMAIL, 100, 1, false, "\xC4NN R\xCB" "ADER", "x\r", "\u00E4nn r\u00EBader"},  // CP437: another name
  };
  for (const auto& c : cases) {
    string_vars.username = c.user;
    make_area(c.area);
    // The global outlasts the case, so each row sets it anew.
    set_rcvd = c.set_rcvd;
    FidoMsg m;
    m.to = c.to;
    m.dest_node = c.dest_node;
    m.text = c.text;
    MessagePtr msg = read_one(m);
    EXPECT_EQ((msg->attrib & ATTR_RECEIVED) != 0, c.received) << c.dest_node;
    EXPECT_EQ((msg->flags & MSG_JUST_RECEIVED) != 0, c.received);
    // The header is read again to show that the mark reached the base, not just the record in
    // memory. In an unmarked message the stored count stays 0, even where the record's own
    // times_read went up.
    MessagePtr stored = CurBase().ReadHeader(1, RD_HEADER_ONLY);
    EXPECT_EQ((stored->attrib & ATTR_RECEIVED) != 0, c.received);
    EXPECT_EQ(stored->times_read, c.received ? 1 : 0);
    CurBase().AreaClose();
  }
}

TEST_F(ReadMsg, MissingMessageGivesNull) {
  make_area(AREA_ECHOMAIL);
  EXPECT_EQ(open_area(), 0u);
  EXPECT_EQ(readmsg(1), nullptr);
}

TEST(ReadHelpers, KillTrailingLF) {
  // Despite the name the cut is at the first line feed, so "def" goes as well.
  std::optional<std::string> t = "abc\ndef\n";
  KillTrailingLF(t);
  EXPECT_EQ(t, "abc");
  std::optional<std::string> none;
  KillTrailingLF(none);
  EXPECT_FALSE(none);
}

// Text, names and subject in the set the message names, else the area's,
// else the configuration's; soft returns are dropped only where byte 8D is
// no letter.
TEST_F(ReadMsg, EachMessageIsReadInItsCharacterSet) {
  // Byte 8D is kept as "Н" under CP866 but dropped from "caf\x82\x8D" under CP437. An unknown name
  // such as KLINGON counts as no declaration, so the area's set applies. Bytes that are not valid
  // UTF-8 each give U+FFFD, while the "(" after the broken C3 is kept.
  struct Case {
    const char* area_set;  // null: none
    std::string from, text;
    const char* want_from;
    Lines want;
    const char* charset;
  } cases[] = {
      {nullptr, "\x8F\xA5\xE2\xE0", "\x01" "CHRS: CP866 2\r\x8D\xA5\xE2\r", "Петр", {"Нет\n", ""}, "CP866"},
      {nullptr, "x", "\x01" "CHRS: KOI8-R 2\r\xF0\xD2\xC9\xD7\xC5\xD4\r", "x", {"Привет\n", ""}, "KOI8-R"},
      {nullptr, "Ren\xC3\xA9", "\x01" "CHRS: UTF-8 4\r\xE4\xB8\xAD e\xCC\x81 \xF0\x9F\x98\x80\r", "René",
       {"中 e\u0301 😀\n", ""}, "UTF-8"},
      {nullptr, "x", "\x01" "CHARSET: LATIN1\rcaf\xE9\r", "x", {"café\n", ""}, "LATIN-1"},
      {nullptr, "x", "\x01" "CODEPAGE: 437\rcaf\x82\x8D\r", "x", {"café\n", ""}, "CP437"},
      {nullptr, "x", "caf\x82\r", "x", {"café\n", ""}, "CP437"},
      {"CP866", "x", "\x8D\xA5\xE2\r", "x", {"Нет\n", ""}, "CP866"},
      {"CP866", "x", "\x01" "CHRS: KLINGON 2\r\x8D\xA5\xE2\r", "x", {"Нет\n", ""}, "CP866"},
      {nullptr, "x", "\x01" "CHRS: UTF-8 4\rbad \xC3( \xFF\r", "x", {"bad \uFFFD( \uFFFD\n", ""}, "UTF-8"},
  };
  make_area(AREA_NETMAIL);
  for (const auto& c : cases) {
    // One area serves all rows, so a set given by an earlier row must be cleared first.
    CurArea().charset.reset();
    if (c.area_set) CurArea().charset = c.area_set;
    FidoMsg m;
    m.from = c.from;
    m.text = c.text;
    MessagePtr msg = read_one(m);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->from_name, c.want_from) << c.text;
    EXPECT_EQ(texts(*msg), c.want) << c.text;
    EXPECT_EQ(msg->charset, c.charset) << c.text;
    CurBase().AreaClose();
  }
}

// A tosser's Squish base of CP866 mail: byte 8D hex is the letter "Н" in
// it, read as a letter wherever it stands in the text.
TEST_F(ReadMsg, TossedCyrillicSquishKeepsTheLetterThatIsASoftReturnElsewhere) {
  const std::string fixture = std::string(TUMEK_FIXTURES_DIR) + "/hpt-tossed/tossed/cyr.squish";
  const std::string path = dir_.file("cyr.squish");
  for (const char* ext : {".sqd", ".sqi"}) {
    std::filesystem::copy_file(fixture + ext, path + ext);
    // The copies get owner read and write permission whatever the mode of the fixture files, as
    // reading can write a header back.
    std::filesystem::permissions(path + ext, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  BaseTest::make_area(BASE_SQUISH, path, AREA_ECHOMAIL).path = path;
  ASSERT_EQ(open_area(), 9u);
  const auto text_of = [](const MessageRecord& msg) {
    std::string all;
    for (const std::string& line : texts(msg)) all += line;
    return all;
  };
  struct {
    uint32_t n;
    const char* shown;
  } cases[] = {
      {1, "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ\n"},
      {9, "Нн рр (0x8D/0xAD/0xE0 в CP866).\n"},
  };
  for (const auto& c : cases) {
    MessagePtr msg = readmsg(c.n);
    ASSERT_TRUE(msg) << c.n;
    EXPECT_EQ(msg->charset, "CP866");
    EXPECT_NE(text_of(*msg).find(c.shown), std::string::npos) << text_of(*msg);
  }
}

TEST_F(ReadMsg, LongLinesAreFittedByColumnsNotBytes) {
  make_area(AREA_LOCAL);
  FidoMsg m;
  std::string word = "\xE2\xE0\xA8";  // "три" in CP866, one byte a letter
  std::string line;
  // In UTF-8 each letter takes two bytes, so the 76 columns become 133 bytes; a width counted in
  // bytes would cut the line too early.
  for (int i = 0; i < 19; ++i) line += word + " ";  // 76 columns
  m.text = "\x01" "CHRS: CP866 2\r" + line + "\r";
  MessagePtr msg = read_one(m);
  ASSERT_TRUE(msg);
  EXPECT_EQ(texts(*msg).size(), 2u) << "76 columns fit the screen in one line";
}

}  // namespace
}  // namespace tumek
