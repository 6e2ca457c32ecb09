// Writes the Hudson message base of the demo setup (tools/make_demo.sh):
// board 1 holds the announcements of a small computer club, board 2 its
// chat, threads with quoted text. The messages go through the system's own
// writer (writemsg) exactly as messages written in the reader do, so the
// base is what a user of the demo would get after a few months of use.
//
// Usage: make_demo_hudson HUDSON_DIR USER_NAME [OWN_ADDRESS]
//   HUDSON_DIR   an existing directory without a Hudson base in it
//   USER_NAME    the demo user; some messages are to and from this name
//   OWN_ADDRESS  the system's address (default 2:999/123)
// Environment: DEMO_NOW, seconds since 1970 of the newest message (default
// now), as for the rest of the demo.
//
// Texts are CP437: 81 hex u-umlaut, 82 e-acute, 84 a-umlaut, 8A e-grave,
// 94 o-umlaut, 96 u-circumflex, 9C pound sign, E1 sharp s, F8 degree
// sign; B3..DA draw boxes. The writer takes text as the reader holds it,
// in UTF-8, so each text is decoded before it is handed over; the writer
// then stores it in the board's set and says so in the CHRS line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/area.h"
#include "config/settings.h"
#include "core/charset.h"
#include "core/netaddr.h"
#include "core/utf8.h"
#include "msgbase/msgrec.h"
#include "msgbase/quick.h"
#include "msgtext/writemail.h"

#include "demo_text.h"

namespace tumek {
namespace {

// The user's name in the tables below; replaced by USER_NAME.
constexpr std::string_view kUser = "@user";

// The seven files of a Hudson base, as the writer and other software name
// them on a case-sensitive file system.
const char* const kBaseFiles[] = {"msginfo.bbs", "msgidx.bbs",   "msghdr.bbs",  "msgtxt.bbs",
                                  "msgtoidx.bbs", "lastread.bbs", "current.bbs"};

// ---------------------------------------------------------------- messages

// One message of a board. Each entry of `body` is a paragraph; a '\n' inside
// one breaks it into lines that stay as they are (lists, tables). In a
// reply, an entry "@qN" quotes paragraph N of the answered message's own
// text (its quotes not counted).
struct Post {
  std::string from;
  std::string to;
  std::string subject;  // a reply without one takes "Re: " and its root's
  std::vector<std::string> body;
  int parent = -1;       // index of the answered message in its thread
  bool privat = false;   // private attribute
  double hours = 0;      // announcements: days ago x 24; replies: hours after the parent
};

struct Thread {
  double days_ago;  // when its first message was written
  std::vector<Post> posts;
};

const std::string kLena = "Lena Vogt";
const std::string kRuth = "Ruth Okafor";
const std::string kTom = "Tom Baxter";
const std::string kSarah = "Sarah Jennings";
const std::string kPete = "Pete Kowalski";
const std::string kAnna = "Anna Novak";
const std::string kJuergen = "J\x81rgen Wei\xe1";
const std::string kBjoern = "Bj\x94rn Str\x94m";
const std::string kUserName(kUser);

// A table of two columns in single-line box characters, as hard lines.
std::string box_table(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t w1 = 0, w2 = 0;
  for (const auto& [a, b] : rows) {
    w1 = std::max(w1, a.size());
    w2 = std::max(w2, b.size());
  }
  const auto rule = [](char left, char middle, char right, size_t a, size_t b) {
    return std::string(1, left) + std::string(a + 2, '\xc4') + middle + std::string(b + 2, '\xc4') + right;
  };
  std::string table = rule('\xda', '\xc2', '\xbf', w1, w2);
  for (const auto& [a, b] : rows) {
    table += "\n\xb3 " + a + std::string(w1 - a.size(), ' ') + " \xb3 " + b + std::string(w2 - b.size(), ' ') + " \xb3";
  }
  return table + "\n" + rule('\xc0', '\xc1', '\xd9', w1, w2);
}

// Board 1: announcements, oldest first. `hours` is how long ago, in hours.
std::vector<Post> club_news() {
  return {
      {kLena, "All", "Welcome to the club news board",
       {"Hello everybody,",
        "this board carries the announcements of the Harbour Computer Club: meetings, the disk library, the "
        "accounts and anything the committee wants every member to read. Please do not answer here; the club "
        "chat board is the place for questions and discussion.",
        "Everything that is posted here also goes on the notice board in the club room.",
        "Lena (chair)"},
       -1, false, 88 * 24 + 5},
      {kRuth, "All", "Minutes of the December meeting",
       {"Minutes of the December meeting, 14 members present.",
        "1. The accounts were approved.\n2. The club room stays on the first floor of the library.\n3. The "
        "disk library gets a second box for the new arrivals.\n4. The BBS gets a second phone line as soon as "
        "the modem is paid for.",
        "Next meeting: the second Thursday of the month, 19:30 as usual.",
        "Ruth"},
       -1, false, 85 * 24 + 2},
      {kTom, "All", "Membership fees for the new year",
       {"The committee decided to keep the fee at \x9c" "12 a year, \x9c" "6 for students and pensioners.",
        "You can pay at any meeting or send a cheque to the club address. Members who have not paid by the end "
        "of the second month lose their upload ratio on the BBS, nothing worse.",
        "Tom (treasurer)"},
       -1, false, 82 * 24 + 20},
      {kSarah, "All", "Disk library: new arrivals",
       {"Four new disks are in the library box:",
        "  DL-101  text editors and a spelling checker\n  DL-102  the complete tosser collection\n  DL-103  "
        "three door games (one is quite good)\n  DL-104  fonts for the dot matrix printer",
        "Borrow them at the meeting; two weeks per disk, please.",
        "Sarah (librarian)"},
       -1, false, 79 * 24 + 18},
      {kPete, "All", "BBS down for maintenance on Sunday",
       {"The BBS will be down on Sunday from 10:00 until about 14:00. The machine gets a new power supply and a "
        "good clean; the old fan sounds like a coffee grinder.",
        "Mail that arrives in the meantime waits at the hub, nothing gets lost.",
        "Pete"},
       -1, false, 75 * 24 + 9},
      {kLena, "All", "Programme for the first quarter",
       {"The programme until spring:",
        box_table({{"First month", "Soldering workshop"},
                   {"Second month", "Swap meet and annual meeting"},
                   {"Third month", "Visit to the telephone museum"}}),
        "All meetings are on the second Thursday at 19:30 in the club room unless the club news say otherwise.",
        "Lena"},
       -1, false, 72 * 24 + 3},
      {kRuth, kUserName, "Welcome to the club",
       {"Hello and welcome!",
        "Thank you for joining the Harbour Computer Club. Your account on the BBS is set up; the club chat is "
        "board 2, and this board has the announcements. The disk library is open at every meeting.",
        "If anything does not work, write to Pete or to me.",
        "Ruth (secretary)"},
       -1, false, 68 * 24 + 21},
      {kPete, "All", "Second phone line is live",
       {"The second line works since last night. Both numbers are on the club web page and in the welcome "
        "screen. The second modem does 33600 on a good day and 28800 on most days.",
        "Pete"},
       -1, false, 65 * 24 + 1},
      {kSarah, "All", "Overdue library disks",
       {"Three disks have been out for more than a month: DL-087, DL-093 and DL-101. Please bring them to the "
        "next meeting, other members are waiting for them.",
        "Sarah"},
       -1, false, 61 * 24 + 15},
      {kLena, "All", "Soldering workshop: bring your own iron",
       {"The soldering workshop is on Thursday. Bring an iron if you have one; we have four for those who "
        "have not. J\x81rgen brings kits for a small serial port tester, \x9c" "3 each.",
        "The iron gets hot (about 350\xf8" "C), so no children without a grown-up, and no cups of tea on the "
        "work bench.",
        "Lena"},
       -1, false, 58 * 24 + 4},
      {kTom, "All", "Club accounts for last year",
       {"The accounts for last year, in short:",
        "  Fees                \x9c  312.00\n  Swap meet stall     \x9c   48.50\n  Phone lines         \x9c -182.40\n"
        "  Hard disk for BBS   \x9c  -89.00\n  Room rent           \x9c  -60.00\n  ---------------------------\n"
        "  Balance             \x9c   29.10",
        "The full accounts are in the club room for anyone who wants to check them.",
        "Tom"},
       -1, false, 54 * 24 + 19},
      {kRuth, "All", "Minutes of the January meeting",
       {"Minutes of the January meeting, 17 members present.",
        "1. The soldering workshop was a success: eleven working serial port testers.\n2. The visit to the "
        "telephone museum is confirmed.\n3. Nominations for the committee are open until the annual meeting.",
        "Ruth"},
       -1, false, 51 * 24 + 10},
      {kPete, "All", "New file areas and upload ratios",
       {"There are two new file areas on the BBS: 'Club photos' and 'Manuals'. The upload ratio is now one to "
        "ten; uploads to the manuals area count double.",
        "Pete"},
       -1, false, 47 * 24 + 7},
      {kJuergen, "All", "Visit from the Gr\x81nwald club",
       {"Our friends from the computer club in Gr\x81nwald would like to visit us at the swap meet. They bring "
        "a table full of old hardware and, they say, the best Apfelstrudel in the district.",
        "If you can put somebody up for the night, please tell me.",
        "J\x81rgen"},
       -1, false, 44 * 24 + 16},
      {kLena, "All", "Swap meet and annual meeting",
       {"The swap meet is on the Saturday after next, 10:00 to 16:00 in the library hall. Tables are free for "
        "members; bring an extension lead.",
        "The annual meeting follows on the Thursday after, with the election of the committee.",
        "Lena"},
       -1, false, 40 * 24 + 2},
      {kSarah, "All", "Manual scanning project",
       {"We have more than sixty paper manuals in the club room, and some of them are falling apart. I would "
        "like to scan them all and put them into the new 'Manuals' file area.",
        "Volunteers with a flatbed scanner, please write to me in the club chat.",
        "Sarah"},
       -1, false, 37 * 24 + 12},
      {kTom, kUserName, "Your membership card",
       {"Hello,",
        "your fee has arrived, thank you. The membership card is ready and waiting for you at the next "
        "meeting; it also gets you a discount at the computer shop on the market square.",
        "Tom"},
       -1, true, 33 * 24 + 8},
      {kPete, "All", "Backups of the message base",
       {"From now on the message base and the user file are copied to tape every night at 04:30, after the "
        "mail hour. The tapes go home with me every Sunday.",
        "Pete"},
       -1, false, 30 * 24 + 6},
      {kRuth, "All", "Minutes of the February meeting",
       {"Minutes of the February meeting, 21 members present, four guests from Gr\x81nwald.",
        "1. The swap meet made \x9c" "48.50 for the club.\n2. Three candidates for the committee.\n3. The "
        "manual scanning project starts next month.",
        "Ruth"},
       -1, false, 26 * 24 + 22},
      {kLena, "All", "Election of the committee",
       {"The candidates for the committee are Lena Vogt (chair), Ruth Okafor (secretary) and Tom Baxter "
        "(treasurer). Members who cannot come to the annual meeting can vote by netmail to me until Wednesday.",
        "Lena"},
       -1, false, 22 * 24 + 9},
      {kPete, "All", "Mail hour moved to 03:00",
       {"The hub asked all nodes to move the mail hour to 03:00. The BBS does not answer calls from 03:00 to "
        "04:00 from tonight on.",
        "Pete"},
       -1, false, 18 * 24 + 14},
      {kSarah, "All", "Library catalogue as a text file",
       {"The catalogue of the disk library is now a text file in the 'Club photos' area (yes, the wrong area, "
        "Pete will move it). It lists all 104 disks with a short description.",
        "Sarah"},
       -1, false, 14 * 24 + 3},
      {kLena, "All", "Results of the election",
       {"All three candidates were elected, with 23 votes each and one abstention. Thank you for your trust.",
        "Lena"},
       -1, false, 10 * 24 + 1},
      {kRuth, "All", "Reminder: meeting on Thursday",
       {"Do not forget the meeting on Thursday. Sarah shows the first scanned manuals, and there is cake.",
        "Ruth"},
       -1, false, 6 * 24 + 17},
      {kTom, kUserName, "Receipt for your fee",
       {"Hello,",
        "this is the receipt for your membership fee of \x9c" "12.00, received in cash at the last meeting.",
        "Tom (treasurer)"},
       -1, false, 3 * 24 + 11},
      {kPete, "All", "Thank you for the new hard disk",
       {"The new hard disk is in and the BBS runs from it since this morning. Thanks to everybody who "
        "chipped in at the swap meet; the old disk goes into the spares box.",
        "Pete"},
       -1, false, 1 * 24 + 2},
  };
}

// Board 2: threads of the club chat.
std::vector<Thread> club_chat() {
  return {
      {44,
       {{kPete, "All", "Which modem for the second line?",
         {"Hi all,",
          "the club can afford one more modem for the second line. The shop on the market square has two on "
          "offer: an internal one for \x9c" "79 and an external one for \x9c" "95.",
          "The external one has lights, which I like, but the internal one needs no extra power socket. What do "
          "you think?",
          "Pete"},
         -1},
        {kTom, "", "",
         {"Hi Pete,", "@q2",
          "External, always. When it hangs you can switch it off without opening the machine, and the lights "
          "tell you what it is doing at three in the morning.",
          "Tom"},
         0, false, 5},
        {kBjoern, "", "",
         {"@q1", "The external one also works with the next machine, whatever that will be.",
          "Bj\x94rn"},
         1, false, 9},
        {kPete, "", "",
         {"@q0", "Fair enough. The external one it is; I order it tomorrow.", "Pete"}, 2, false, 20},
        {kUserName, kPete, "",
         {"Hi Pete,", "@q0", "Will it be on the same number, or does the club get a new one?"}, 3, false, 30},
        {kPete, kUserName, "",
         {"@q1", "A new number; it is announced in the club news as soon as the line works.", "Pete"}, 4, false,
         6}}},
      {39,
       {{kAnna, "All", "Soldering irons",
         {"Hello,",
          "after the workshop I want my own soldering iron. Is a cheap one from the market good enough, or should "
          "I spend more?",
          "Anna"},
         -1},
        {kBjoern, "", "",
         {"@q1",
          "Spend more. A cheap one without temperature control gets too hot, the tip burns away in a month and "
          "the boards suffer. Around 330 to 350\xf8" "C is right for most work.",
          "Bj\x94rn"},
         0, false, 3},
        {kAnna, "", "",
         {"@q0", "Thank you, that makes sense. Which tip do you use for the small stuff?", "Anna"}, 1, false,
         26},
        {kJuergen, kAnna, "",
         {"@q0",
          "A chisel tip of two millimetres does almost everything. The pointed ones look precise, but they do not "
          "carry the heat.",
          "Gr\x81\xe1" "e, J\x81rgen"},
         2, false, 14}}},
      {33,
       {{kSarah, "All", "Old 5.25 inch drives",
         {"Does anybody still have a working 5.25 inch drive? Some of the oldest library disks need copying "
          "before they die.",
          "Sarah"},
         -1},
        {kTom, "", "",
         {"@q0", "I have one in the loft, in an old tower. No idea if it still works.", "Tom"}, 0, false, 4},
        {kUserName, kSarah, "",
         {"Hello Sarah,", "@q0",
          "I have one in my old machine and it read a disk last month. I can bring it to the meeting, "
          "together with a box of blank disks."},
         0, false, 11},
        {kSarah, kUserName, "",
         {"@q1", "That would be wonderful, thank you! I bring the disks that need copying.", "Sarah"}, 2, false,
         7},
        {kAnna, kSarah, "",
         {"@q0", "Clean the heads before you start, old drives collect a lot of dust.", "Anna"}, 0, false, 31}}},
      {27,
       {{kRuth, "All", "Pizza after the meeting?",
         {"Shall we go for a pizza after the meeting on Thursday? The place at the corner is open until "
          "eleven.",
          "Ruth"},
         -1},
        {kJuergen, "", "", {"@q0", "Yes please. I am always hungry after the meetings.", "J\x81rgen"}, 0, false, 2},
        {kLena, "", "", {"@q0", "Count me in, but I have to leave at ten.", "Lena"}, 0, false, 6},
        {kPete, "", "",
         {"@q0", "Only if somebody else carries the modem home for me afterwards.", "Pete"}, 2, false, 5},
        {kRuth, "", "",
         {"@q0", "Deal: I carry the modem, you pay for the garlic bread.", "Ruth"}, 3, false, 3},
        {kTom, "", "",
         {"@q0", "I book a table for eight, just in case.", "Tom"}, 4, false, 12}}},
      {70,
       {{kUserName, "All", "Hello from a new member",
         {"Hello everybody,",
          "I joined the club this week and this is my first message on the board. I run a small point at home "
          "and mostly read the echoes about Unix and old computers.",
          "See you at the next meeting!"},
         -1},
        {kLena, kUserName, "",
         {"Hello and welcome!", "@q1",
          "Then you will get on well with Pete and Bj\x94rn. Come early on Thursday and I show you the club "
          "room.",
          "Lena"},
         0, false, 4},
        {kBjoern, kUserName, "",
         {"@q1", "Welcome! Which machines do you have? I collect the old portables.", "Bj\x94rn"}, 0, false, 9},
        {kUserName, kBjoern, "",
         {"Hi Bj\x94rn,", "@q0",
          "An old laptop with a monochrome screen and a desktop that is far too loud. I will bring the laptop."},
         2, false, 3},
        {kUserName, kLena, "",
         {"Hello Lena,", "@q1", "Thank you, I will be there at seven."}, 1, false, 20}}},
      {20,
       {{kBjoern, "All", "Caf\x82 at the harbour",
         {"The new caf\x82 at the harbour has free power sockets and a good table by the window. Perfect for an "
          "afternoon with the laptop and a pot of tea.",
          "Bj\x94rn"},
         -1},
        {kAnna, "", "",
         {"@q0", "Do they have cake? The cake decides everything.", "Anna"}, 0, false, 7},
        {kBjoern, kAnna, "",
         {"@q0", "Apple cake, still warm, and a very good cr\x8ame br\x96l\x82" "e.", "Bj\x94rn"}, 1, false, 2}}},
      {15,
       {{kSarah, "All", "Scanning manuals: which resolution?",
         {"The scanning project starts. Which resolution should we use? At 300 dpi a manual of 200 pages "
          "takes about 40 MB; at 150 dpi the small print gets hard to read.",
          "Sarah"},
         -1},
        {kPete, "", "",
         {"@q0", "300 dpi, black and white. Disk space is cheap now; bad scans are forever.", "Pete"}, 0, false, 6},
        {kJuergen, kSarah, "",
         {"@q0", "And keep the pictures and schematics in grey, they suffer most in black and white.",
          "J\x81rgen"},
         0, false, 10},
        {kSarah, "", "",
         {"@q0", "Good point, thank you both. So: 300 dpi, text in black and white, pictures in grey.", "Sarah"}, 2,
         false, 8},
        {kTom, kSarah, "",
         {"@q0", "Can I help? My scanner at home is idle most of the time.", "Tom"}, 3, false, 22}}},
      {8,
       {{kAnna, "All", "Typing speed",
         {"I measured my typing speed at the meeting: 48 words a minute on the club's old keyboard, 61 on my own. "
          "Anyone faster?",
          "Anna"},
         -1},
        {kTom, "", "", {"@q0", "Faster, no. Louder, certainly.", "Tom"}, 0, false, 5},
        {kUserName, kAnna, "",
         {"Hi Anna,", "@q0", "About 55 here, but only when nobody is watching."}, 0, false, 28},
        {kAnna, kUserName, "",
         {"@q1", "Nobody watching does not count! Come to the next meeting and type against me.", "Anna"}, 2,
         false, 9}}},
  };
}

// ---------------------------------------------------------------- text

std::string replace_user(const std::string& text, const std::string& user) {
  return text == kUser ? user : text;
}

// Words of `text` in lines of at most `width` characters after `prefix`.
std::vector<std::string> wrap_words(std::string_view text, size_t width, const std::string& prefix) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && prefix.size() + line.size() + 1 + word.size() > width) {
      lines.push_back(prefix + line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(prefix + line);
  return lines;
}

bool is_quote_marker(std::string_view piece) { return piece.size() > 2 && piece.substr(0, 2) == "@q"; }

// The paragraphs a message wrote itself, its quotes left out.
std::vector<std::string> own_paragraphs(const std::vector<std::string>& body) {
  std::vector<std::string> own;
  for (const std::string& p : body)
    if (!is_quote_marker(p)) own.push_back(p);
  return own;
}

// The text lines of a message: paragraphs separated by empty lines; quoted
// paragraphs of `parent` as hard lines with the author's initials.
std::vector<std::string> message_lines(const Post& post, const Post* parent, const std::string& parent_author) {
  std::vector<std::string> lines;
  for (const std::string& piece : post.body) {
    if (!lines.empty()) lines.push_back("\n");
    if (is_quote_marker(piece) && parent) {
      const std::vector<std::string> own = own_paragraphs(parent->body);
      const size_t n = static_cast<size_t>(std::atoi(piece.c_str() + 2));
      if (n >= own.size()) continue;
      const std::string prefix = " " + initials(parent_author) + "> ";
      size_t start = 0;
      while (start <= own[n].size()) {
        size_t end = own[n].find('\n', start);
        if (end == std::string::npos) end = own[n].size();
        for (const std::string& l : wrap_words(std::string_view(own[n]).substr(start, end - start), 72, prefix))
          lines.push_back(l + "\n");
        start = end + 1;
      }
      continue;
    }
    // A paragraph is one line that the reader wraps; '\n' keeps line breaks.
    size_t start = 0;
    while (start <= piece.size()) {
      size_t end = piece.find('\n', start);
      if (end == std::string::npos) end = piece.size();
      lines.push_back(piece.substr(start, end - start) + "\n");
      start = end + 1;
    }
  }
  return lines;
}

// ---------------------------------------------------------------- writing

struct Base {
  std::string user;
  NetAddress own;
  time_t now = 0;
};

// A text of the tables above (or the user's name from the command line,
// which is taken as it comes when it is UTF-8 already) as UTF-8.
std::string from_cp437(const std::string& text) { return IsValidUtf8(text) ? text : DecodeText(text, "CP437"); }

// Stores one message in the current area through the writer; the MSGID it
// was given, or nothing when it could not be written.
std::optional<std::string> store(const Base& base, const Post& post, time_t when, const std::vector<std::string>& lines,
                                 const std::optional<std::string>& reply, const std::string& subject, bool received) {
  MsgArea& area = CurArea();
  MessageRecord msg;
  clearmsg(msg);
  msg.flags = MSG_NEW;
  msg.msgnum = area.msg_count + 1;
  msg.from_name = from_cp437(replace_user(post.from, base.user));
  msg.to_name = from_cp437(replace_user(post.to, base.user));
  msg.subject = from_cp437(subject);
  msg.date_written = when;
  msg.from_addr = base.own;
  msg.to_addr = base.own;
  msg.reply = reply;
  if (post.privat) msg.attrib |= ATTR_PRIVATE;
  if (received) msg.attrib |= ATTR_RECEIVED;
  // Every line ends in a line feed, so the writer keeps the breaks as they
  // are; the reader finds the quotes by their prefix.
  TextLine* last = nullptr;
  for (const std::string& l : lines) {
    last = InsertAfter(last, from_cp437(l));
    if (!msg.text) msg.text = last;
  }
  if (writemsg(msg) != 1) return std::nullopt;
  ++area.msg_count;
  return msg.msgid.value_or("");
}

// A message to the user that is older than the last one read counts as
// received, as the reader would have marked it.
bool to_user_and_read(const Post& post, size_t position, uint32_t lastread) {
  return post.to == kUser && position < lastread;
}

bool open_board(size_t index) {
  switch_vars.current_area = static_cast<int32_t>(index);
  MsgArea& area = CurArea();
  area.msg_count = msgdo[BASE_HUDSON].AreaOpen(area);
  return area.status != 0;
}

// Records the last message read and closes the board.
void close_board(uint32_t lastread) {
  MsgArea& area = CurArea();
  area.curr_msg = area.lastread_msg = std::min(lastread, area.msg_count);
  msgdo[BASE_HUDSON].AreaSetLast(area);
  msgdo[BASE_HUDSON].AreaClose();
}

// A few minutes more or less, so that not every message is written at the
// same minute of the hour.
time_t jitter(size_t n) { return static_cast<time_t>((n * 37 + 11) % 53) * 60; }

bool write_news(const Base& base, uint32_t lastread) {
  const std::vector<Post> posts = club_news();
  size_t position = 0;
  for (const Post& post : posts) {
    const time_t when = base.now - static_cast<time_t>(post.hours * 3600) - jitter(position);
    if (!store(base, post, when, message_lines(post, nullptr, ""), std::nullopt, post.subject,
               to_user_and_read(post, position++, lastread)))
      return false;
  }
  return true;
}

// One message of the chat with what it needs from its thread.
struct ChatItem {
  time_t when;
  size_t thread;
  size_t index;
};

bool write_chat(const Base& base, uint32_t lastread) {
  const std::vector<Thread> threads = club_chat();
  std::vector<ChatItem> items;
  std::vector<std::vector<time_t>> times(threads.size());
  for (size_t t = 0; t < threads.size(); ++t) {
    for (size_t i = 0; i < threads[t].posts.size(); ++i) {
      const Post& p = threads[t].posts[i];
      time_t when = p.parent < 0 ? base.now - static_cast<time_t>(threads[t].days_ago * 86400) - jitter(t)
                                 : times[t][static_cast<size_t>(p.parent)] + static_cast<time_t>(p.hours * 3600) +
                                       jitter(t + i);
      // Nothing is written after the newest message of the demo; equal
      // times keep the thread's order, so an answer never precedes its parent.
      when = std::min(when, base.now);
      times[t].push_back(when);
      items.push_back({when, t, i});
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const ChatItem& a, const ChatItem& b) { return a.when < b.when; });

  std::vector<std::vector<std::optional<std::string>>> msgids(threads.size());
  for (size_t t = 0; t < threads.size(); ++t) msgids[t].resize(threads[t].posts.size());
  size_t position = 0;
  for (const ChatItem& item : items) {
    const Thread& thread = threads[item.thread];
    const Post& post = thread.posts[item.index];
    const Post* parent = post.parent < 0 ? nullptr : &thread.posts[static_cast<size_t>(post.parent)];
    std::string to = post.to;
    if (to.empty() && parent) to = parent->from;
    Post addressed = post;
    addressed.to = to;
    const std::string subject = parent ? "Re: " + thread.posts[0].subject : post.subject;
    const std::optional<std::string> reply = parent ? msgids[item.thread][static_cast<size_t>(post.parent)] : std::nullopt;
    const std::string parent_author = parent ? replace_user(parent->from, base.user) : "";
    auto id = store(base, addressed, item.when, message_lines(post, parent, parent_author), reply, subject,
                    to_user_and_read(addressed, position++, lastread));
    if (!id) return false;
    if (!id->empty()) msgids[item.thread][item.index] = *id;
  }
  return true;
}

// ---------------------------------------------------------------- set-up

bool base_present(const std::string& dir) {
  for (const char* name : kBaseFiles)
    if (::access(quick_file_path(dir, name).c_str(), F_OK) == 0) return true;
  return false;
}

bool create_empty_files(const std::string& dir) {
  for (const char* name : kBaseFiles) {
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// The configuration a user of the demo has: the name, the address, the
// base's directory and its two boards, as tumek.cfg gives them.
bool configure(const std::string& dir, const std::string& user, const NetAddress& own) {
  InitVars();
  user_list[0].name = user;
  string_vars.username = user;
  alias = {own};
  string_vars.quickbbs_path = dir;
  switch_vars.MSGIDs = 1;
  switch_vars.UsePID = 1;
  arealist.clear();
  return parsemail(true, "l \"Club news (Hudson board 1)\" 1") == AreaStatus::added &&
         parsemail(true, "l \"Club chat (Hudson board 2)\" 2") == AreaStatus::added && arealist.size() == 2;
}

int fail(const char* what) {
  std::fprintf(stderr, "make_demo_hudson: %s\n", what);
  return 1;
}

int run(int argc, char** argv) {
  if (argc < 3 || argc > 4) return fail("usage: make_demo_hudson HUDSON_DIR USER_NAME [OWN_ADDRESS]");
  const std::string dir = argv[1];
  const std::string user = argv[2];
  if (user.empty() || user.size() > 35) return fail("the user name must have 1 to 35 characters");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("HUDSON_DIR is not a directory");
  // A base that is there belongs to somebody; the demo never writes into it.
  if (base_present(dir)) return fail("HUDSON_DIR already holds a Hudson base; not touching it");

  const NetAddress own = parsenode(argc == 4 ? argv[3] : "2:999/123");
  if (!own.has(NetAddress::fidonet) || own.has(NetAddress::fake)) return fail("OWN_ADDRESS is not an address");
  Base base{user, own, std::time(nullptr)};
  if (const char* now = std::getenv("DEMO_NOW"); now && *now) base.now = static_cast<time_t>(std::strtoll(now, nullptr, 10));

  if (!create_empty_files(dir)) return fail("cannot create the base files");
  if (!configure(dir, user, own)) return fail("cannot set up the two boards");

  // Most of the news has been read already; of the chat, the older half.
  const uint32_t news_read = 22, chat_read = 20;
  if (!open_board(0) || !write_news(base, news_read)) return fail("writing board 1 failed");
  close_board(news_read);
  if (!open_board(1) || !write_chat(base, chat_read)) return fail("writing board 2 failed");
  close_board(chat_read);
  QuickCloseFiles();

  // What a reader sees: both boards with every message written.
  size_t chat = 0;
  for (const Thread& t : club_chat()) chat += t.posts.size();
  const size_t expected[] = {club_news().size(), chat};
  for (size_t i = 0; i < 2; ++i) {
    if (!open_board(i) || CurArea().msg_count != expected[i]) return fail("the written base does not read back");
    msgdo[BASE_HUDSON].AreaClose();
  }
  QuickCloseFiles();
  std::printf("make_demo_hudson: %zu messages on board 1, %zu on board 2\n", expected[0], expected[1]);
  return 0;
}

}  // namespace
}  // namespace tumek

int main(int argc, char** argv) { return tumek::run(argc, argv); }
