// The settings records read from the configuration file, and the lists that
// the configuration fills. Defaults are set by InitVars at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/netaddr.h"

namespace tumek {

struct SwitchVars {
  int32_t user_offset = 0;
  int32_t current_area = 0;
  int32_t area_count = 0;
  int32_t address_count = 0;
  int32_t alias_count = 0;
  int32_t template_count = 0;
  int32_t domain_count = 0;
  int32_t right_margin = 0;
  int32_t quote_right = 0;
  int32_t private_net = 0;
  int32_t tab_size = 0;
  int32_t nodelist_count = 0;
  int32_t replyquote_mode = 0;
  int32_t replyotherarea_mode = 0;
  int32_t replyfollow_mode = 0;
  int32_t replyextra_mode = 0;
  int32_t gate_mode = 0;  // 0 none, 1 domains, 2 zones, 4 both
  int32_t skip_area_origin = 0;
  int32_t areas_scanned = 0;
  int32_t screen_ready = 0;
  // Switches, in the order of the switch table.
  int32_t MSGIDs = 0;
  int32_t OpusDate = 0;
  int32_t ShowNotes = 0;
  int32_t SEEN_BYs = 0;  // "SEEN-BYs"
  int32_t Confirm = 0;
  int32_t DateArvd = 0;
  int32_t ShowAddr = 0;
  int32_t UseLastr = 0;
  int32_t QQuotes = 0;
  int32_t SaveCC = 0;
  int32_t RawCC = 0;
  int32_t ChopQuote = 0;
  int32_t HardQuote = 0;
  int32_t ShowCR = 0;
  int32_t ShowEOL = 0;
  int32_t RealMsgN = 0;
  int32_t UseMouse = 0;
  int32_t expand_tabs = 0;  // no switch name
  int32_t EditCROnly = 0;
  int32_t UsePID = 0;
  int32_t SOTEOT = 0;
  int32_t ShowTime = 0;
  int32_t ImportFN = 0;
  int32_t DMore = 0;
  int32_t StatBar = 0;
  int32_t ShowSystem = 0;
  int32_t ExtFormat = 0;
  int32_t StartScan = 0;  // scan every area before the first area picker
};

using OptText = std::optional<std::string>;

struct StringVars {
  OptText username;
  OptText quotestr;
  OptText userlist_file;
  OptText userlist_file2;
  OptText origin;
  OptText outfile;
  OptText home_dir;
  OptText lastread_file;
  OptText config_file;
  OptText echotoss_log;
  OptText template_file;
  OptText nodepath;
  OptText nodelist_base;
  OptText nodelist_sysop;
  OptText swap_path;
  OptText help_file;
  OptText uucp_name;
  OptText comspec;  // from COMSPEC; absent when not set
  OptText editor;
  OptText quickbbs_path;
  // Lists of JAM bases written to, which JAM tossers scan; off when absent.
  OptText echomail_jam;
  OptText netmail_jam;
  OptText charset;  // Charset: the set of mail that names none (CP437 if absent)
  OptText speller;  // Speller: the spelling dictionary; absent: chosen by the set
};

struct UserEntry {
  OptText name;
  OptText lastread_name;
  OptText robot_name;
  int32_t offset = 0;
};

struct AliasEntry {
  int32_t override_ = 0;  // "override"
  std::string nickname;
  std::string real_name;
  OptText subject;
  uint16_t attributes = 0;  // MsgAttributes bits
  NetAddress address;
};

struct NodelistEntry {
  std::string name;
  std::string base;
  std::string sysop_index;
};

struct GroupEntry {
  std::string pattern;  // upper-cased
  int32_t user_index = 0;
  int32_t template_index = 0;
  OptText speller;  // the dictionary of the group's areas, when named
};

constexpr int kUserSlots = 11;
constexpr int kMacroSlots = 41;

// A keyboard macro: key codes; an empty vector plays nothing.
using KeyMacro = std::vector<int32_t>;

extern SwitchVars switch_vars;
extern StringVars string_vars;
extern std::array<UserEntry, kUserSlots> user_list;
extern std::vector<NetAddress> alias;        // own addresses; [0] is primary
extern std::vector<AliasEntry> aliaslist;    // nicknames
extern std::vector<NodelistEntry> node_lists;
extern std::vector<NetAddress> domain_list;
extern NetAddress uucp_gate;
extern std::vector<std::string> templates;
extern std::vector<GroupEntry> group;
extern std::array<std::optional<KeyMacro>, kMacroSlots> macros;
extern int cur_start, cur_end;
extern int maxx, maxy;

// Sets every default of the settings records and clears the lists.
int InitVars();
// Frees the settings records (resets them to empty).
void DeinitMem();

}  // namespace tumek
