/*
 * Checks the header and text-row builders by calling them directly and comparing whole strings,
 * blanks included, since the screen relies on exact cell counts. No terminal or loaded message is
 * needed: each case passes its own values and shares no state with the others. Expected addresses
 * are built with show_address itself, so the name-field cases fix the arrangement around an
 * address and not how the address is written.
 */
#include "reader/header_text.h"

#include <gtest/gtest.h>

#include "config/area.h"

namespace tumek {
namespace {

TEST(HeaderText, CountersInBothForms) {
  EXPECT_EQ(counter_status(3, 10, true), "3 of 10 |");
  EXPECT_EQ(counter_top(3, 10, true), "(3 of 10)");
  EXPECT_EQ(counter_status(3, 10, false), "0 of 0 |");
  EXPECT_EQ(counter_top(3, 10, false), "(0 of 0)");
}

TEST(HeaderText, ReplyLinkFields) {
  EXPECT_EQ(reply_to_field(7), "     7+");
  EXPECT_EQ(reply_to_field(0), "       ");
  EXPECT_EQ(reply_to_field(12345678), "1234567");  // never wider than its 7 cells

  std::array<uint32_t, kMaxReplies> r{};
  EXPECT_EQ(replies_field(r), "        ");
  // Slot 0 stays zero, so this also shows that an empty slot before the first link is passed over.
  r[1] = 25;
  EXPECT_EQ(replies_field(r), "+25     ");
  // A second link only doubles the plus sign; 25, the earlier slot, is still the number shown.
  r[3] = 31;
  EXPECT_EQ(replies_field(r), "++25    ");
  r[1] = 1234567;
  EXPECT_EQ(replies_field(r), "++123456");
}

TEST(HeaderText, AttributesInDisplayOrder) {
  EXPECT_EQ(MakeMsgAttrs(ATTR_PRIVATE | ATTR_RECEIVED | ATTR_LOCAL, true), "Pvt Rcv Loc Scn ");
  EXPECT_EQ(MakeMsgAttrs(0, false), "");
  // Bit order differs from display order: kill/sent (bit 7) before hold (bit 9),
  // update request (bit 15) right after file request.
  EXPECT_EQ(MakeMsgAttrs(ATTR_UPDATE_REQUEST | ATTR_HOLD | ATTR_KILL_SENT | ATTR_FILE_REQUEST, false),
            "K/s Frq URq Hld ");
  // All sixteen bits set must give every abbreviation once, in table order, and no "Scn", which
  // comes from the second argument.
  EXPECT_EQ(MakeMsgAttrs(0xFFFF, false),
            "Pvt Cra Rcv Snt Att K/s Frq URq Hld Orp Trs Loc Dir RRq RRc ARq ");
}

// The fidonet flag matters as much as the numbers: without it the name field would take the
// address form.
NetAddress fido(int z, int n, int f) {
  NetAddress a;
  a.zone = z, a.net = n, a.node = f;
  a.flags = NetAddress::fidonet;
  return a;
}

// One address runs through different areas and rows, so only the context decides whether it
// appears. In the last case a missing name gives one blank, and the closing blank makes it two.
TEST(HeaderText, NamesWithAddressesByAreaKind) {
  const NetAddress a = fido(2, 250, 100);
  const std::string addr = show_address(a);
  struct Case {
    uint32_t flags;
    int row;
    std::optional<std::string> name;
    std::string expected;
  } cases[] = {
      {AREA_ECHOMAIL, 1, "Ann", "Ann, " + addr + " "},
      {AREA_ECHOMAIL, 2, "Bob", "Bob "},
      {AREA_NETMAIL, 2, "Bob", "Bob, " + addr + " "},
      {AREA_NETMAIL, 1, std::nullopt, ", " + addr + " "},
      {AREA_LOCAL, 1, "Ann", "Ann "},
      {AREA_LOCAL, 1, std::nullopt, "  "},
  };
  for (const Case& c : cases) {
    NameFieldContext ctx{c.flags, c.row, false, std::nullopt};
    EXPECT_EQ(name_address_text(c.name, a, ctx), c.expected) << c.flags << " row " << c.row;
  }
}

TEST(HeaderText, NameFieldFormsAndWidth) {
  NetAddress inet;
  inet.domain = "ann@example.org";
  inet.flags = NetAddress::internet;
  NameFieldContext echo{AREA_ECHOMAIL, 1, false, std::nullopt};
  const std::string shown = show_address(inet);
  EXPECT_EQ(name_address_text("Ann", inet, echo), shown + " (Ann) ");
  EXPECT_EQ(name_address_text(std::nullopt, inet, echo), shown + " ");

  // A fake address in a UUCP area is shown in the address form, elsewhere as FidoNet.
  NetAddress fake;
  // With only the fake flag set, the area flags alone decide the form.
  fake.flags = NetAddress::fake;
  EXPECT_TRUE(name_field_is_address_form(fake, AREA_UUCP));
  EXPECT_FALSE(name_field_is_address_form(fake, AREA_ECHOMAIL));

  NameFieldContext comma{AREA_NETMAIL, 1, true, std::nullopt};
  EXPECT_EQ(name_address_text("Ann", fido(1, 2, 3), comma), "Ann, ");
  // The missing name gives a comma and a blank, then the field's closing blank follows.
  EXPECT_EQ(name_address_text(std::nullopt, fido(1, 2, 3), comma), ",  ");

  NameFieldContext net{AREA_NETMAIL, 1, false, std::string("Some BBS")};
  EXPECT_EQ(name_address_text("Ann", fido(2, 250, 100), net),
            "Ann, " + show_address(fido(2, 250, 100)) + ", Some BBS ");

  // The 80-character name alone overruns the field, so the cut at 51 drops the address altogether;
  // the closing blank makes 52.
  const std::string field = name_address_text(std::string(80, 'x'), fido(1, 2, 3), echo);
  EXPECT_EQ(field.size(), 52u);
  EXPECT_EQ(field.back(), ' ');
  // Cut by columns, never inside a character.
  std::string cjk;
  // Each character takes three bytes and two columns. A 26th would reach column 52, so 25 remain
  // and the field stops at 50 columns.
  for (int i = 0; i < 30; ++i) cjk += "\u6f22";
  EXPECT_EQ(name_address_text(cjk, fido(1, 2, 3), echo), cjk.substr(0, 25 * 3) + " ");
}

TEST(HeaderText, LineEndMarkers) {
  struct Case {
    const char* text;
    bool cr, eol;
    const char* shown;
  } cases[] = {
      {"para\n", false, false, "para"},   {"para\n", true, false, "para&"},
      {"para\n", true, true, "para&*"},   {"soft", true, true, "soft*"},
      {"soft", false, true, "soft"},      {"", false, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_line_text(c.text, c.cr, c.eol), c.shown) << c.text;
}

// Each pair sets two neighbouring flags in the order of precedence, so swapping two tests in
// line_color would fail here.
TEST(HeaderText, LineColourFirstFlagWins) {
  EXPECT_EQ(line_color(LINE_BLOCK | LINE_QUOTE), MainBlock);
  EXPECT_EQ(line_color(LINE_QUOTE | LINE_KLUDGE), MainQuote);
  EXPECT_EQ(line_color(LINE_KLUDGE | LINE_TEMPLATE), MainKludge);
  EXPECT_EQ(line_color(LINE_TEMPLATE), MainTempl);
  EXPECT_EQ(line_color(0), MainNorm);
  EXPECT_EQ(status_line_text(), " Tumek/UNX v4.00 | ");
  // status_bar_text counts on these 19 cells when it works out where the counter ends.
  EXPECT_EQ(status_line_text().size(), 19u);
}

TEST(HeaderText, StatusBarShowsTheHelpKeyWhereThereIsRoom) {
  const std::string bar = status_bar_text(80, "F1 help");
  // 19 cells of program text, 53 blanks, seven of hint and one closing blank make 80.
  EXPECT_EQ(bar, " Tumek/UNX v4.00 | " + std::string(53, ' ') + "F1 help ");
  EXPECT_EQ(status_bar_text(46, "Alt-H help"), status_line_text() + std::string(27, ' '))
      << "no room beside the counter";
  // The narrowest width that takes this hint: 49 - 1 - 10 = 38, one past the limit of 37.
  EXPECT_EQ(status_bar_text(49, "Alt-H help").substr(38), "Alt-H help ");
  EXPECT_EQ(status_bar_text(80, ""), status_line_text() + std::string(61, ' '));
}

}  // namespace
}  // namespace tumek
