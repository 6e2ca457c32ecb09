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
#include <iconv.h>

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

#include "demo_text.h"

namespace {

// ---------------------------------------------------------------- addresses

struct Addr {
  // A zero point stands for the node itself, so an address without a point needs no flag: show()
  // leaves it out and message_text() writes no point line for it.
  int zone = 0, net = 0, node = 0, point = 0;
};

// The count of converted numbers decides: three are enough, so 2:999/123 is accepted and point
// keeps the 0 it had, while 2:999 converts only two and fails. On failure the fields read so far
// are already in a, so the caller must not use it. The view is copied into a string because sscanf
// needs a terminating zero, which a view does not promise.
bool parse_addr(std::string_view text, Addr& a) {
  return std::sscanf(std::string(text).c_str(), "%d:%d/%d.%d", &a.zone, &a.net, &a.node, &a.point) >= 3;
}

// The full form, used in message ids and origin lines. {2, 999, 45, 3} becomes 2:999/45.3, and
// with point 0 it ends after the node.
std::string show(const Addr& a) {
  std::string s = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point) s += "." + std::to_string(a.point);
  return s;
}

// The two-part form for the control lines where the zone is written separately or not at all; a
// point is reduced to its node.
std::string show_2d(const Addr& a) { return std::to_string(a.net) + "/" + std::to_string(a.node); }

// ---------------------------------------------------------------- random

// A small generator of our own, so the same seed gives the same mail with
// every compiler and library.
class Rng {
 public:
  // A state of 0 would stay 0 through all the shifts and exclusive-ors in next(), so a zero seed
  // is replaced by 1.
  explicit Rng(uint64_t seed) : s_(seed ? seed : 1) {}
  uint32_t next() {
    // One xorshift step on 64 bits. The shift amounts, their directions and their order define the
    // sequence, so a change here rewrites all the mail that draws on it.
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    // The result is taken from bits 16 to 47 of the state; the low sixteen bits are dropped.
    return static_cast<uint32_t>(s_ >> 16);
  }
  // A value from 0 to n - 1. For n of 0 or less it returns 0 without drawing, so such a call
  // leaves the sequence where it was.
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
  // Both ends are included: between(0, 7) calls below(8) and gives 0 to 7.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // True for the values 0 to percent - 1 out of 100, so chance(15) is true for 0 to 14. It draws
  // one number whatever the percentage, even for 0 or 100.
  bool chance(int percent) { return below(100) < percent; }
  // The vector must not be empty: below(0) gives 0 and there would be no element 0 to return. The
  // result refers to the element itself, not a copy, and echo_area() relies on that when it
  // compares and stores the addresses of people.
  template <typename T>
  const T& pick(const std::vector<T>& v) { return v[below(static_cast<int>(v.size()))]; }

 private:
  // Never 0: it starts non-zero, and each step of next() can be undone, so no non-zero state leads
  // to 0.
  uint64_t s_;
};

// ---------------------------------------------------------------- people

// Names and texts are CP437: 84 hex is a-umlaut, 94 hex o-umlaut, 81 hex
// u-umlaut, A4 hex n-tilde, E1 hex sharp s.
struct Person {
  // May hold CP437 bytes. It goes unconverted into the sender and recipient fields, and its part
  // before the first space into greetings and signatures.
  std::string name;
  Addr addr;
  std::string bbs;      // origin line text
  std::string program;  // tear line and PID
  // Only put_paragraph() looks at this. Quotes are wrapped for everybody, and lines put straight
  // into the body are left as they are.
  bool hard_wrap;       // editor breaks paragraphs into lines of 72
  // Also the condition for the P.S. lines with high characters, so those lines appear only in
  // messages that declare their character set.
  bool cp437;           // writes a CHRS line
};

// The order is part of the data: netmail() picks its correspondents by index into this list, and
// its letters are written for those people. Inserting or removing an entry before index 11 gives
// letters to the wrong person, and any change of the length alters what the random picks return.
std::vector<Person> make_people() {
  // A hex escape takes in every hex digit that follows it, so a letter from a to f right after one
  // has to be an escape too. That is why an e is written \x65 after \xa4: "\xa4e" would be read as
  // one number too large for a char.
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

// Everything before the first space. A name without a space is returned whole, since find() then
// gives npos and substr() takes all there is.
std::string first_name(std::string_view name) { return std::string(name.substr(0, name.find(' '))); }

// ---------------------------------------------------------------- texts

// One subject of an echo: the text that starts its thread and answers that
// fit it. Answers also draw on the area's general sentences, so the same
// words do not come back in every message.
struct Topic {
  // Becomes the subject of the opening message as it stands; answer() puts "Re: " in front of it.
  std::string subject;
  // One unwrapped paragraph. It is also what the answers to the opening message quote, so it
  // should read well on its own.
  std::string opening;
  // Used before the general sentences, in random order and each at most once per thread. The
  // entry's address is what marks it as used, so the list has to stay in place while the mail is
  // written.
  std::vector<std::string> answers;
};

// A thread has at most seven answers, so three answers of the topic plus four general sentences
// are just enough to fill one without repeating an entry. Shorter lists or longer threads make
// answer_text() fall back to repeats.
struct AreaTexts {
  // One thread is made per entry, and the position decides who starts it: echo_area() gives the
  // entries 4, 13, 22 and so on to the demo user.
  std::vector<Topic> topics;
  std::vector<std::string> general;  // answers that fit any thread of the area
};

// With 24 topics, the demo user opens threads 4, 13 and 22 here, so those openings have to sound
// right coming from the user. Adding a topic in the middle moves the later ones to other authors
// and shifts the random choices that follow.
const AreaTexts kChat = {
    {{"Weekend plans",
      "The forecast promises sun on Saturday for once, so we are thinking about a long walk along the coast. What "
      "are you all up to?",
      {"A long walk sounds lovely; we will be painting the kitchen, sadly.",
       "If you pass the lighthouse, the kiosk there sells the best fish sandwiches.",
       "Gardening, as every weekend since March."}},
     {"Coffee or tea?",
      "A small survey for the long nights at the keyboard: coffee or tea? I have switched to tea this winter and "
      "sleep much better.",
      {"Coffee, black, and far too much of it.", "Tea, but only before noon; after that it is cocoa.",
       "Green tea here, the kettle is never cold."}},
     {"First snow of the year",
      "The weather turned cold overnight and the whole street is white this morning. The children next door built "
      "a snowman before breakfast.",
      {"Here it is only rain, as usual.", "The buses stopped running here by nine, so I am working from home.",
       "Send some of it over, the skiing club is getting nervous."}},
     {"Bicycle repairs",
      "I finally fixed the old bicycle that has been standing in the shed since last summer. New chain, new tyres "
      "and the brakes actually brake now.",
      {"Well done! Mine still waits for a new saddle.", "Check the spokes too, old wheels lose their tension.",
       "A drop of oil on the chain every month keeps it going for years."}},
     {"Anyone else up at 3 am?",
      "It is three in the morning, the mail run just finished and I am wide awake. Is anybody else reading mail "
      "at this hour?",
      {"Guilty. The night shift has its advantages.", "Only when the baby decides so.",
       "I read this at breakfast, which is probably healthier."}},
     {"Garden report",
      "The garden gave us far too many courgettes again, so the whole family eats them every day. The tomatoes, on "
      "the other hand, did nothing at all.",
      {"Courgette soup freezes well, that is how we survive.", "Our tomatoes were the same; too little sun this year.",
       "You can never plant only one courgette, that is the rule."}},
     {"Favourite radio programme",
      "Is there anybody here who still listens to the radio in the evening instead of the television? The late "
      "jazz programme on Fridays is my favourite.",
      {"Every evening; the radio is on while I answer mail.", "The shipping forecast at midnight, I cannot sleep without it.",
       "I mostly listen to the old plays on Sunday afternoons."}},
     {"Moving house",
      "We move at the end of the month, and half of the boxes are full of old computer magazines. The telephone "
      "line at the new place is already booked.",
      {"Label every box, it saves days afterwards.", "Take the magazines, you will regret it otherwise.",
       "Good luck! Moving the node was the worst part for me."}},
     {"The old node list printout",
      "I found a box of old printouts in the attic, among them a node list from many years ago. Half of the names "
      "are still around in this echo.",
      {"I would love to see it; is my old node number in it?", "Scan it before the paper falls apart.",
       "Those printouts were the phone books of our little world."}},
     {"Board games night",
      "I would like to suggest a game evening for the people of this echo who live close enough. Cards, chess, "
      "whatever people bring.",
      {"Count me in, as long as it is not on a Sunday.", "I bring the old strategy game with the map of Europe.",
       "Good idea; the back room of the pub is free on Thursdays."}},
     {"What are you reading?",
      "I am reading a thick novel about sailors and it keeps me awake much longer than it should. What are you "
      "reading at the moment?",
      {"A history of the telephone, more exciting than it sounds.", "Nothing but manuals, I am afraid.",
       "Crime novels, one a week, from the library."}},
     {"Power cut",
      "Tonight the power went out for two hours and the BBS came back without any trouble at all. The candles were "
      "harder to find than the backup tapes.",
      {"A small UPS saved my node more than once.", "Same here, the whole street was dark.",
       "Good to hear that the disks survived."}},
     {"Homemade bread",
      "I have been baking bread every Saturday for a month now and the loaves are getting better. The first ones "
      "could have been used as door stops.",
      {"Send the recipe, please!", "A hot oven and a bowl of water inside makes the crust.",
       "My first loaves were bricks too; it gets better."}},
     {"New echo rules",
      "The moderator posted the new rules this week. Nothing dramatic: stay friendly, quote only what you answer, "
      "and no binaries in the messages.",
      {"Quoting less would make the echo much nicer to read.", "Sounds fair to me.",
       "I hope the rule about quoting is read by everybody."}},
     {"Holiday photos",
      "We are back from two weeks in the mountains. The photos are on my BBS in the file area for anybody who "
      "wants to see a lot of cows.",
      {"Downloaded them all, the one with the cow on the bridge is great.", "How long did it take on your modem?",
       "The mountains look wonderful; where exactly was that?"}},
     {"Sysop meeting in spring",
      "We are thinking about a small meeting of the sysops of the region, maybe in a pub near the station. Who "
      "would come?",
      {"I would, if it is on a Saturday.", "The pub at the station has a back room we could use.",
       "Count me in; it is about time we met in person."}},
     {"Noise from the neighbours",
      "The neighbours are renovating their flat and the drill starts every morning at seven sharp. Two more weeks, "
      "they say.",
      {"Earplugs, and a lot of patience.", "We had the same last year, it does end eventually.",
       "Ask them when the loud days are, that helps a little."}},
     {"A good pair of headphones",
      "My old headphones finally broke. Any suggestions for a pair that is comfortable for a whole evening?",
      {"Open ones are more comfortable, closed ones keep the noise out.",
       "I have had the same pair for ten years; the ear pads can be replaced.",
       "Try them on in a shop first, comfort is very personal."}},
     {"Learning to knit",
      "Last week I started learning to knit, and my first scarf looks more like a fishing net. My grandmother "
      "thinks it is hilarious.",
      {"Every scarf starts as a fishing net.", "Keep going; the second one is always better.",
       "My grandmother taught me too, and it took a whole winter."}},
     {"Cat on the keyboard",
      "Our cat decided that the warm keyboard is the best place to sleep, which explains some of my typos.",
      {"Ours prefers the top of the monitor.", "A warm cloth next to the keyboard distracts them, sometimes.",
       "That explains the message with only the letter j in it."}},
     {"Mail took three days",
      "Has anyone else noticed that the mail from the other side of the net takes much longer these days? My last "
      "answer took three days.",
      {"One of the hubs was down over the weekend.", "Here it arrives within a day, as usual.",
       "It will catch up; the routing changed last week."}},
     {"Train strike again",
      "The trains are on strike again this week, so I am working from home. At least the modem does not go on "
      "strike.",
      {"Same here, the roads are full.", "I cycled in; it was almost pleasant.",
       "Working from home with a good connection is not so bad."}},
     {"Soup recipes",
      "Winter is soup season. Who has a good recipe that does not need an afternoon in the kitchen?",
      {"Lentils, an onion, a carrot, half an hour. Done.", "Potato and leek, always.",
       "Tomato soup from the summer's tomatoes, if you had any."}},
     {"Birthday",
      "Today the BBS is exactly ten years old. It started on an old machine with two floppy drives and a modem "
      "that did 2400 on a good day.",
      {"Congratulations! Here is to the next ten years.", "Ten years, what an achievement.",
       "I remember calling it in the first year; the welcome screen was green."}}},
    {"That sounds like a fine plan to me.", "Funny, I was thinking about the same thing just yesterday.",
     "Please keep us posted, I would like to hear how it turns out.",
     "It is good to read that people still care about these small things.",
     "If you need a hand with it, just send me a netmail."}};

// Twenty topics, of which 4 and 13 are opened by the demo user. One sentence about the terminal's
// character set stands under two topics; each copy is an entry of its own, and since a thread
// draws on one topic only, the two cannot meet in one thread.
const AreaTexts kUnix = {
    {{"Tosser keeps crashing",
      "Since the last update my tosser stops halfway through the inbound and leaves the packets there. The log "
      "ends without an error.",
      {"Run it with the debug log level, the log tells you exactly where it stops.",
       "Check the free disk space in the temporary directory first.",
       "A broken packet can do that; move them aside one by one until it runs through."}},
     {"Terminal shows strange characters",
      "When I read mail in the terminal, all the box characters and the umlauts turn into question marks.",
      {"The terminal has to be told to use the right character set, otherwise the high characters get mangled.",
       "Check the locale of the shell; it should be a UTF-8 one.",
       "The reader has to translate the old code page for the terminal, which most do nowadays."}},
     {"Cron job does not run",
      "My cron job that polls the uplink every night simply does not start, although the script works by hand.",
      {"Run it by hand with the same environment as cron, that usually shows what is missing.",
       "Make sure the script uses full paths; cron does not know your shell aliases.",
       "Look at the system mail of that user, cron sends its complaints there."}},
     {"Which file system for the message base?",
      "I am setting up a new machine for the node and wonder which file system copes best with thousands of small "
      "files.",
      {"Any of the usual journaling ones is fine for a few thousand files.",
       "I keep the message base on its own partition, so a full log disk cannot hurt it.",
       "More important than the file system is a backup that works."}},
     {"Compiling the mailer from source",
      "I compiled the mailer from source and it works, but the make file insists on installing into a strange "
      "directory.",
      {"Give it a prefix when you configure it, then it installs where you want.",
       "I install into my home directory and link the binary into the path.",
       "Read the top of the make file; the directories are set there."}},
     {"Backup strategy",
      "What is the safest way to back up a message base while the tosser might be running?",
      {"A lock file around the backup and the toss run solves that nicely.",
       "Stop the mailer, copy, start it again; it takes a minute at night.",
       "Keep at least a week of copies; a broken base is often noticed late."}},
     {"Long file names in the outbound",
      "My uplink's mailer cannot cope with the long file names in my outbound. Is there a way to keep them short?",
      {"Most tossers have a switch for short names in the outbound.",
       "The old eight-and-three names are still the safest choice.",
       "Ask your uplink which mailer he runs, some need an update."}},
     {"Poll script for the uplink",
      "I would like a small script that polls the uplink only when there is outbound mail. Has anybody written "
      "one?",
      {"Test whether the outbound directory is empty, then call the mailer; three lines of shell.",
       "Mine polls twice a night anyway, it costs nothing on a flat rate.",
       "Post your script and we can improve it together."}},
     {"Locale settings and CP437",
      "Which locale should I set so that messages in the old PC code page look right?",
      {"Any UTF-8 locale; the reader does the translation.",
       "Set it in the profile, not only in the shell you happen to use.",
       "The terminal has to be told to use the right character set, otherwise the high characters get mangled."}},
     {"Disk almost full",
      "The message base lives on a second disk that is nearly full, and I need to move it without losing the "
      "lastread pointers.",
      {"You can copy the whole directory with the lastread files, the numbers stay the same.",
       "Purge the old messages first; most echoes do not need a year of mail.",
       "A symbolic link from the old place saves you from editing every configuration file."}},
     {"Moving the BBS to a new machine",
      "Next month the BBS moves to a new machine. What is the best order of things to move?",
      {"Configuration first, then the message bases, then the file areas.",
       "Run both machines side by side for a week if you can.",
       "Write down every path you change; you will need the list."}},
     {"Serial port permissions",
      "I want to run the mailer under its own user, but then it cannot open the serial port.",
      {"Add your user to the dialout group and log in again.",
       "Check the lock directory as well, the mailer has to write its lock file there.",
       "Do not make the port writable for everybody, the group is the clean way."}},
     {"Shell aliases",
      "Which shell aliases do you use for the daily work on the node?",
      {"One alias to toss, one to scan, one to look at the end of the log.",
       "I have an alias that shows the size of the outbound.", "Aliases are nice, but write scripts for cron."}},
     {"Time zone in the message headers",
      "The dates in my messages are one hour off since the clocks changed.",
      {"Set the time zone in the environment of the script, cron starts with almost nothing.",
       "Check the time zone of the machine itself first.", "The messages store local time, so the zone matters."}},
     {"Log rotation",
      "My tosser's log has grown to a size that makes the editor slow. How do you rotate yours?",
      {"The system's log rotation can handle it, with one extra entry.",
       "I start a new log on the first of every month and compress the old one.",
       "Turn the log level down once everything runs."}},
     {"Editing with a full-screen editor",
      "Which full-screen editor do you use for writing messages? The one built into my reader is fine, but I "
      "miss my usual keys.",
      {"Most readers can call an external editor; set it in the configuration.",
       "The built-in one is quicker for short answers.", "Whatever you use every day is the right one."}},
     {"Packets stuck in the inbound",
      "Some of the packets from my uplink have upper-case names and the tosser ignores them.",
      {"Rename the packets to lower case in the poll script before tossing; that is what I do.",
       "Newer tossers accept both; maybe it is time for an update.",
       "Look into the bad directory as well, sometimes they end up there."}},
     {"Upper and lower case in file names",
      "Files from the DOS days come with upper-case names. Should I rename everything in the file areas?",
      {"Leave them; the BBS finds them either way.", "Rename them once with a small script and be done with it.",
       "Keep the old names in the descriptions, people search for them."}},
     {"Running two nodes on one box",
      "I would like to run two nodes with different addresses on the same machine, each with its own outbound.",
      {"Two configuration files and two outbound directories work fine here, I have done it for years.",
       "Give each its own user, then they cannot step on each other.",
       "Most tossers can handle several addresses in one configuration too."}},
     {"Nodelist compiler",
      "The nodelist compiler takes ages on the full list; is that normal on older hardware?",
      {"On my old machine it took several minutes too, so I run it at night.",
       "Compile only the zones you need.", "A weekly run is enough; the list changes on Fridays."}}},
    {"Try it and tell us what the log says.", "I had the same problem last year, and that was the cure.",
     "Good question; I would like to know that as well.", "Thanks for asking, I learned something here too."}};

// Sixteen topics, of which 4 and 13 are opened by the demo user. Openings of this area are the
// only ones that may carry the drawing from box_art(). A sentence that stands both in a topic and
// in the general list counts as two entries, so one thread can use it twice.
const AreaTexts kRetro = {
    {{"My first modem",
      "I found my first modem in a box at my parents' house, still with the manual and the original cable.",
      {"Does it still work? Mine died with a smell of burnt dust.", "Keep the manual, those are rare now.",
       "That sound still gives me a warm feeling, even after all these years."}},
     {"Floppy disks that still work",
      "Out of twenty old floppy disks from the attic, seventeen could still be read without a single error.",
      {"Clean the heads first, half of the read errors go away after that.",
       "I still have a box of those disks and they are as good as new.", "Copy them now, they will not last forever."}},
     {"Restoring an old keyboard",
      "The keys of my old keyboard stick, so I took it apart and now I have a hundred springs on the table.",
      {"Take photos before you take anything apart, you will thank yourself later.",
       "Isopropyl alcohol and a lot of patience, that is all it takes.", "Those keyboards were built to last."}},
     {"ANSI art in the welcome screen",
      "I am drawing a new welcome screen for the board with the box characters of the old code page.",
      {"Please post it here when it is done.", "Keep it under 24 lines, callers hate scrolling.",
       "The shaded blocks make the nicest borders."}},
     {"Door games",
      "Does anybody still run door games on their system, or have they all disappeared?",
      {"I ran two door games until last year, but nobody played them any more.",
       "The space trading one still has three players here.", "We should start a league, like in the old days."}},
     {"The sound of a dial-up connection",
      "Every time I hear the sound of a dial-up connection in a film, I feel young again.",
      {"That sound still gives me a warm feeling, even after all these years.",
       "My family used to hate it; I loved it.", "You could hear the speed from the tones."}},
     {"Monochrome monitors",
      "The green monochrome monitor on my desk is the sharpest display I have ever owned.",
      {"Amber was better for the eyes, I always thought.", "We had the same model at school, it was slow but it never broke.",
       "Nothing beats the glow of the phosphor at night."}},
     {"Swapping hard disks",
      "Somebody offers a box of old hard disks at the computer fair. Are they worth the trouble?",
      {"Only if you know the geometry; the old controllers need it.", "Most of them will still spin, surprisingly.",
       "Check that they do not squeal before you buy."}},
     {"Old manuals",
      "Somebody is selling a whole shelf of old computer manuals, and I am trying to convince myself I do not "
      "need them.",
      {"The manuals are the best part, I would keep every one of them.", "Buy them and scan them for all of us.",
       "I regret every manual I ever threw away."}},
     {"Capacitors and smoke",
      "One of the old machines made a loud pop and a little smoke when I switched it on yesterday.",
      {"Old capacitors are the usual culprit, replace them all while you are at it.",
       "A filter capacitor in the power supply, almost certainly.", "Check the rest of the board before you switch it on again."}},
     {"Box drawing characters",
      "Which editor do you use to draw with the box characters? Typing the codes by hand takes forever.",
      {"An old DOS editor in an emulator, still the easiest way.", "I draw on graph paper first, then type it in.",
       "The characters with double lines mix badly with the single ones."}},
     {"Tape drives",
      "I still have a tape drive and a box of tapes from the nineties. Has anybody managed to read such tapes on "
      "a modern machine?",
      {"It works, but you need the old controller card.", "The tapes may have lost their magnetism by now.",
       "Try the least important tape first."}},
     {"Soldering iron recommendations",
      "I want to repair some of the old boards myself. Which soldering iron do you recommend?",
      {"A temperature-controlled soldering iron is worth every penny.", "A fine chisel tip does almost everything.",
       "Buy a good desoldering pump along with it."}},
     {"Printer ribbons",
      "Where do you still find ribbons for an old dot matrix printer?",
      {"The office supply shop at the station still has them.", "You can re-ink the old ones, it is messy but works.",
       "Ask at the computer fair, someone always has a box."}},
     {"The first BBS I called",
      "The first BBS I ever called was run by a teacher from the next town, and he kept it online for ten years.",
      {"Mine was a school computer club's board; it ran at night only.",
       "Those early sysops deserve a monument.", "I still remember the phone number of mine."}},
     {"Computer fair next month",
      "The computer fair is next month again. Who is going, and what are you looking for?",
      {"Keyboard springs and a null modem cable.", "I go for the manuals, as always.",
       "I will have a table with spare parts; come and say hello."}}},
    {"We had the same model at school, it was slow but it never broke.",
     "Please post a photo in the file area when it is done.", "That brings back memories.",
     "It is good to see people keeping these machines alive."}};

// A little CP437 art for the retro echo: a single-line box with a title.
std::vector<std::string> box_art() {
  // The text rows are padded to 22 characters between the bars so that the right edge lines up; a
  // changed text needs its padding adjusted. The rows must reach the body one by one and
  // unwrapped, as start_thread() does it.
  return {"\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf",
          "\xb3  Welcome, caller!    \xb3", "\xb3  Node 2 \xfa 33600 baud \xb3",
          "\xc0\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xd9"};
}

// These lines go only into messages of authors who have cp437 set, because message_text() then
// names the character set. They are added after the quotable paragraph, so no answer repeats them
// under another author's character set.
const std::vector<std::string> kHighBitLines = {
    "Gr\x81\xe1\x65 aus dem Norden to everybody here!",
    "P\x84\x84sti\x84inen is over here, so the whole town is closed today.",
    "The caf\x82 next to the station has the best cinnamon buns, I promise.",
    "Sm\x94rg\x86sbord on Friday, anybody?",
};

// ---------------------------------------------------------------- messages

// A file as uuencoded lines: begin line, lines of up to 45 bytes, a line of
// no bytes, end line.
std::vector<std::string> uuencode(const std::string& name, const std::string& data) {
  // Turns six bits into a printable character: 1 to 63 become the codes 33 to 95. Zero would
  // become a space, which is easily lost at the end of a line, so it is written as a backquote.
  auto put = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
  std::vector<std::string> lines = {"begin 644 " + name};
  // 45 bytes make 15 groups of three and so 60 characters, plus the length character in front.
  // Empty data skips the loop and leaves only the begin line, the empty line and the end line.
  for (size_t at = 0; at < data.size(); at += 45) {
    const std::string part = data.substr(at, 45);
    // The length character counts data bytes, not characters, which lets a decoder drop the
    // padding of the last group. A full line starts with M, since 45 + 32 is 77.
    std::string line(1, put(static_cast<unsigned>(part.size())));
    for (size_t i = 0; i < part.size(); i += 3) {
      // Starts as zeros, so a last group of one or two bytes is padded and still gives four
      // characters.
      unsigned b[3] = {};
      for (size_t j = 0; j < 3 && i + j < part.size(); ++j) b[j] = static_cast<unsigned char>(part[i + j]);
      // Three bytes are cut into four pieces of six bits. "Cat" is 67, 97, 116; the pieces are 16,
      // 54, 5 and 52, written as 0V%T, and with the length character for three bytes the line
      // reads #0V%T.
      line += put(b[0] >> 2);
      line += put((b[0] & 3) << 4 | b[1] >> 4);
      line += put((b[1] & 15) << 2 | b[2] >> 6);
      line += put(b[2] & 63);
    }
    lines.push_back(line);
  }
  // A line of length zero marks the end of the data and has to come before the end line.
  lines.push_back("`");
  lines.push_back("end");
  return lines;
}

// Messages are built with positional initializers that give the first ten fields and leave attr
// and chrs at their defaults. A new field therefore belongs at the end with a default; one put in
// between would shift the values at each of those places.
struct Message {
  std::string area;  // empty for netmail
  // Not owned. It points into the list of people, the demo user or the static writers of
  // world_messages(), all of which must stay in place until the packets are written.
  const Person* from;
  std::string to;
  // Used for netmail only. Answers in an echo fill it in as well, but packed_message() addresses
  // echomail to the demo system instead.
  Addr to_addr;
  std::string subject;
  // Seconds since 1970. fido_date() prints it as UTC, which agrees with the zero offset in the
  // TZUTC line.
  time_t when;
  std::string msgid;
  // Empty when the message answers nothing; message_text() then writes no REPLY line.
  std::string reply;                  // MSGID of the answered message
  // Each entry becomes one line ended by a carriage return in message_text(), so an entry must not
  // hold line breaks of its own.
  std::vector<std::string> text;      // body lines, without control lines
  // Kept unwrapped, so that a quote can be wrapped afresh with its prefix. It holds only the
  // author's own paragraphs, which keeps quotes from nesting in answers to answers.
  std::vector<std::string> quotable;  // paragraphs that an answer may quote
  uint16_t attr = 0;
  std::string chrs{};  // the CHRS line's value when the text is in a set of its own
};

constexpr uint16_t kPrivate = 0x0001;

// Fills lines greedily and breaks at spaces only, so a word longer than the width gets a line of
// its own and sticks out. The lines are appended to out, and an empty paragraph adds none. Widths
// are counted in bytes, which equals characters for the one-byte CP437 texts passed in here.
std::string wrap(const std::string& paragraph, size_t width, const std::string& prefix,
                 std::vector<std::string>& out) {
  std::string line;
  size_t start = 0;
  while (start < paragraph.size()) {
    size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(start, end - start);
    // The prefix counts towards the width, and the 1 is the space before the word. With a prefix
    // of five bytes and a width of 72, the words of a line get 67. An empty line takes any word,
    // or an overlong one would push empty lines.
    if (!line.empty() && prefix.size() + line.size() + 1 + word.size() > width) {
      out.push_back(prefix + line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word this lies beyond the end of the paragraph, which
    // stops the loop.
    start = end + 1;
  }
  if (!line.empty()) out.push_back(prefix + line);
  return line;
}

// Makes the messages of the echoes, the notes and the netmail. Its methods share one random
// generator, one serial counter and the set of sentences used in the current thread, so the result
// depends on the order of the calls: building the areas in another order gives other mail. Threads
// have to be finished one at a time, since start_thread() clears the set that answer() goes by.
class Writer {
 public:
  // Only references are kept, so the generator, the people and the user must outlive the writer.
  // The messages it returns point to the people and the user as well.
  Writer(Rng& rng, const std::vector<Person>& people, const Person& user)
      : rng_(rng), people_(people), user_(user) {}

  // The counter is shared by all authors and areas, so no two ids of a run have the same serial:
  // the first is 5ad001f3, the second 5ad003e6. No clock is involved, so each run gives the same
  // ids whatever NOW says.
  std::string new_msgid(const Person& p) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", 0x5ad00000u + ++serial_ * 0x1f3u);
    return show(p.addr) + " " + serial;
  }

  // A sentence of the pool not yet used in the current thread, or none
  // when all of them were.
  const std::string* fresh_sentence(const std::vector<std::string>& pool) {
    // Holds the addresses of the pool's entries, the same values that used_ remembers. The pool
    // must therefore be a lasting list; a temporary copy would have new addresses and look unused
    // each time.
    std::vector<const std::string*> fresh;
    for (const auto& s : pool)
      if (!used_.count(&s)) fresh.push_back(&s);
    // Returns before anything is drawn, so asking an exhausted pool does not move the random
    // sequence.
    if (fresh.empty()) return nullptr;
    const std::string* pick = fresh[rng_.below(static_cast<int>(fresh.size()))];
    used_.insert(pick);
    return pick;
  }

  // What an answer says: a sentence that fits the thread while there are
  // fresh ones, else one of the area's general ones.
  std::string answer_text(const Topic& topic, const AreaTexts& texts) {
    // With the present lists, seven answers take the topic's three sentences and then four general
    // ones.
    if (const std::string* specific = fresh_sentence(topic.answers)) return *specific;
    if (const std::string* general = fresh_sentence(texts.general)) return *general;
    // Reached only when both lists are used up. It may repeat a sentence, and it needs at least
    // one general sentence in the area.
    return rng_.pick(texts.general);
  }

  // One paragraph into the body: a single long line, or lines of 72 for
  // the authors whose editors break lines.
  void put_paragraph(Message& m, const std::string& text) {
    // An author without hard_wrap gets the paragraph as one long line, which leaves the wrapping
    // to the reader; the mix of both styles is part of the demo.
    if (m.from->hard_wrap)
      wrap(text, 72, "", m.text);
    else
      m.text.push_back(text);
    m.text.push_back("");
    // The unwrapped text is stored even when the body got short lines. Quoting the wrapped lines
    // instead would leave ragged ends once the prefix is added.
    m.quotable.push_back(text);
  }

  // Quotes are always wrapped to 72 including the prefix, whatever the hard_wrap of the person
  // answering. The prefix carries the initials of the quoted author, not of the one who writes.
  void put_quote(Message& m, const Message& parent, const std::string& text) {
    wrap(text, 72, " " + initials(parent.from->name) + "> ", m.text);
    m.text.push_back("");
  }

  void greeting(Message& m) {
    std::string who = m.to == "All" ? "All" : first_name(m.to);
    static const std::vector<std::string> forms = {"Hello %!", "Hi %,", "Good day, %.", "Greetings %!"};
    std::string g = rng_.pick(forms);
    // Each form must hold a % sign: without one find() gives npos and replace() throws.
    g.replace(g.find('%'), 1, who);
    m.text.push_back(g);
    m.text.push_back("");
  }

  void signature(Message& m) {
    static const std::vector<std::string> forms = {"Regards,\n%", "Cheers, %", "-- %", "Take care,\n%",
                                                   "Bye for now, %"};
    std::string s = rng_.pick(forms);
    s.replace(s.find('%'), 1, first_name(m.from->name));
    // Some forms are two lines joined by a newline. They are split here because lines of the body
    // are ended by message_text() with a carriage return, and a newline inside an entry would
    // reach the packet as it is.
    size_t nl = s.find('\n');
    if (nl == std::string::npos) {
      m.text.push_back(s);
    } else {
      m.text.push_back(s.substr(0, nl));
      m.text.push_back(s.substr(nl + 1));
    }
  }

  Message start_thread(const std::string& area, const Topic& topic, const Person& from, time_t when) {
    Message m{area, &from, "All", {}, topic.subject, when, new_msgid(from), "", {}, {}};
    // Forgets the sentences of the previous thread. Without this the general ones would run out
    // after a few threads and answers would start to repeat.
    used_.clear();
    greeting(m);
    put_paragraph(m, topic.opening);
    // The area is tested first, so other areas draw no number here. The rows bypass
    // put_paragraph(), which would put a blank line after each one and make them quotable.
    if (area == "DEMO.RETRO" && rng_.chance(15)) {
      for (const auto& line : box_art()) m.text.push_back(line);
      m.text.push_back("");
    }
    // The dice are thrown only for authors with cp437 set. Changing that flag for one person
    // therefore shifts all later random choices, not just this message.
    if (from.cp437 && rng_.chance(60)) {
      m.text.push_back("P.S. " + rng_.pick(kHighBitLines));
      m.text.push_back("");
    }
    signature(m);
    return m;
  }

  // An answer quotes what the answered message said and adds its own word.
  Message answer(const Message& parent, const Topic& topic, const AreaTexts& texts, const Person& from,
                 time_t when) {
    // The prefix is added once: an answer to "Re: Power cut" keeps that subject and does not
    // become "Re: Re: Power cut".
    std::string subject = parent.subject.starts_with("Re: ") ? parent.subject : "Re: " + parent.subject;
    // The limit of the subject field in a packed message, 71 bytes and a zero. It is applied here
    // so that the following answers start from the shortened form.
    if (subject.size() > 71) subject.resize(71);
    // The answer goes to the author of the parent and names the parent's id as its reply, which is
    // what ties the thread together for the reader.
    Message m{parent.area, &from, parent.from->name, parent.from->addr, subject, when,
              new_msgid(from), parent.msgid, {}, {}};
    greeting(m);
    // Only the first paragraph is quoted, and that is the parent's own statement rather than what
    // the parent had quoted.
    if (!parent.quotable.empty()) put_quote(m, parent, parent.quotable.front());
    put_paragraph(m, answer_text(topic, texts));
    if (from.cp437 && rng_.chance(40)) {
      m.text.push_back("P.S. " + rng_.pick(kHighBitLines));
      m.text.push_back("");
    }
    signature(m);
    return m;
  }

  // One echo area: a thread per topic spread over `days`, each a small tree
  // of answers.
  std::vector<Message> echo_area(const std::string& area, const AreaTexts& texts, time_t now, int days) {
    std::vector<Message> out;
    const int threads = static_cast<int>(texts.topics.size());
    for (int t = 0; t < threads; ++t) {
      // Threads start at random within the period, but not in its last four days, to leave time
      // for answers. With 40 days the opening is between 40 and 4 days old. A period of four days
      // or less would start each thread at its very beginning.
      time_t when = now - days * 86400 + rng_.below(days * 86400 - 4 * 86400);
      bool users_thread = t % 9 == 4;
      // Both branches name an existing Person, so author refers to that object and not to a copy.
      // The message keeps its address, which has to be valid long after this loop.
      const Person& author = users_thread ? user_ : rng_.pick(people_);
      const Topic& topic = texts.topics[static_cast<size_t>(t)];
      std::vector<Message> thread{start_thread(area, topic, author, when)};
      // Threads of the demo user get at least two answers so that there are replies to the user to
      // look at. Others may stay unanswered.
      int answers = users_thread ? rng_.between(2, 5) : rng_.between(0, 7);
      for (int a = 0; a < answers; ++a) {
        // The first answer goes to the opening, later ones to any message so far, which makes the
        // thread branch. The reference is good only until push_back() below, which may move the
        // vector; the new answer is complete by then.
        const Message& parent = thread[a == 0 ? 0 : rng_.below(static_cast<int>(thread.size()))];
        const Person* from = &rng_.pick(people_);
        // The user takes about eight in a hundred of the answers, but never answers a message of
        // their own. When the parent is the user's, nothing is drawn.
        if (parent.from != &user_ && rng_.chance(8)) from = &user_;
        // Nobody answers themselves: the next person in the list steps in, and after the last one
        // the first. The pointer subtraction is valid because from can equal the parent's author
        // only when both are in people_; the user was ruled out above.
        if (from == parent.from) from = &people_[(from - people_.data() + 1) % people_.size()];
        // Ten minutes to two days after the parent.
        time_t at = parent.when + rng_.between(600, 2 * 86400);
        // Keeps answers out of the future by moving them into the last hour. All dates are offsets
        // from NOW, so whether this extra number is drawn does not depend on NOW, and the sequence
        // stays the same for each run.
        if (at > now) at = now - rng_.below(3600);
        thread.push_back(answer(parent, topic, texts, *from, at));
      }
      // The messages go out thread by thread, not by date; main() sorts each area before it is
      // written.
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
        {"Try the spelling check",
         {"This note has a few mispelled words on purpose, so that the speller has somthing to find.",
          "Press Alt-C to change it, then Alt-L in the editor: each unknown word is shown with sugestions, "
          "Skip, Skip all and Add to my dictionary. Esc stops the check."}},
        {"Books to read", {"The one about the sailors that Sarah mentioned.", "Something about the history of the net."}},
        {"Shopping list for the computer fair",
         {"Keyboard springs, a null modem cable, two boxes of floppy disks for the old machine, "
          "capacitors for the power supply (check the values first!)."}},
    };
    std::vector<Message> out;
    int i = 0;
    for (const auto& [subject, paragraphs] : notes) {
      // The notes are three days apart and shifted back by less than one day, so they keep the
      // order of the list: with nine notes the first is 27 to 28 days old and the last 3 to 4. The
      // size is cast to a signed type before the arithmetic.
      time_t when = now - (static_cast<time_t>(notes.size()) - i++) * 3 * 86400 - rng_.below(86400);
      // The notes have an area tag, so they are packed like echomail. They get no greeting or
      // signature, just the paragraphs.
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
      // Tied to the order in make_people(). It also groups the letters into conversations, since
      // replies are matched by this number.
      int person;  // index into people, the other side
      // Selects which side is sender and which is recipient; the other side is always the person
      // above.
      bool from_user;
      const char* subject;
      std::vector<std::string> paragraphs;
      // Both attachment fields have defaults, so a letter without a file simply ends after its
      // paragraphs. An empty name means there is no attachment.
      std::string attached_name = {};  // a file sent uuencoded after the text
      std::string attached = {};
    };
    // The list is in order of time, and a "Re: " letter has to follow the one it answers, or it
    // gets no reply link.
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
        {11, false, "Echo list",
         {"Here is the echo list, as promised. Ctrl-D in your reader should turn it back into a file."},
         "ECHOLIST.TXT",
         "DEMO.CHAT    Chat about everything\r\nDEMO.UNIX    Unix and Linux help\r\n"
         "DEMO.RETRO   Old computers, old modems\r\nDEMO.LOCAL   (not linked)\r\n"},
        {10, false, "Lost message in DEMO.CHAT",
         {"I think one of my messages in DEMO.CHAT never arrived at your system. Could you check whether you "
          "received the one about the game evening?"}},
    };
    std::vector<Message> out;
    time_t when = now - 20 * 86400;
    std::map<int, std::string> last_msgid;
    for (const auto& l : letters) {
      // Each letter is an hour to two days later than the one before it, so the dates rise with
      // the list and sorting keeps its order.
      when += rng_.between(3600, 2 * 86400);
      const Person& other = people_[l.person];
      const Person& from = l.from_user ? user_ : other;
      const Person& to = l.from_user ? other : user_;
      Message m{"", &from, to.name, to.addr, l.subject, when, new_msgid(from), "", {}, {}};
      m.attr = kPrivate;
      // Only a "Re: " subject links back, and it links to the latest letter exchanged with the
      // same person. Two plain letters in a row from one person stay separate, although an id is
      // on record for the second.
      if (std::string_view(l.subject).starts_with("Re: ") && last_msgid.count(l.person)) m.reply = last_msgid[l.person];
      greeting(m);
      for (const auto& p : l.paragraphs) put_paragraph(m, p);
      if (!l.attached_name.empty()) {
        // The encoded lines go straight into the body. put_paragraph() would set a blank line
        // after each of them, which breaks up the encoded block, and would offer them for quoting.
        for (const auto& line : uuencode(l.attached_name, l.attached)) m.text.push_back(line);
        m.text.push_back("");
      }
      signature(m);
      // Recorded for both directions, so the next letter of this conversation can answer it
      // whoever wrote it.
      last_msgid[l.person] = m.msgid;
      out.push_back(m);
    }
    return out;
  }

 private:
  Rng& rng_;
  // The messages and echo_area() use addresses of its elements, so the vector must not grow or be
  // reordered once writing has begun.
  const std::vector<Person>& people_;
  const Person& user_;
  uint32_t serial_ = 0;
  // Addresses, not words: the same sentence in two lists counts as two. It covers the current
  // thread only.
  std::set<const std::string*> used_;
};

// ---------------------------------------------------------------- other sets

// `utf8` in the set `to`, through the C library's converter; the texts are
// chosen so that every character exists there.
std::string encoded(const std::string& utf8, const char* to) {
  if (std::string_view(to) == "UTF-8") return utf8;
  iconv_t cd = iconv_open(to, "UTF-8");
  // iconv_open() reports failure with the value -1 cast to its handle type, not with a null
  // pointer. The program stops here because the area could not be written as its CHRS lines claim.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "demo_packets: no converter to " << to << "\n";
    std::exit(1);
  }
  // Room to spare: the sets used here need at most as many bytes as UTF-8 does, and a Cyrillic
  // letter shrinks from two bytes to one. The string is cut to its real length below.
  std::string out(utf8.size() * 2 + 16, '\0');
  // The C interface takes a non-const pointer to the input, though the converter only reads the
  // text and advances the pointer.
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* dst = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) {
    std::cerr << "demo_packets: a demo text does not fit " << to << "\n";
    std::exit(1);
  }
  iconv_close(cd);
  // iconv() has lowered out_left by what it wrote, so the difference is the length of the
  // converted text.
  out.resize(out.size() - out_left);
  return out;
}

// A JAM area of mail from around the world, each message in its writer's
// own character set and saying so in its CHRS line.
std::vector<Message> world_messages(time_t now) {
  // Static because the returned messages keep pointers to these entries. No random numbers are
  // drawn in this function, so changes to this area leave the rest of the mail as it is.
  static const std::vector<Person> writers = {
      {"Ivan Petrov", {2, 5020, 1042, 0}, "Taiga Station", "Quillpost 3.02", false, false},
      {"Olga Smirnova", {2, 5030, 88, 0}, "Neva Node", "Wren 0.9.7", false, false},
      {"Ines Duarte", {2, 360, 21, 0}, "Tejo BBS", "Inkwell/2 1.4", false, false},
      {"Aiko Tanaka", {3, 712, 9, 0}, "Sakura Point", "Slate 2.0", false, false},
  };
  struct Letter {
    const Person* from;
    // The converter's name for the set. The CHRS line has its own names for the same sets, such as
    // LATIN-1 for ISO-8859-1, so the two fields have to be changed together.
    const char* set;
    const char* chrs;
    const char* subject;
    std::vector<std::string> lines;
  };
  // Written in UTF-8 in this source and converted line by line below. A character that the chosen
  // set lacks ends the program with an error, so new texts have to be checked against their set.
  const std::vector<Letter> letters = {
      {&writers[0], "CP866", "CP866 2", "Greetings from Siberia",
       {"Привет всем! Пишу из Новосибирска, у нас сегодня минус тридцать.",
        "Кто-нибудь ещё держит узел на старом модеме? Мой работает с 1996 года."}},
      {&writers[1], "KOI8-R", "KOI8-R 2", "The echo is alive",
       {"Добрый вечер. Эхоконференция ожила, это радует.",
        "Спасибо за новый список узлов, всё работает без ошибок."}},
      {&writers[2], "ISO-8859-1", "LATIN-1 2", "Sun in Lisbon",
       {"Olá a todos! Aqui em Lisboa está sol e 18 °C.",
        "Já experimentei o leitor novo: é rápido e não perde mensagens."}},
      {&writers[3], "UTF-8", "UTF-8 4", "One message, many scripts",
       {"Grüße, ça va, señor! Ελληνικά and Русский on one line.",
        "日本語のメッセージもちゃんと読めますか?",
        "Combining marks: e\u0301 a\u0300 o\u0308; and an emoji: \U0001F642 \U0001F4EC"}},
  };
  std::vector<Message> out;
  int i = 0;
  for (const auto& l : letters) {
    // Dates the four letters 4, 3, 2 and 1 days before now; a fifth letter needs the 4 raised. The
    // increment also makes i count from 1 for the serial below, so the id is left empty here and
    // filled in afterwards.
    Message m{"DEMO.WORLD", l.from, "All", {}, l.subject, now - (4 - i++) * 86400, "", "", {}, {}};
    char serial[16];
    // Gives 5eed0001 to 5eed0004. The range lies apart from the one the writer counts in, so the
    // serials of the two sources do not meet.
    std::snprintf(serial, sizeof serial, "%08x", 0x5eed0000u + static_cast<unsigned>(i));
    m.msgid = show(l.from->addr) + " " + serial;
    for (const auto& text : l.lines) m.text.push_back(encoded(text, l.set));
    m.chrs = l.chrs;
    out.push_back(m);
  }
  return out;
}

// ---------------------------------------------------------------- packets

void put16(std::string& b, unsigned v) {
  // Low byte first, whatever the machine's own byte order: 999 is 3E7 hex and is written as E7 03.
  // Only the low 16 bits of a larger value are kept.
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}

// Cuts the text to max bytes and adds the zero that ends the field, so a field takes at most max +
// 1 bytes. A max of npos means no limit.
void put_cstr(std::string& b, std::string_view s, size_t max) {
  b.append(s.substr(0, max));
  b += '\0';
}

// The fields have no names in the output, only positions, so the order and size of these calls are
// the format and must add up to 58 bytes. A missing or extra byte here would shift everything
// after it, the messages included.
std::string packet_header(const Addr& from, const Addr& to, time_t now) {
  // Copied at once, because gmtime() returns a pointer to storage that its next call overwrites.
  std::tm tm = *std::gmtime(&now);
  std::string b;
  put16(b, from.node);
  put16(b, to.node);
  // tm_year counts from 1900, while the packet holds the full year. The month needs no such
  // correction, since both count it from 0.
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
  // The zones are written twice, here and again after the capability word, because programs differ
  // in which of the two places they read.
  put16(b, from.zone);
  put16(b, to.zone);
  put16(b, 0);       // aux net
  // The value 0x0001 with its two bytes exchanged. A reader compares this copy with the word
  // further down to recognise the packet type, so the two must be changed together.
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

// The result is always 19 characters, such as "01 Jan 24  10:00:00", with two spaces before the
// time. packed_message() relies on that length for the fixed date field.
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
  // The author, both ends of the link and three fixed nodes. It may name a node twice, which is
  // sorted out below.
  for (Addr a : {m.from->addr, own, uplink, Addr{2, 999, 12}, Addr{2, 998, 7}, Addr{2, 998, 30}}) {
    // The line has no room for zones, so nodes from elsewhere are left out: an author in zone 1 or
    // 3 does not appear in it.
    if (a.zone != 2) continue;
    auto& v = nodes[a.net];
    // Points count as their node here, so an author at a point and the node itself give one entry.
    if (std::find(v.begin(), v.end(), a.node) == v.end()) v.push_back(a.node);
  }
  std::string line = "SEEN-BY:";
  for (auto& [net, list] : nodes) {
    // The map already orders the nets. With 998/7 as author, 999/123 as own and 999/1 as uplink,
    // the line becomes "SEEN-BY: 998/7 30 999/1 12 123".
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
    // The area tag has to be the first line of the text and has no control byte in front; it is
    // how a tosser tells echomail from netmail.
    line("AREA:" + m.area);
  } else {
    Addr to = m.to_addr, from = m.from->addr;
    // The destination comes first, then the origin. ctl is a char, so it is joined to a
    // std::string: adding it to a plain literal would move the pointer instead of putting the byte
    // in front.
    line(ctl + std::string("INTL ") + std::to_string(to.zone) + ":" + show_2d(to) + " " + std::to_string(from.zone) +
         ":" + show_2d(from));
    // The INTL line and the packed header carry no points, so a point at either end needs its own
    // line. Without it the letter would be taken as being from or to the node.
    if (from.point) line(ctl + std::string("FMPT ") + std::to_string(from.point));
    if (to.point) line(ctl + std::string("TOPT ") + std::to_string(to.point));
  }
  line(ctl + std::string("MSGID: ") + m.msgid);
  if (!m.reply.empty()) line(ctl + std::string("REPLY: ") + m.reply);
  line(ctl + std::string("PID: ") + m.from->program);
  // A value set on the message wins over the author's cp437 flag, and a message with neither gets
  // no CHRS line.
  if (!m.chrs.empty()) {
    line(ctl + std::string("CHRS: ") + m.chrs);
  } else if (m.from->cp437) {
    line(ctl + std::string("CHRS: CP437 2"));
  }
  line(ctl + std::string("TZUTC: 0000"));
  for (const auto& s : m.text) line(s);
  line("");
  line("--- " + m.from->program);
  // Netmail ends with the tear line. Echomail goes on with origin, SEEN-BY and PATH in that order;
  // of these only PATH starts with the control byte.
  if (!m.area.empty()) {
    line(" * Origin: " + m.from->bbs + " (" + show(m.from->addr) + ")");
    line(seen_by(m, own, uplink));
    // The way of the message: the author's node, then the uplink. From 999/45 through 999/1 it
    // reads "999/45 1", since the net is not repeated; from 998/7 it reads "998/7 999/1". If the
    // author's net and node are the uplink's own, nothing is added.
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
  // Points are not part of this header. For netmail they are in the FMPT and TOPT lines of the
  // text.
  Addr dest = m.area.empty() ? m.to_addr : own;
  std::string b;
  put16(b, 2);
  put16(b, orig.node);
  put16(b, dest.node);
  put16(b, orig.net);
  put16(b, dest.net);
  put16(b, m.attr);
  put16(b, 0);  // cost
  // The limits here and below leave one byte for the zero: 20 bytes for the date, up to 36 for
  // each name and up to 72 for the subject. Longer names are cut without notice.
  put_cstr(b, fido_date(m.when), 19);
  put_cstr(b, m.to, 35);
  put_cstr(b, m.from->name, 35);
  put_cstr(b, m.subject, 71);
  // The text has no length limit and ends at its zero byte, after which the next message starts at
  // once.
  put_cstr(b, message_text(m, own, uplink), std::string::npos);
  return b;
}

// The whole packet is built in memory and written in one go. The packet header runs from the
// uplink to the demo system for netmail too, because that is the link it travels on.
bool write_packet(const std::string& path, const std::vector<Message>& msgs, const Addr& own, const Addr& uplink,
                  time_t now) {
  std::string b = packet_header(uplink, own, now);
  for (const auto& m : msgs) b += packed_message(m, own, uplink);
  // Two zero bytes stand where the type of another message would be, and so end the packet. With
  // no messages this still gives a well-formed, empty packet.
  put16(b, 0);
  // An existing file is replaced; a missing directory is not created. If the open fails, the write
  // does nothing and the function returns false.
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
  // An empty argument, not a missing one, selects the current time; the argument count above has
  // to be right in any case.
  time_t now = *argv[2] ? static_cast<time_t>(std::strtoll(argv[2], nullptr, 10)) : std::time(nullptr);
  Addr own, uplink;
  if (!parse_addr(argv[4], own) || !parse_addr(argv[5], uplink)) {
    std::cerr << "demo_packets: bad address\n";
    return 2;
  }

  // A fixed number: another value gives different authors, answers and dates throughout.
  Rng rng(0x7e3a11ce);
  std::vector<Person> people = make_people();
  // The user's texts are not wrapped and carry no CHRS line. The object has to live until the last
  // packet is written, since messages point to it.
  Person user{argv[3], own, "Tumek Demo Point - a sample system", "Tumek/UNX 4.00", false, false};
  Writer writer(rng, people, user);

  struct Output {
    const char* file;
    std::vector<Message> msgs;
  };
  // Elements of a braced list are evaluated from first to last, which the shared generator depends
  // on. Swapping rows or putting a new area in front changes the mail of the areas after it; the
  // last row draws no random numbers.
  std::vector<Output> outputs = {
      {"00000001.pkt", writer.echo_area("DEMO.CHAT", kChat, now, 40)},
      {"00000002.pkt", writer.echo_area("DEMO.UNIX", kUnix, now, 40)},
      {"00000003.pkt", writer.echo_area("DEMO.RETRO", kRetro, now, 40)},
      {"00000004.pkt", writer.local_notes(now)},
      {"00000005.pkt", writer.netmail(now)},
      {"00000006.pkt", world_messages(now)},
  };
  size_t total = 0;
  for (auto& o : outputs) {
    // Packets list their mail from oldest to newest, as it would have arrived. The stable sort
    // keeps messages with the same second in the order they were made, so the output does not
    // depend on the library.
    std::stable_sort(o.msgs.begin(), o.msgs.end(), [](const Message& a, const Message& b) { return a.when < b.when; });
    // The first failure ends the run; packets written before it stay in the directory.
    if (!write_packet(outdir + "/" + o.file, o.msgs, own, uplink, now)) {
      std::cerr << "demo_packets: cannot write " << outdir << "/" << o.file << "\n";
      return 1;
    }
    total += o.msgs.size();
    // The first message speaks for the packet, as all messages of one packet share an area. This
    // needs at least one message per packet, which holds because each area starts from a non-empty
    // list.
    std::cout << (o.msgs.front().area.empty() ? "NETMAIL" : o.msgs.front().area) << " " << o.msgs.size() << "\n";
  }
  // Goes to the error stream, so the standard output holds only the lines per packet and can be
  // read by a script.
  std::cerr << "demo_packets: " << total << " messages in " << outputs.size() << " packets\n";
  return 0;
}
