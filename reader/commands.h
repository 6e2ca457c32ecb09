// The reader's commands: the named command table used by ReadKey lines, the
// two key tables (ordinary keys by character code, extended keys by scan
// code) with their default bindings, and the handlers themselves.
#pragma once

#include <array>
#include <string_view>

namespace tumek {

using ReaderHandler = void (*)();

struct ReaderCommand {
  std::string_view name;
  ReaderHandler handler;
};

// The 44 named commands in table order.
extern const std::array<ReaderCommand, 44> maincmds;
// 256 slots each; an empty slot means the key does nothing.
extern std::array<ReaderHandler, 256> mainckeys;
extern std::array<ReaderHandler, 256> mainakeys;

// Puts the default bindings into both key tables (clearing all other slots).
void init_reader_keys();
// The first command whose name is a prefix of `text`, or null.
const ReaderCommand* find_reader_command(std::string_view text);
// Binds a reader key (ordinary code, or scan code << 8) to a named command;
// an unknown command name changes nothing. Returns 1 when a slot was set.
int r_assignkey(int key, std::string_view command);

// Extended key codes the reader names (scan code << 8).
namespace rkey {
constexpr int Up = 0x4800, Down = 0x5000, Left = 0x4B00, Right = 0x4D00;
constexpr int PgUp = 0x4900, PgDn = 0x5100, Home = 0x4700, End = 0x4F00;
constexpr int CtrlLeft = 0x7300, CtrlRight = 0x7400;
constexpr int F1 = 0x3B00;
constexpr int AltQ = 0x1000, AltW = 0x1100, AltE = 0x1200, AltR = 0x1300, AltT = 0x1400, AltY = 0x1500,
              AltU = 0x1600, AltI = 0x1700, AltO = 0x1800, AltP = 0x1900, AltA = 0x1E00, AltS = 0x1F00,
              AltD = 0x2000, AltF = 0x2100, AltG = 0x2200, AltH = 0x2300, AltL = 0x2600,
              AltZ = 0x2C00, AltX = 0x2D00, AltC = 0x2E00, AltV = 0x2F00, AltB = 0x3000,
              AltN = 0x3100, AltM = 0x3200;
constexpr int Enter = 13, Escape = 27, Backspace = 8, Tab = 9, Space = 32;
}  // namespace rkey

// Handlers (no arguments, nothing returned).
// Movements and reply links.
void right();
void left();
void first();
void slast();
void go_last();
void astart();
void link_to();
void link_from();
void go_next();
void go_root();
void go_back();
void view();
void gotomsg0();
// Areas.
void next_area();
void prev_area();
void scan_areas();
void area_scan();
// Scrolling.
void Go_Up();
void Go_Dwn();
void Go_PgUp();
void Go_PgDwn();
// Loop control and system commands.
void quit();
void nada();
void go_dos();
void rundos();
void rotate();
void edithdr();
void list();
void dolist();
void thread();
// Forwarders to other work (see seams.h).
void search();
void hdrsearch();
void allsearch();
void pmail();
void spmail();
void delete_msg();  // command "delete"
void newmsg();
void reply();
void quote();
void followup();
void reply_oarea();
void replyextra();
void move();
void change();
void outtxt();
void set();
void chngaddr();
void chngname();
void chngnodel();
void do_help();
void uudecode();
void hex_dump();

}  // namespace tumek
