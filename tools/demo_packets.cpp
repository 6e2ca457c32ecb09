// Writes the mail of the demo setup as FidoNet type 2+ packets, ready for a
// tosser: three echomail areas full of threads, a local area of notes and a
// handful of netmails to and from the demo user. Everything is made up here;
// a fixed seed makes every run write the same messages (only the dates move
// with the time given on the command line).
//
// Usage: demo_packets OUTDIR NOW USER OWN-ADDRESS UPLINK-ADDRESS
//   OUTDIR        where the *.pkt files go
//   NOW           seconds since 1970 of the newest message ("now" if empty)
//   USER          the demo user's name
//   OWN-ADDRESS   the demo system's address, e.g. 2:999/123
//   UPLINK        the system the packets come from, e.g. 2:999/1
// Prints one line per packet: the area tag (NETMAIL for netmail) and the
// number of messages in it.
//
// Packet layout (all numbers little-endian): a 58-byte header (FSC-0039
// type 2+), then packed messages (type 2, fourteen header bytes, date text,
// to, from, subject and text, each ended by a zero byte), then two zero bytes.
// Message text ends its lines with CR; control lines begin with 01 hex.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------- addresses

struct Addr {
  int zone = 0, net = 0, node = 0, point = 0;
};

bool parse_addr(std::string_view text, Addr& a) {
  return std::sscanf(std::string(text).c_str(), "%d:%d/%d.%d", &a.zone, &a.net, &a.node, &a.point) >= 3;
}

std::string show(const Addr& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point) s += "." + std::to_string(a.point);
  return s;
}

std::string show_2d(const Addr& a) { return std::to_string(a.net) + "/" + std::to_string(a.node); }

// ---------------------------------------------------------------- random

// A small generator of our own, so the same seed gives the same mail with
// every compiler and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed ? seed : 1) {}
  uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<uint32_t>(s_ >> 16);
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& v) { return v[below(static_cast<int>(v.size()))]; }

 private:
  uint64_t s_;
};

// ---------------------------------------------------------------- people

// Names and texts are CP437: 84 hex is a-umlaut, 94 hex o-umlaut, 81 hex
// u-umlaut, A4 hex n-tilde, E1 hex sharp s.
struct Person {
  std::string name;
  Addr addr;
  std::string bbs;      // origin line text
  std::string program;  // tear line and PID
  bool hard_wrap;       // editor breaks paragraphs into lines of 72
  bool cp437;           // writes a CHRS line
};

std::vector<Person> make_people() {
  return {
      {"Martin Holub", {2, 999, 45, 0}, "The Quiet Harbour BBS", "Inkwell/2 1.4", false, false},
      {"Sarah Jennings", {2, 999, 12, 0}, "Lakeside Node - open all night", "Wren 0.9.7", true, false},
      {"Pete Kowalski", {2, 998, 7, 0}, "Rusty Floppy BBS, home of bad puns", "Quillpost 3.02", false, false},
      {"Mikko H\x84m\x84l\x84inen", {2, 998, 30, 0}, "Northwind Point", "Inkwell/2 1.4", false, true},
      {"Bj\x94rn Str\x94m", {2, 999, 45, 3}, "The Quiet Harbour BBS", "Wren 0.9.7", true, true},
      {"Lena Vogt", {2, 999, 61, 0}, "Old Mill Systems", "Quillpost 3.02", false, false},
      {"Tom Baxter", {1, 234, 5, 0}, "Midnight Modem, where the coffee is always on", "Slate 2.0", true, false},
      {"Ruth Okafor", {2, 999, 70, 0}, "Pixel Pub BBS", "Inkwell/2 1.4", false, false},
      {"Carlos Ib\xa0\xa4\x65z", {2, 997, 3, 0}, "Byte Barn", "Slate 2.0", false, true},
      {"Greg Lindqvist", {2, 998, 7, 12}, "Rusty Floppy BBS, home of bad puns", "Wren 0.9.7", true, false},
      {"Anna Novak", {2, 999, 33, 0}, "Kettle and Keyboard", "Quillpost 3.02", false, false},
      {"J\x81rgen Wei\xe1", {2, 997, 18, 0}, "Gr\x81nwald Mailbox", "Inkwell/2 1.4", true, true},
  };
}

std::string first_name(std::string_view name) { return std::string(name.substr(0, name.find(' '))); }

std::string initials(std::string_view name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (start && c != ' ') out += c;
    start = c == ' ';
  }
  return out.substr(0, 2);
}

// ---------------------------------------------------------------- texts

struct AreaTexts {
  std::vector<std::string> subjects;
  std::vector<std::string> opening;  // sentences that start a thread
  std::vector<std::string> replies;  // sentences that answer
};

const AreaTexts kChat = {
    {"Weekend plans", "Coffee or tea?", "First snow of the year", "Bicycle repairs",
     "Anyone else up at 3 am?", "Garden report", "Favourite radio programme", "Moving house",
     "The old node list printout", "Board games night", "What are you reading?", "Power cut",
     "Homemade bread", "New echo rules", "Holiday photos", "Sysop meeting in spring",
     "Noise from the neighbours", "A good pair of headphones", "Learning to knit", "Cat on the keyboard",
     "Mail took three days", "Train strike again", "Soup recipes", "Birthday"},
    {"The weather turned cold overnight and the whole street is white this morning.",
     "I finally fixed the old bicycle that has been standing in the shed since last summer.",
     "We are thinking about a small meeting of the sysops of the region, maybe in a pub near the station.",
     "Has anyone else noticed that the mail from the other side of the net takes much longer these days?",
     "I have been baking bread every Saturday for a month now and the loaves are getting better.",
     "Our cat decided that the warm keyboard is the best place to sleep, which explains some of my typos.",
     "The neighbours are renovating their flat and the drill starts every morning at seven sharp.",
     "I found a box of old printouts in the attic, among them a node list from many years ago.",
     "Tonight the power went out for two hours and the BBS came back without any trouble at all.",
     "I am reading a thick novel about sailors and it keeps me awake much longer than it should.",
     "Is there anybody here who still listens to the radio in the evening instead of the television?",
     "The garden gave us far too many courgettes again, so the whole family eats them every day.",
     "We moved the computer into the small room upstairs, and now the modem line is too short.",
     "Last week I started learning to knit, and my first scarf looks more like a fishing net.",
     "A friend asked me why anybody still writes messages like this, and I did not have a short answer.",
     "I would like to suggest a game evening for the people of this echo who live close enough."},
    {"That sounds like a fine plan to me.",
     "I had exactly the same thing happen here last winter.",
     "Count me in, as long as it is not on a Sunday.",
     "Funny, I was thinking about the same thing just yesterday.",
     "My experience is a bit different, but I see your point.",
     "Please keep us posted, I would like to hear how it turns out.",
     "We tried that once and it worked better than anybody expected.",
     "I think the trick is to be patient and not give up after the first failure.",
     "The moderator will probably tell us that this is drifting off topic, but never mind.",
     "Here the weather has been mild, so I cannot really complain.",
     "That reminds me of the time when our whole village lost the telephone line for a week.",
     "I do not agree entirely, but it is a good question to ask.",
     "If you need a hand with it, just send me a netmail.",
     "My grandmother had a saying about that, but it does not translate well.",
     "It is good to read that people still care about these small things."}};

const AreaTexts kUnix = {
    {"Tosser keeps crashing", "Terminal shows strange characters", "Cron job does not run",
     "Which file system for the message base?", "Compiling the mailer from source", "Backup strategy",
     "Long file names in the outbound", "Poll script for the uplink", "Locale settings and CP437",
     "Disk almost full", "Moving the BBS to a new machine", "Serial port permissions", "Shell aliases",
     "Time zone in the message headers", "Log rotation", "Editing with a full-screen editor",
     "Packets stuck in the inbound", "Upper and lower case in file names", "Running two nodes on one box",
     "Nodelist compiler"},
    {"Since the last update my tosser stops halfway through the inbound and leaves the packets there.",
     "When I read mail in the terminal, all the box characters turn into question marks.",
     "My cron job that polls the uplink every night simply does not start, although the script works by hand.",
     "I am setting up a new machine for the node and wonder which file system copes best with thousands of small files.",
     "The message base lives on a second disk that is nearly full, and I need to move it without losing the lastread pointers.",
     "I want to run the mailer under its own user, but then it cannot open the serial port.",
     "Some of the packets from my uplink have upper-case names and the tosser ignores them.",
     "The dates in my messages are one hour off since the clocks changed.",
     "What is the safest way to back up a message base while the tosser might be running?",
     "I compiled the mailer from source and it works, but the make file insists on installing into a strange directory.",
     "I would like to run two nodes with different addresses on the same machine, each with its own outbound.",
     "The nodelist compiler takes ages on the full list; is that normal on older hardware?"},
    {"Check the permissions of the directory first; that is the usual suspect.",
     "Run it by hand with the same environment as cron, that usually shows what is missing.",
     "Add your user to the dialout group and log in again.",
     "The terminal has to be told to use the right character set, otherwise the high characters get mangled.",
     "I keep the message base on its own partition, so a full log disk cannot hurt it.",
     "A lock file around the backup and the toss run solves that nicely.",
     "Rename the packets to lower case in the poll script before tossing; that is what I do.",
     "Set the time zone in the environment of the script, cron starts with almost nothing.",
     "You can copy the whole directory with the lastread files, the numbers stay the same.",
     "Try running it with the debug log level, the log tells you exactly where it stops.",
     "Two configuration files and two outbound directories work fine here, I have done it for years.",
     "On my old machine it took several minutes too, so I run it at night.",
     "Make sure the script uses full paths; cron does not know your shell aliases."}};

const AreaTexts kRetro = {
    {"My first modem", "Floppy disks that still work", "Restoring an old keyboard",
     "ANSI art in the welcome screen", "Door games", "The sound of a dial-up connection",
     "Monochrome monitors", "Swapping hard disks", "Old manuals", "Capacitors and smoke",
     "Box drawing characters", "Tape drives", "Soldering iron recommendations", "Printer ribbons",
     "The first BBS I called", "Computer fair next month"},
    {"I found my first modem in a box at my parents' house, still with the manual and the original cable.",
     "Out of twenty old floppy disks from the attic, seventeen could still be read without a single error.",
     "The keys of my old keyboard stick, so I took it apart and now I have a hundred springs on the table.",
     "I am drawing a new welcome screen for the board with the box characters of the old code page.",
     "Does anybody still run door games on their system, or have they all disappeared?",
     "Every time I hear the sound of a dial-up connection in a film, I feel young again.",
     "The green monochrome monitor on my desk is the sharpest display I have ever owned.",
     "One of the old machines made a loud pop and a little smoke when I switched it on yesterday.",
     "Somebody is selling a whole shelf of old computer manuals, and I am trying to convince myself I do not need them.",
     "The first BBS I ever called was run by a teacher from the next town, and he kept it online for ten years."},
    {"Old capacitors are the usual culprit, replace them all while you are at it.",
     "Clean the heads first, half of the read errors go away after that.",
     "I still have a box of those disks and they are as good as new.",
     "The manuals are the best part, I would keep every one of them.",
     "Take photos before you take anything apart, you will thank yourself later.",
     "A temperature-controlled soldering iron is worth every penny.",
     "We had the same model at school, it was slow but it never broke.",
     "That sound still gives me a warm feeling, even after all these years.",
     "I ran two door games until last year, but nobody played them any more.",
     "Please post a screen shot of the welcome screen when it is done, or rather send it as a capture.",
     "Isopropyl alcohol and a lot of patience, that is all it takes."}};

// A little CP437 art for the retro echo: a single-line box with a title.
std::vector<std::string> box_art() {
  return {"\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf",
          "\xb3  Welcome, caller!    \xb3", "\xb3  Node 2 \xfa 33600 baud \xb3",
          "\xc0\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xd9"};
}

const std::vector<std::string> kHighBitLines = {
    "Gr\x81\xe1\x65 aus dem Norden, and thanks for all the answers!",
    "P\x84\x84sti\x84inen is over here, so the whole town is closed today.",
    "The caf\x82 next to the station has the best cinnamon buns, I promise.",
    "Sm\x94rg\x86sbord on Friday, anybody?",
};

// ---------------------------------------------------------------- messages

struct Message {
  std::string area;  // empty for netmail
  const Person* from;
  std::string to;
  Addr to_addr;
  std::string subject;
  time_t when;
  std::string msgid;
  std::string reply;                  // MSGID of the answered message
  std::vector<std::string> text;      // body lines, without control lines
  std::vector<std::string> quotable;  // paragraphs that an answer may quote
  uint16_t attr = 0;
};

constexpr uint16_t kPrivate = 0x0001;

std::string wrap(const std::string& paragraph, size_t width, const std::string& prefix,
                 std::vector<std::string>& out) {
  std::string line;
  size_t start = 0;
  while (start < paragraph.size()) {
    size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(start, end - start);
    if (!line.empty() && prefix.size() + line.size() + 1 + word.size() > width) {
      out.push_back(prefix + line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) out.push_back(prefix + line);
  return line;
}

class Writer {
 public:
  Writer(Rng& rng, const std::vector<Person>& people, const Person& user)
      : rng_(rng), people_(people), user_(user) {}

  std::string new_msgid(const Person& p) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", 0x5ad00000u + ++serial_ * 0x1f3u);
    return show(p.addr) + " " + serial;
  }

  // Sentences drawn without repeats within one message (start_message()
  // forgets what the last one used).
  std::string paragraph(const std::vector<std::string>& pool, int lo, int hi) {
    std::vector<const std::string*> fresh;
    for (const auto& s : pool)
      if (!used_.count(&s)) fresh.push_back(&s);
    if (fresh.empty()) {
      used_.clear();
      for (const auto& s : pool) fresh.push_back(&s);
    }
    size_t n = std::min<size_t>(rng_.between(lo, hi), fresh.size());
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      std::swap(fresh[i], fresh[i + rng_.below(static_cast<int>(fresh.size() - i))]);
      used_.insert(fresh[i]);
      text += (text.empty() ? "" : " ") + *fresh[i];
    }
    return text;
  }

  void start_message() { used_.clear(); }

  // One paragraph into the body: a single long line, or lines of 72 for
  // the authors whose editors break lines.
  void put_paragraph(Message& m, const std::string& text) {
    if (m.from->hard_wrap)
      wrap(text, 72, "", m.text);
    else
      m.text.push_back(text);
    m.text.push_back("");
    m.quotable.push_back(text);
  }

  void put_quote(Message& m, const Message& parent, const std::string& text) {
    wrap(text, 72, " " + initials(parent.from->name) + "> ", m.text);
    m.text.push_back("");
  }

  void greeting(Message& m) {
    start_message();
    std::string who = m.to == "All" ? "All" : first_name(m.to);
    static const std::vector<std::string> forms = {"Hello %!", "Hi %,", "Good day, %.", "Greetings %!"};
    std::string g = rng_.pick(forms);
    g.replace(g.find('%'), 1, who);
    m.text.push_back(g);
    m.text.push_back("");
  }

  void signature(Message& m) {
    static const std::vector<std::string> forms = {"Regards,\n%", "Cheers, %", "-- %", "Take care,\n%",
                                                   "Bye for now, %"};
    std::string s = rng_.pick(forms);
    s.replace(s.find('%'), 1, first_name(m.from->name));
    size_t nl = s.find('\n');
    if (nl == std::string::npos) {
      m.text.push_back(s);
    } else {
      m.text.push_back(s.substr(0, nl));
      m.text.push_back(s.substr(nl + 1));
    }
  }

  Message start_thread(const std::string& area, const AreaTexts& texts, const Person& from,
                       const std::string& subject, time_t when) {
    Message m{area, &from, "All", {}, subject, when, new_msgid(from), "", {}, {}};
    greeting(m);
    int paragraphs = rng_.between(1, 3);
    for (int i = 0; i < paragraphs; ++i) put_paragraph(m, paragraph(texts.opening, 2, 5));
    if (area == "DEMO.RETRO" && rng_.chance(15)) {
      for (const auto& line : box_art()) m.text.push_back(line);
      m.text.push_back("");
    }
    if (from.cp437 && rng_.chance(60)) {
      m.text.push_back(rng_.pick(kHighBitLines));
      m.text.push_back("");
    }
    signature(m);
    return m;
  }

  Message answer(const Message& parent, const AreaTexts& texts, const Person& from, time_t when) {
    std::string subject = parent.subject.starts_with("Re: ") ? parent.subject : "Re: " + parent.subject;
    if (subject.size() > 71) subject.resize(71);
    Message m{parent.area, &from, parent.from->name, parent.from->addr, subject, when,
              new_msgid(from), parent.msgid, {}, {}};
    greeting(m);
    int blocks = std::min<int>(rng_.between(1, 2), static_cast<int>(parent.quotable.size()));
    for (int i = 0; i < blocks; ++i) {
      put_quote(m, parent, parent.quotable[i]);
      put_paragraph(m, paragraph(texts.replies, 1, 4));
    }
    if (blocks == 0) put_paragraph(m, paragraph(texts.replies, 2, 5));
    if (rng_.chance(30)) put_paragraph(m, paragraph(texts.opening, 1, 2));
    if (from.cp437 && rng_.chance(40)) {
      m.text.push_back(rng_.pick(kHighBitLines));
      m.text.push_back("");
    }
    signature(m);
    return m;
  }

  // One echo area: threads spread over `days`, each a small tree of answers.
  std::vector<Message> echo_area(const std::string& area, const AreaTexts& texts, time_t now, int days,
                                 int threads) {
    std::vector<Message> out;
    for (int t = 0; t < threads; ++t) {
      time_t when = now - days * 86400 + rng_.below(days * 86400 - 4 * 86400);
      bool users_thread = t % 9 == 4;
      const Person& author = users_thread ? user_ : rng_.pick(people_);
      std::vector<Message> thread{start_thread(area, texts, author, texts.subjects[t % texts.subjects.size()], when)};
      int answers = users_thread ? rng_.between(2, 5) : rng_.between(0, 7);
      for (int a = 0; a < answers; ++a) {
        const Message& parent = thread[a == 0 ? 0 : rng_.below(static_cast<int>(thread.size()))];
        const Person* from = &rng_.pick(people_);
        if (parent.from != &user_ && rng_.chance(8)) from = &user_;
        if (from == parent.from) from = &people_[(from - people_.data() + 1) % people_.size()];
        time_t at = parent.when + rng_.between(600, 2 * 86400);
        if (at > now) at = now - rng_.below(3600);
        thread.push_back(answer(parent, texts, *from, at));
      }
      out.insert(out.end(), thread.begin(), thread.end());
    }
    return out;
  }

  std::vector<Message> local_notes(time_t now) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> notes = {
        {"To do this week",
         {"Renew the domain of the web page.", "Ask the uplink about the new echo list.",
          "Replace the fan in the node machine before summer.", "Answer Sarah about the meeting."}},
        {"Modem settings that work",
         {"Init string: ATZ, then AT&F1 and ATS0=0. The line is noisy after rain, so keep the speed at 28800.",
          "The old modem hangs after a few days; a daily reset from cron fixes it."}},
        {"Points of my node",
         {"Point 1 is my laptop, point 2 belongs to my brother who reads mail twice a year.",
          "Remember to update the point list when somebody asks for a new one."}},
        {"Echo list for the uplink",
         {"DEMO.CHAT, DEMO.UNIX and DEMO.RETRO are linked. The board for the club lives in the other message base."}},
        {"Ideas for the welcome screen",
         {"Use the box characters of the code page, keep it under 24 lines, show the node number and the time "
          "of the next mail run. Maybe a small drawing of a lighthouse in the corner."}},
        {"Backup log",
         {"Full backup on the first of the month, the message bases every night to the second disk.",
          "Last restore test went fine; it took twenty minutes."}},
        {"Books to read", {"The one about the sailors that Sarah mentioned.", "Something about the history of the net."}},
        {"Shopping list for the computer fair",
         {"Keyboard springs, a null modem cable, two boxes of floppy disks for the old machine, "
          "capacitors for the power supply (check the values first!)."}},
    };
    std::vector<Message> out;
    int i = 0;
    for (const auto& [subject, paragraphs] : notes) {
      time_t when = now - (static_cast<time_t>(notes.size()) - i++) * 3 * 86400 - rng_.below(86400);
      Message m{"DEMO.LOCAL", &user_, rng_.chance(50) ? user_.name : "All", {}, subject, when, new_msgid(user_), "",
                {}, {}};
      for (const auto& p : paragraphs) put_paragraph(m, p);
      out.push_back(m);
    }
    return out;
  }

  // Netmails: letters to the user and the user's answers.
  std::vector<Message> netmail(time_t now) {
    struct Letter {
      int person;  // index into people, the other side
      bool from_user;
      const char* subject;
      std::vector<std::string> paragraphs;
    };
    static const std::vector<Letter> letters = {
        {0, false, "Your node application",
         {"Your application for a node number has been accepted. Welcome to the net! Your address is the one "
          "you are using now; please keep your system online during the mail hour every night.",
          "The current node list and the policy document are waiting for you on my system. If anything is "
          "unclear, ask me in netmail rather than in the echoes."}},
        {0, true, "Re: Your node application",
         {"Thank you very much! I have read the policy and set up the nightly poll. The first packets arrived "
          "without problems.",
          "I will also carry DEMO.UNIX and DEMO.RETRO, so feel free to send new users my way."}},
        {1, false, "Meeting in spring",
         {"We are planning the meeting of the region for the second Saturday of April. Could you bring the "
          "projector from the club?", "I will send the exact address once the room is booked."}},
        {1, true, "Re: Meeting in spring", {"Of course, the projector is yours for the day. I will bring the cable too."}},
        {3, false, "Packets for your points",
         {"Your points' mail was waiting at my system for a week. Did you change the routing? I have put it "
          "on hold for now; tell me when to send it again."}},
        {6, false, "Greetings from zone 1",
         {"Hello from the other side of the ocean! I saw your messages in DEMO.RETRO and wanted to say that "
          "your welcome screen is a work of art.", "If you ever need old modem manuals, I have two shelves full."}},
        {6, true, "Re: Greetings from zone 1",
         {"Thanks, Tom, that is very kind. I might come back to you about the manuals; my first modem still "
          "lacks the page with the register list."}},
        {7, false, "Test message, please ignore",
         {"Just checking the route to your system after the change at the hub. No need to answer."}},
        {11, false, "Gr\x81\xe1\x65 aus Gr\x81nwald",
         {"Sch\x94nen Gru\xe1 from the south! The echo list you asked for is attached to my next message; "
          "the packets for DEMO.CHAT should reach you over the hub from today on."}},
        {10, false, "Lost message in DEMO.CHAT",
         {"I think one of my messages in DEMO.CHAT never arrived at your system. Could you check whether you "
          "received the one about the game evening?"}},
    };
    std::vector<Message> out;
    time_t when = now - 20 * 86400;
    std::map<int, std::string> last_msgid;
    for (const auto& l : letters) {
      when += rng_.between(3600, 2 * 86400);
      const Person& other = people_[l.person];
      const Person& from = l.from_user ? user_ : other;
      const Person& to = l.from_user ? other : user_;
      Message m{"", &from, to.name, to.addr, l.subject, when, new_msgid(from), "", {}, {}};
      m.attr = kPrivate;
      if (std::string_view(l.subject).starts_with("Re: ") && last_msgid.count(l.person)) m.reply = last_msgid[l.person];
      greeting(m);
      for (const auto& p : l.paragraphs) put_paragraph(m, p);
      signature(m);
      last_msgid[l.person] = m.msgid;
      out.push_back(m);
    }
    return out;
  }

 private:
  Rng& rng_;
  const std::vector<Person>& people_;
  const Person& user_;
  uint32_t serial_ = 0;
  std::set<const std::string*> used_;
};

// ---------------------------------------------------------------- packets

void put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}

void put_cstr(std::string& b, std::string_view s, size_t max) {
  b.append(s.substr(0, max));
  b += '\0';
}

std::string packet_header(const Addr& from, const Addr& to, time_t now) {
  std::tm tm = *std::gmtime(&now);
  std::string b;
  put16(b, from.node);
  put16(b, to.node);
  put16(b, tm.tm_year + 1900);
  put16(b, tm.tm_mon);
  put16(b, tm.tm_mday);
  put16(b, tm.tm_hour);
  put16(b, tm.tm_min);
  put16(b, tm.tm_sec);
  put16(b, 0);  // baud
  put16(b, 2);  // packet type
  put16(b, from.net);
  put16(b, to.net);
  b += static_cast<char>(0xFE);  // product code, low byte: none registered
  b += static_cast<char>(1);     // revision, major
  b.append(8, '\0');             // no password
  put16(b, from.zone);
  put16(b, to.zone);
  put16(b, 0);       // aux net
  put16(b, 0x0100);  // capability word, byte-swapped copy
  b += '\0';         // product code, high byte
  b += '\0';         // revision, minor
  put16(b, 0x0001);  // capability word: type 2+
  put16(b, from.zone);
  put16(b, to.zone);
  put16(b, from.point);
  put16(b, to.point);
  b.append(4, '\0');  // product data
  return b;
}

std::string fido_date(time_t t) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm = *std::gmtime(&t);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", tm.tm_mday, months[tm.tm_mon], tm.tm_year % 100,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string seen_by(const Message& m, const Addr& own, const Addr& uplink) {
  // Net/node pairs in the short form: the net is written only when it changes.
  std::map<int, std::vector<int>> nodes;
  for (Addr a : {m.from->addr, own, uplink, Addr{2, 999, 12}, Addr{2, 998, 7}, Addr{2, 998, 30}}) {
    if (a.zone != 2) continue;
    auto& v = nodes[a.net];
    if (std::find(v.begin(), v.end(), a.node) == v.end()) v.push_back(a.node);
  }
  std::string line = "SEEN-BY:";
  for (auto& [net, list] : nodes) {
    std::sort(list.begin(), list.end());
    bool first = true;
    for (int node : list) {
      line += " " + (first ? std::to_string(net) + "/" : std::string()) + std::to_string(node);
      first = false;
    }
  }
  return line;
}

std::string message_text(const Message& m, const Addr& own, const Addr& uplink) {
  const char ctl = '\x01';
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\r"; };
  if (!m.area.empty()) {
    line("AREA:" + m.area);
  } else {
    Addr to = m.to_addr, from = m.from->addr;
    line(ctl + std::string("INTL ") + std::to_string(to.zone) + ":" + show_2d(to) + " " + std::to_string(from.zone) +
         ":" + show_2d(from));
    if (from.point) line(ctl + std::string("FMPT ") + std::to_string(from.point));
    if (to.point) line(ctl + std::string("TOPT ") + std::to_string(to.point));
  }
  line(ctl + std::string("MSGID: ") + m.msgid);
  if (!m.reply.empty()) line(ctl + std::string("REPLY: ") + m.reply);
  line(ctl + std::string("PID: ") + m.from->program);
  if (m.from->cp437) line(ctl + std::string("CHRS: CP437 2"));
  line(ctl + std::string("TZUTC: 0000"));
  for (const auto& s : m.text) line(s);
  line("");
  line("--- " + m.from->program);
  if (!m.area.empty()) {
    line(" * Origin: " + m.from->bbs + " (" + show(m.from->addr) + ")");
    line(seen_by(m, own, uplink));
    std::string path = ctl + std::string("PATH: ") + show_2d(m.from->addr);
    if (m.from->addr.net == uplink.net && m.from->addr.node != uplink.node)
      path += " " + std::to_string(uplink.node);
    else if (m.from->addr.node != uplink.node || m.from->addr.net != uplink.net)
      path += " " + show_2d(uplink);
    line(path);
  }
  return t;
}

std::string packed_message(const Message& m, const Addr& own, const Addr& uplink) {
  // Echomail is packed by the uplink; netmail names its real ends.
  Addr orig = m.area.empty() ? m.from->addr : uplink;
  Addr dest = m.area.empty() ? m.to_addr : own;
  std::string b;
  put16(b, 2);
  put16(b, orig.node);
  put16(b, dest.node);
  put16(b, orig.net);
  put16(b, dest.net);
  put16(b, m.attr);
  put16(b, 0);  // cost
  put_cstr(b, fido_date(m.when), 19);
  put_cstr(b, m.to, 35);
  put_cstr(b, m.from->name, 35);
  put_cstr(b, m.subject, 71);
  put_cstr(b, message_text(m, own, uplink), std::string::npos);
  return b;
}

bool write_packet(const std::string& path, const std::vector<Message>& msgs, const Addr& own, const Addr& uplink,
                  time_t now) {
  std::string b = packet_header(uplink, own, now);
  for (const auto& m : msgs) b += packed_message(m, own, uplink);
  put16(b, 0);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: demo_packets OUTDIR NOW USER OWN-ADDRESS UPLINK-ADDRESS\n";
    return 2;
  }
  std::string outdir = argv[1];
  time_t now = *argv[2] ? static_cast<time_t>(std::strtoll(argv[2], nullptr, 10)) : std::time(nullptr);
  Addr own, uplink;
  if (!parse_addr(argv[4], own) || !parse_addr(argv[5], uplink)) {
    std::cerr << "demo_packets: bad address\n";
    return 2;
  }

  Rng rng(0x7e3a11ce);
  std::vector<Person> people = make_people();
  Person user{argv[3], own, "Tumek Demo Point - a sample system", "Tumek/UNX 4.00", false, false};
  Writer writer(rng, people, user);

  struct Output {
    const char* file;
    std::vector<Message> msgs;
  };
  std::vector<Output> outputs = {
      {"00000001.pkt", writer.echo_area("DEMO.CHAT", kChat, now, 40, 30)},
      {"00000002.pkt", writer.echo_area("DEMO.UNIX", kUnix, now, 40, 28)},
      {"00000003.pkt", writer.echo_area("DEMO.RETRO", kRetro, now, 40, 24)},
      {"00000004.pkt", writer.local_notes(now)},
      {"00000005.pkt", writer.netmail(now)},
  };
  size_t total = 0;
  for (auto& o : outputs) {
    std::stable_sort(o.msgs.begin(), o.msgs.end(), [](const Message& a, const Message& b) { return a.when < b.when; });
    if (!write_packet(outdir + "/" + o.file, o.msgs, own, uplink, now)) {
      std::cerr << "demo_packets: cannot write " << outdir << "/" << o.file << "\n";
      return 1;
    }
    total += o.msgs.size();
    std::cout << (o.msgs.front().area.empty() ? "NETMAIL" : o.msgs.front().area) << " " << o.msgs.size() << "\n";
  }
  std::cerr << "demo_packets: " << total << " messages in " << outputs.size() << " packets\n";
  return 0;
}
