// Configuration file reader. Each keyword is one row of a table of handlers;
// a handler gets the value already trimmed (text up to the first ";").
#include "config/config.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <utility>
#include <vector>

#include "config/area.h"
#include "config/cfgout.h"
#include "config/colors.h"
#include "config/keys.h"
#include "config/linereader.h"
#include "config/settings.h"
#include "config/switches.h"
#include "core/charset.h"
#include "core/normalc.h"
#include "core/strextra.h"

namespace tumek {

namespace {

// Files being read, by device and inode, outermost first; an Include of one
// of them would never end.
std::vector<std::pair<dev_t, ino_t>> open_files;

using Handler = CfgStatus (*)(std::string_view value);

void set_text(OptText& field, std::string_view value) { field = std::string(value); }

// The token list may be shorter than asked for, and a token may be empty; both count as not given.
bool given(const std::vector<std::string>& t, size_t i) { return t.size() > i && !t[i].empty(); }

CfgStatus ok() { return CfgStatus::ok; }

// Each Name line fills the first user slot without a name, so the order of the lines gives the
// numbers that Group lines refer to. With all slots taken the line is dropped without a message.
CfgStatus do_name(std::string_view value) {
  const auto t = parse_tokens(value, 3);
  if (!given(t, 0)) return ok();
  for (size_t slot = 0; slot < user_list.size(); ++slot) {
    UserEntry& u = user_list[slot];
    if (u.name) continue;
    u.name = t[0];
    if (given(t, 1)) u.lastread_name = t[1];
    if (given(t, 2)) u.offset = parse_decimal(t[2]);
    // The first user is also the active one, so the single-user settings get the same values.
    if (slot == 0) {
      string_vars.username = t[0];
      if (given(t, 1)) string_vars.lastread_file = t[1];
      switch_vars.user_offset = u.offset;
    }
    break;
  }
  return ok();
}

CfgStatus do_address(std::string_view value) {
  alias.push_back(parsenode(value));
  switch_vars.address_count = static_cast<int32_t>(alias.size());
  return ok();
}

// Bits of the Fido attribute word (the message layer names them).
constexpr uint16_t kAttrPrivate = 1u << 0, kAttrCrash = 1u << 1, kAttrKillSent = 1u << 7,
                   kAttrLocal = 1u << 8, kAttrHold = 1u << 9, kAttrDirect = 1u << 10;

// Letters that set a bit in the fourth word of an Alias line. "n" is missing because it sets none;
// do_alias handles it.
struct AttrLetter {
  char letter;
  uint16_t attr;
};
constexpr AttrLetter kAliasLetters[] = {
    {'c', kAttrCrash}, {'d', kAttrDirect}, {'h', kAttrHold}, {'k', kAttrKillSent}, {'p', kAttrPrivate},
};

CfgStatus do_alias(std::string_view value) {
  const auto t = parse_tokens(value, 5);
  if (t.size() < 3) return ok();
  AliasEntry e;
  e.nickname = t[0];
  e.real_name = t[1];
  // "uucp" in place of an address gives a blank address marked as internet.
  if (stricmp(t[2], "uucp") == 0) {
    e.address = NetAddress{};
    e.address.flags = NetAddress::internet;
  } else {
    e.address = parsenode(t[2]);
  }
  if (t.size() > 3) {
    // A fourth word switches the override on and sets the local bit whatever its letters are. "kc"
    // gives 0x100 | 0x80 | 0x02 = 0x182; "n" switches the override off again but keeps the bits.
    e.override_ = 1;
    e.attributes = kAttrLocal;
    for (char c : t[3]) {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l == 'n') e.override_ = 0;
      for (const auto& a : kAliasLetters)
        if (a.letter == l) e.attributes |= a.attr;
    }
  }
  if (t.size() > 4) e.subject = t[4];
  aliaslist.push_back(std::move(e));
  switch_vars.alias_count = static_cast<int32_t>(aliaslist.size());
  return ok();
}

// Works only before the first Name line; once user 0 has a name the line is ignored. A Name line
// without a lastread word of its own then keeps the value set here.
CfgStatus do_lastread(std::string_view value) {
  if (user_list[0].name) return ok();
  set_text(string_vars.lastread_file, value);
  set_text(user_list[0].lastread_name, value);
  return ok();
}

// "a.lst , b.lst" gives "a.lst" and "b.lst". Without a comma, npos as the length takes the whole
// value, and the second file stays as it was.
CfgStatus do_userlist(std::string_view value) {
  const size_t comma = value.find(',');
  set_text(string_vars.userlist_file, striptwhite(value.substr(0, comma)));
  if (comma != std::string_view::npos) {
    std::string_view second = striplwhite(value.substr(comma + 1));
    if (!second.empty()) set_text(string_vars.userlist_file2, second);
  }
  return ok();
}

CfgStatus do_swappath(std::string_view value) {
  std::string path(value);
  string_vars.swap_path = kill_trail_slash(path);
  return ok();
}

CfgStatus do_nodelist(std::string_view value) {
  const auto t = parse_tokens(value, 3);
  if (!given(t, 0) || !given(t, 1) || !given(t, 2)) return ok();
  node_lists.push_back({t[0], t[1], t[2]});
  switch_vars.nodelist_count = static_cast<int32_t>(node_lists.size());
  // The first node list also becomes the default one.
  if (node_lists.size() == 1) {
    string_vars.nodelist_base = t[1];
    string_vars.nodelist_sysop = t[2];
  }
  return ok();
}

// The value arrives trimmed, so outer blanks have to be written as underscores: "_>_" becomes " >
// ".
CfgStatus do_quote(std::string_view value) {
  std::string q(value);
  for (char& c : q)
    if (c == '_') c = ' ';
  string_vars.quotestr = std::move(q);
  return ok();
}

CfgStatus do_unknown_keyword(std::string_view keyword) {
  cfg_print("\nUnknown configuration keyword: '%s'\n", printable(to_lower(keyword)).c_str());
  return ok();
}

// Q, R and N exclude each other and the first one wins, while A and F can be added freely. "AQR"
// gives 4 | 1 = 5: R is dropped because Q is already set.
int alter_bits(std::string_view letters) {
  int bits = 0;
  for (char c : letters) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'A': bits |= 4; break;
      case 'F': bits |= 8; break;
      case 'Q': if (!(bits & (2 | 16))) bits |= 1; break;
      case 'R': if (!(bits & (1 | 16))) bits |= 2; break;
      case 'N': if (!(bits & (1 | 2))) bits |= 16; break;
      default: break;
    }
  }
  return bits;
}

CfgStatus do_alterfunc(std::string_view value) {
  const auto t = parse_tokens(value, 2);
  if (!given(t, 0) || !given(t, 1)) return ok();
  static constexpr std::pair<const char*, int32_t SwitchVars::*> kFuncs[] = {
      {"replyquote", &SwitchVars::replyquote_mode},
      {"replyotherarea", &SwitchVars::replyotherarea_mode},
      {"replyfollow", &SwitchVars::replyfollow_mode},
      {"replyextra", &SwitchVars::replyextra_mode},
  };
  for (const auto& [name, field] : kFuncs) {
    if (stricmp(t[1], name) == 0) {
      // Replaces the earlier bits instead of adding to them; a word without known letters
      // therefore sets 0.
      switch_vars.*field = alter_bits(t[0]);
      break;
    }
  }
  return ok();
}

CfgStatus do_switch(std::string_view value) {
  const auto t = parse_tokens(value, 2);
  if (t.size() < 2) return ok();
  // Anything but "on" switches off, misspellings included.
  AssignSwitch(t[0], stricmp(t[1], "on") == 0 ? 1 : 0);
  return ok();
}

CfgStatus do_color(std::string_view value) {
  const auto t = parse_tokens(value, 3);
  if (t.size() < 3) return ok();
  // Both names are looked up before either result is tested, so a line with two wrong colours
  // reports both.
  const int fg = GetColor(t[1]);
  const int bg = GetColor(t[2]);
  if (fg < 0 || bg < 0) return ok();
  AssignColor(t[0], fg | bg);
  return ok();
}

// The set of mail that names none; an unknown name is reported and leaves
// the setting as it was.
CfgStatus do_charset(std::string_view value) {
  const auto t = parse_tokens(value, 1);
  std::optional<std::string> known = t.empty() ? std::nullopt : KnownCharset(t[0]);
  if (!known) {
    cfg_print("\nUnknown character set '%s'.\n", printable(t.empty() ? std::string() : t[0]).c_str());
    return ok();
  }
  string_vars.charset = std::move(known);
  return ok();
}

CfgStatus do_gate(std::string_view value) {
  const std::string v = to_lower(value);
  static constexpr std::pair<std::string_view, int32_t> kModes[] = {
      {"zones", 2}, {"domains", 1}, {"both", 4}, {"none", 0}};
  for (const auto& [word, mode] : kModes) {
    // Compares only the start of the value, so text after the word does no harm. A value that
    // starts with none of the words leaves the mode alone.
    if (v.compare(0, word.size(), word) == 0) {
      switch_vars.gate_mode = mode;
      break;
    }
  }
  return ok();
}

// The whole value is lowered first, so case makes no difference in key bindings. A value that
// yields no binding changes nothing.
CfgStatus do_key(KeyTable table, std::string_view value) {
  if (auto b = parse_key_binding(table, to_lower(value))) bind_key(table, b->key, b->command);
  return ok();
}

CfgStatus do_function(std::string_view value) {
  size_t used = 0;
  const int32_t slot = parse_number(value, &used);
  // used is the length of the number at the start; 0 means there was none. The rest of the value
  // is the macro text.
  if (used == 0 || slot < 0 || slot >= kMacroSlots) return ok();
  macros[static_cast<size_t>(slot)] = parse_macro(striplwhite(value.substr(used)));
  return ok();
}

CfgStatus do_template(std::string_view value) {
  templates.emplace_back(value);
  switch_vars.template_count = static_cast<int32_t>(templates.size());
  if (templates.size() == 1) set_text(string_vars.template_file, value);
  return ok();
}

// Indexes are checked against what has been read so far, so Name and Template lines have to come
// before the Group lines that use them. A wrong index falls back to 0 and the group is still
// added.
CfgStatus do_group(std::string_view value) {
  const auto t = parse_tokens(value, 4);
  if (t.size() < 3) return ok();
  GroupEntry g;
  g.pattern = to_upper(t[0]);
  g.user_index = parse_decimal(t[1]);
  if (g.user_index < 0 || g.user_index >= kUserSlots || !user_list[static_cast<size_t>(g.user_index)].name)
    g.user_index = 0;
  g.template_index = parse_decimal(t[2]);
  if (given(t, 3)) g.speller = t[3];
  // As unsigned, a negative index becomes huge, so one comparison catches both ends. With no
  // templates at all the index is 0 too, so 0 does not prove that a template exists.
  if (static_cast<uint32_t>(g.template_index) >= static_cast<uint32_t>(switch_vars.template_count))
    g.template_index = 0;
  group.push_back(std::move(g));
  return ok();
}

// Fills the first slot without a robot name, whether or not that slot has a user name: the second
// RobotName line belongs to user 1.
CfgStatus do_robotname(std::string_view value) {
  for (auto& u : user_list) {
    if (!u.robot_name || u.robot_name->empty()) {
      u.robot_name = std::string(value);
      break;
    }
  }
  return ok();
}

CfgStatus area_line(int32_t base_kind, std::string_view value) {
  return parsemail(base_kind, value) == AreaStatus::fatal ? CfgStatus::fatal : CfgStatus::ok;
}

// The file is tested here only to give a message, since parseconfig_file passes over a missing
// file silently. A fatal status from the included file is handed on and stops the outer file too.
CfgStatus do_include(std::string_view value) {
  struct stat st {};
  if (::stat(std::string(value).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    cfg_print("\nInclude file not found: '%s'\n", printable(value).c_str());
    return ok();
  }
  return parseconfig_file(value);
}

// Setters for plain settings.
template <OptText StringVars::*Field>
CfgStatus text_setting(std::string_view value) {
  set_text(string_vars.*Field, value);
  return ok();
}
// The field is a template argument, so each setting gets a plain function of its own that fits the
// Handler pointer in the table.
template <int32_t SwitchVars::*Field>
CfgStatus number_setting(std::string_view value) {
  switch_vars.*Field = parse_number(value);
  return ok();
}
template <int* Global, bool Decimal>
CfgStatus int_setting(std::string_view value) {
  *Global = Decimal ? parse_decimal(value) : parse_number(value);
  return ok();
}

// For keywords that are accepted but have no effect, in contrast to those with a null handler,
// which are reported as unknown.
CfgStatus ignore(std::string_view) { return ok(); }

struct Verb {
  std::string_view name;
  Handler handler;   // null: reported as unknown
  bool needs_value;  // a line with no value is ignored
};

// In the order of cfgverbs.
const Verb kVerbs[] = {
    {"Name", do_name, true},
    {"Address", do_address, true},
    {"PrivateNet", number_setting<&SwitchVars::private_net>, true},
    {"Alias", do_alias, true},
    {"OutFile", text_setting<&StringVars::outfile>, true},
    {"Lastread", do_lastread, true},
    {"TossLog", text_setting<&StringVars::echotoss_log>, true},
    {"Userlist", do_userlist, true},
    {"SwapPath", do_swappath, true},
    {"NodePath", text_setting<&StringVars::nodepath>, true},
    {"Nodelist", do_nodelist, true},
    {"HelpFile", text_setting<&StringVars::help_file>, true},
    {"Xxxxx", ignore, false},
    {"AreaFile", [](std::string_view v) { do_areafile(v); return ok(); }, true},
    {"UserOffset", [](std::string_view v) { switch_vars.user_offset = parse_decimal(v); return ok(); }, true},
    {"Quote", do_quote, true},
    {"Attribution", nullptr, false},
    {"ForwardLine", nullptr, false},
    {"RedirLine", nullptr, false},
    {"Followup", nullptr, false},
    {"ReplyArea", nullptr, false},
    {"ReplyExtra", nullptr, false},
    {"AlterFunc", do_alterfunc, true},
    {"Switch", do_switch, true},
    {"QQuotes", [](std::string_view) { switch_vars.QQuotes = 1; return ok(); }, false},
    {"Sqllast", [](std::string_view) { switch_vars.UseLastr = 1; return ok(); }, false},
    {"Video", ignore, false},
    {"Color", do_color, true},
    {"Right", number_setting<&SwitchVars::right_margin>, true},
    {"QuoteRight", number_setting<&SwitchVars::quote_right>, true},
    {"TabSize", number_setting<&SwitchVars::tab_size>, true},
    {"CurStart", int_setting<&cur_start, true>, true},
    {"CurEnd", int_setting<&cur_end, true>, true},
    {"Fido", [](std::string_view v) { return area_line(BASE_FIDO, v); }, true},
    {"Squish", [](std::string_view v) { return area_line(BASE_FIDO, v); }, true},
    {"UUCP", [](std::string_view v) { uucp_gate = parsenode(v); return ok(); }, true},
    {"Domain", [](std::string_view v) {
       domain_list.push_back(parsenode(v));
       switch_vars.domain_count = static_cast<int32_t>(domain_list.size());
       return ok();
     }, true},
    {"Gate", do_gate, true},
    {"Origin", text_setting<&StringVars::origin>, true},
    {"ReadKey", [](std::string_view v) { return do_key(KeyTable::reader, v); }, true},
    {"EditKey", [](std::string_view v) { return do_key(KeyTable::editor, v); }, true},
    {"Function", do_function, true},
    {"Include", do_include, true},
    {"Speller", [](std::string_view v) {
       const auto t = parse_tokens(v, 1);
       if (given(t, 0)) string_vars.speller = t[0];
       return ok();
     }, true},
    {"VideoSeg", nullptr, false},
    {"MaxX", int_setting<&maxx, false>, true},
    {"MaxY", int_setting<&maxy, false>, true},
    {"Template", do_template, true},
    {"UucpName", text_setting<&StringVars::uucp_name>, true},
    {"Group", do_group, true},
    {"Colour", do_color, true},
    {"Editor", text_setting<&StringVars::editor>, true},
    {"RobotName", do_robotname, true},
    {"QuickBBS", text_setting<&StringVars::quickbbs_path>, true},
    {"Quick", [](std::string_view v) { return area_line(BASE_HUDSON, v); }, true},
    {"Charset", do_charset, true},
};
// cfgverbs takes its names from the first 55 rows, so Charset, the last one, is found by
// GetVerbNum but not listed there. A row put in earlier would shift the numbers of all rows behind
// it.
static_assert(std::size(kVerbs) == 56);

// Keywords of the JAM bases, beyond the table above.
const Verb kJamVerbs[] = {
    {"Jam", [](std::string_view v) { return area_line(BASE_JAM, v); }, true},
    {"EchomailJam", text_setting<&StringVars::echomail_jam>, true},
    {"NetmailJam", text_setting<&StringVars::netmail_jam>, true},
};

// GetVerbNum searches the same table, so its result is a valid index here. The JAM keywords are
// tried second and have no number.
const Verb* find_verb(std::string_view keyword) {
  if (const int verb = GetVerbNum(keyword); verb >= 0) return &kVerbs[verb];
  for (const Verb& v : kJamVerbs)
    if (stricmp(v.name, keyword) == 0) return &v;
  return nullptr;
}

// The carriage return counts as blank, so files with CR LF line ends read the same.
bool is_word_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits a line into keyword and value and runs the handler. "Quote _>_ ; note" gives the keyword
// "Quote" and the value "_>_".
CfgStatus apply_line(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size() && is_word_end(line[pos])) ++pos;
  size_t end = pos;
  while (end < line.size() && !is_word_end(line[end])) ++end;
  const std::string_view keyword = line.substr(pos, end - pos);
  // A comment line is known by its first character only. A ";" further on in the first word stays
  // part of the keyword, so "Name;x" is reported as unknown.
  if (keyword.empty() || keyword[0] == ';') return ok();

  std::string_view value = line.substr(end);
  // The cut takes no notice of quotation marks: a ";" inside a quoted text ends the value as well.
  // It has to come before the trimming, so that blanks ahead of the comment go too.
  value = value.substr(0, value.find_first_of(";\r\n"));
  value = striplwhite(value);
  value = striptwhite(value);

  const Verb* verb = find_verb(keyword);
  // Tested before the value, so an unknown keyword is reported even when nothing follows it.
  if (!verb || !verb->handler) return do_unknown_keyword(keyword);
  if (verb->needs_value && value.empty()) return ok();
  return verb->handler(value);
}

}  // namespace

// Filled at program start from kVerbs, which is defined above in the same source file and is thus
// ready by then.
const std::array<std::string_view, 55> cfgverbs = [] {
  std::array<std::string_view, 55> names{};
  for (size_t i = 0; i < names.size(); ++i) names[i] = kVerbs[i].name;
  return names;
}();

int GetVerbNum(std::string_view keyword) {
  for (size_t i = 0; i < std::size(kVerbs); ++i)
    if (stricmp(kVerbs[i].name, keyword) == 0) return static_cast<int>(i);
  return -1;
}

// Line numbers for the spinner start again with each stream. On a fatal line reading stops, but
// what earlier lines have set stays.
CfgStatus parseconfig(std::istream& in) {
  std::string line;
  long number = 0;
  while (read_config_line(in, line)) {
    cfg_spin(++number);
    if (apply_line(line) == CfgStatus::fatal) return CfgStatus::fatal;
  }
  return CfgStatus::ok;
}

// A file that is missing, nested too deeply or already being read gives the same ok as one read
// without trouble; only opened tells the caller the difference.
CfgStatus parseconfig_file(std::string_view name, bool* opened) {
  if (opened) *opened = false;
  const std::string path(name);
  struct stat st {};
  if (open_files.size() >= static_cast<size_t>(kMaxIncludeDepth)) return CfgStatus::ok;
  // Only regular files: a device or a pipe named here could be read forever.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CfgStatus::ok;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return CfgStatus::ok;
  // Device and inode identify the file even under another name or link. Only files still open are
  // compared, so a file may be included twice in a row, but not from within itself, directly or
  // through another.
  for (const auto& [dev, ino] : open_files)
    if (dev == st.st_dev && ino == st.st_ino) return CfgStatus::ok;
  if (opened) *opened = true;
  open_files.emplace_back(st.st_dev, st.st_ino);
  const CfgStatus status = parseconfig(in);
  // The status is kept until the entry is removed, so open_files is balanced after a fatal line as
  // well.
  open_files.pop_back();
  return status;
}

// Not to be called while a file is being read: it empties open_files, from which parseconfig_file
// still removes its entry afterwards.
void reset_configuration() {
  InitVars();
  reset_colors();
  arealist.clear();
  skipped_areas.clear();
  unread_area_files.clear();
  areas_type = 0;
  check_area_files = 0;
  clear_pending_key_bindings();
  open_files.clear();
  stripSoft = 0;
  rot13 = 0;
}

}  // namespace tumek
