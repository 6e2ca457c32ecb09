// The command tables as data, and binding keys to commands by name.
#include "reader/commands.h"

#include "reader/seams.h"

namespace tumek {

ReaderSeams reader_seams;

// Order matters here, because find_reader_command takes the first name that begins the given text.
// "next_area" has to stay ahead of "next": the other way round, the text "next_area" would match
// "next" and bind right instead. A new name that begins a longer one belongs after it.
const std::array<ReaderCommand, 44> maincmds = {{
    {"next_area", next_area},  {"previous", left},        {"last", go_last},
    {"link_to", link_to},      {"link_from", link_from},  {"view", view},
    {"home", go_root},         {"back", go_back},         {"shell", go_dos},
    {"search", search},        {"delete", delete_msg},    {"newmsg", newmsg},
    {"reply", reply},          {"quote", quote},          {"move", move},
    {"export", outtxt},        {"dos", rundos},           {"config", set},
    {"list", list},            {"change", change},        {"null", nada},
    {"exit", quit},            {"quit", quit},            {"prev_area", prev_area},
    {"scan", scan_areas},      {"next", right},           {"chngaddr", chngaddr},
    {"repoth", reply_oarea},   {"followup", followup},    {"u-next", go_next},
    {"first", first},          {"slast", slast},          {"astart", astart},
    {"chnodel", chngnodel},    {"name", chngname},        {"repext", replyextra},
    {"editdr", edithdr},       {"pmail", pmail},          {"cur-pmail", spmail},
    {"hdrsearch", hdrsearch},  {"down", Go_Dwn},          {"up", Go_Up},
    {"thread", thread},        {"allsearch", allsearch},
}};

namespace {

struct KeyBinding {
  int key;
  ReaderHandler handler;
};

// These codes all have a non-zero low byte, which is what sends them to mainckeys in bind. Slots
// are found by exact code, so 'P' and 'p' each need an entry.
constexpr KeyBinding kDefaultOrdinary[] = {
    {4, uudecode},   {8, edithdr},     {9, go_next},    {13, right},
    {14, chngnodel}, {21, chngname},   {23, chngaddr},  {27, quit},
    {'!', rundos},   {'*', scan_areas}, {'+', next_area}, {'-', prev_area},
    {'<', rotate},   {'>', rotate},    {'P', spmail},   {'p', spmail},
};

constexpr KeyBinding kDefaultExtended[] = {
    {rkey::AltQ, quote},       {rkey::AltW, outtxt},      {rkey::AltE, newmsg},
    {rkey::AltR, reply},       {rkey::AltY, replyextra},  {rkey::AltU, followup},
    {rkey::AltO, go_dos},      {rkey::AltP, pmail},       {rkey::AltA, quit},
    {rkey::AltS, set},         {rkey::AltD, delete_msg},  {rkey::AltF, search},
    {rkey::AltG, gotomsg0},    {rkey::AltH, do_help},     {rkey::AltL, list},
    {rkey::AltZ, hdrsearch},   {rkey::AltX, quit},        {rkey::AltC, change},
    {rkey::AltV, view},        {rkey::AltB, hex_dump},    {rkey::AltN, reply_oarea},
    {rkey::AltM, move},        {rkey::Home, go_root},     {rkey::Left, left},
    {rkey::Right, right},      {rkey::End, go_last},      {rkey::CtrlLeft, link_from},
    {rkey::AltT, thread},      {rkey::AltI, allsearch},
    {rkey::CtrlRight, link_to},  {rkey::F1, do_help},  // a macro on F1 comes first
};

// The low byte picks the table. 0x2D00 has none, so it sets mainakeys[0x2D]; 0x1234 has 0x34
// there, so it sets mainckeys[0x34] and its high byte is dropped.
void bind(int key, ReaderHandler handler) {
  if ((key & 0xFF) != 0) {
    mainckeys[static_cast<size_t>(key & 0xFF)] = handler;
  } else {
    mainakeys[static_cast<size_t>((key >> 8) & 0xFF)] = handler;
  }
}

std::array<ReaderHandler, 256> defaults(bool extended) {
  // The empty braces make each slot null, so a key without a default does nothing.
  std::array<ReaderHandler, 256> table{};
  if (!extended) {
    for (const KeyBinding& b : kDefaultOrdinary) table[static_cast<size_t>(b.key)] = b.handler;
  } else {
    for (const KeyBinding& b : kDefaultExtended) table[static_cast<size_t>(b.key >> 8)] = b.handler;
  }
  return table;
}

}  // namespace

// Bound from the start, so that ReadKey lines may be applied at any time.
std::array<ReaderHandler, 256> mainckeys = defaults(false);
std::array<ReaderHandler, 256> mainakeys = defaults(true);

void init_reader_keys() {
  // Both tables are emptied first, or a key bound by r_assignkey that has no default would keep
  // its command.
  mainckeys.fill(nullptr);
  mainakeys.fill(nullptr);
  for (const KeyBinding& b : kDefaultOrdinary) bind(b.key, b.handler);
  for (const KeyBinding& b : kDefaultExtended) bind(b.key, b.handler);
}

const ReaderCommand* find_reader_command(std::string_view text) {
  for (const ReaderCommand& cmd : maincmds) {
    // Text shorter than a name cannot match it: "nex" gives null. Text after the name is ignored,
    // so "nextx" finds "next", and empty text finds nothing because no name is empty.
    if (text.substr(0, cmd.name.size()) == cmd.name) return &cmd;
  }
  return nullptr;
}

int r_assignkey(int key, std::string_view command) {
  const ReaderCommand* cmd = find_reader_command(command);
  // The range is checked before bind, whose masks would otherwise fold a large key onto another
  // slot: 0x12D00 would land on 0x2D.
  if (cmd == nullptr || key <= 0 || key > 0xFFFF) return 0;
  bind(key, cmd->handler);
  return 1;
}

}  // namespace tumek
