// Owner of the area table: adding and merging areas, groups, and the area
// definition lines and files.
#include "config/area.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <unordered_map>

#include "config/cfgout.h"
#include "config/fidoconfig.h"
#include "config/linereader.h"
#include "config/settings.h"
#include "core/bmg.h"
#include "core/charset.h"
#include "core/pathcase.h"
#include "core/strextra.h"

namespace tumek {

std::vector<MsgArea> arealist;
std::vector<SkippedArea> skipped_areas;
std::vector<std::string> unread_area_files;
int areas_type = 0;
int check_area_files = 0;

MsgArea& CurArea() { return arealist.at(static_cast<size_t>(switch_vars.current_area)); }

std::string AreaCharset(const MsgArea& area) {
  if (area.charset) return *area.charset;
  if (string_vars.charset) return *string_vars.charset;
  return std::string(kDefaultCharset);
}

std::optional<std::string> TakeCharsetOption(std::vector<std::string>& tokens, size_t first) {
  std::optional<std::string> found;
  for (size_t i = first; i < tokens.size();) {
    const std::string& t = tokens[i];
    if (t.size() < 2 || t[0] != '-' || (t[1] != 'C' && t[1] != 'c')) {
      ++i;
      continue;
    }
    found = KnownCharset(std::string_view(t).substr(2));
    if (!found) cfg_print("\nUnknown character set '%s'.\n", printable(t.substr(2)).c_str());
    tokens.erase(tokens.begin() + std::ptrdiff_t(i));
  }
  return found;
}

std::optional<std::string> TakeSpellerOption(std::vector<std::string>& tokens, size_t first) {
  std::optional<std::string> found;
  for (size_t i = first; i < tokens.size();) {
    const std::string& t = tokens[i];
    if (t.size() < 3 || t[0] != '-' || (t[1] != 'S' && t[1] != 's')) {
      ++i;
      continue;
    }
    found = t.substr(2);
    tokens.erase(tokens.begin() + std::ptrdiff_t(i));
  }
  return found;
}

NetAddress primary_address() {
  if (!alias.empty()) return alias[0];
  NetAddress none;
  none.flags = NetAddress::fake;
  return none;
}

namespace {
NetAddress address_in_use();
}

void use_area_address_defaults() { set_address_default_source(&address_in_use); }

namespace {

// parsenode completes addresses from the address in use: the current area's,
// else the primary one.
NetAddress address_in_use() {
  const auto cur = static_cast<size_t>(switch_vars.current_area);
  if (!arealist.empty() && cur < arealist.size()) return arealist[cur].addr;
  if (!alias.empty()) return alias[0];
  return NetAddress{};
}

const bool registered = (use_area_address_defaults(), true);

std::string without_trailing_slash(std::string_view path) {
  std::string p(path);
  return kill_trail_slash(p);
}

// A parsed address, or the primary one when none was given or it is fake.
NetAddress area_address(std::optional<std::string_view> text) {
  if (text) {
    NetAddress a = parsenode(*text);
    if (!a.has(NetAddress::fake)) return a;
  }
  return primary_address();
}

// First area of each directory, keyed by the lower-cased path, so that a
// long area file merges in linear time. Entries appended to arealist by
// anyone are picked up on the next lookup; a shrunk or altered list is
// indexed again.
struct PathIndex {
  std::unordered_map<std::string, size_t> first;
  size_t indexed = 0;

  void catch_up() {
    if (arealist.size() < indexed) {
      first.clear();
      indexed = 0;
    }
    for (; indexed < arealist.size(); ++indexed)
      if (const auto& p = arealist[indexed].path) first.emplace(to_lower(*p), indexed);
  }
};
PathIndex path_index;

MsgArea* find_by_path(std::string_view path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    path_index.catch_up();
    const auto it = path_index.first.find(to_lower(path));
    if (it == path_index.first.end()) return nullptr;
    MsgArea& a = arealist[it->second];
    if (a.path && stricmp(*a.path, path) == 0) return &a;
    path_index = PathIndex{};  // the list changed under the index
  }
  return nullptr;
}

// A directory named in an area file: as written, or, where that does not
// exist, as found on disk ignoring case (the file may come from a system
// whose names ignore case). Never lower-cased blindly: on this system that
// names another directory.
std::string area_file_path(std::string_view written) {
  return existing_path_ignoring_case(without_trailing_slash(written));
}

bool skipped_line(std::string_view line) {
  if (line.empty() || line[0] == '\r' || line[0] == '\n') return true;
  std::string_view rest = striplwhite(line);
  return !rest.empty() && (rest[0] == ';' || rest[0] == '-' || rest[0] == '#');
}

struct KindLetter {
  char letter;
  uint32_t flag;
};
constexpr KindLetter kKindLetters[] = {
    {'l', AREA_LOCAL}, {'m', AREA_NETMAIL}, {'e', AREA_ECHOMAIL}, {'n', AREA_NEWS},  {'u', AREA_UUCP},
    {'p', AREA_PRIV},  {'h', AREA_HOLD},    {'d', AREA_DIRECT},   {'c', AREA_CRASH}, {'k', AREA_KILLSENT},
};

uint32_t kind_flags(std::string_view letters) {
  uint32_t flags = 0;
  for (char c : letters) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& k : kKindLetters)
      if (k.letter == l) flags |= k.flag;
  }
  if (!(flags & (AREA_NETMAIL | AREA_ECHOMAIL | AREA_NEWS | AREA_UUCP))) flags |= AREA_LOCAL;
  return flags;
}

// Only regular files: a device or a pipe named here could be read forever.
bool open_regular(std::ifstream& in, const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  in.open(name, std::ios::binary);
  return in.is_open();
}

template <class Reader>
void read_area_file(std::optional<std::string_view> name, const char* default_name, Reader reader) {
  std::ifstream in;
  const bool named = name && !name->empty();
  if (named && open_regular(in, std::string(*name))) return reader(in);
  // A named file that is missing is worth a word even when the default
  // name stands in for it.
  if (named) unread_area_files.emplace_back(*name);
  if (open_regular(in, default_name)) return reader(in);
  if (!named) unread_area_files.emplace_back(default_name);
}

}  // namespace

void SetAreaInfo(MsgArea& area) {
  for (const auto& g : group) {
    if (bmg_find(area.description, g.pattern)) {
      area.user_index = g.user_index;
      area.template_index = g.template_index;
      area.group_speller = g.speller;
      return;
    }
  }
}

AreaStatus AddArea(MsgArea& record) {
  MsgArea rec = std::move(record);
  record = MsgArea{};
  if (rec.base_kind == BASE_HUDSON && !string_vars.quickbbs_path) {
    cfg_print("\nFor QuickBBS areas, set QuickBBS path!\n");
    return AreaStatus::skipped;
  }
  // Compared without its trailing separator: "net/" and "net" are one
  // directory, and two areas over it would keep two last-read positions.
  if (rec.path) rec.path = without_trailing_slash(*rec.path);
  MsgArea* match = rec.base_kind != BASE_HUDSON && rec.path ? find_by_path(*rec.path) : nullptr;
  if (match && match->base_kind != rec.base_kind) match = nullptr;
  if (!match) {
    arealist.push_back(std::move(rec));
    switch_vars.current_area = static_cast<int32_t>(arealist.size() - 1);
    switch_vars.area_count = static_cast<int32_t>(arealist.size());
    SetAreaInfo(arealist.back());
    return AreaStatus::added;
  }
  rec.description = std::move(match->description);
  rec.tag = std::move(match->tag);
  rec.path = std::move(match->path);
  if (!rec.charset) rec.charset = std::move(match->charset);
  if (!rec.speller) rec.speller = std::move(match->speller);
  *match = std::move(rec);
  SetAreaInfo(*match);
  return AreaStatus::added;
}

AreaStatus parsemail(int32_t base_kind, std::string_view value) {
  const bool hudson = base_kind == BASE_HUDSON;
  if (alias.empty()) {
    cfg_print("\nError! Primary address must be defined.\n");
    return AreaStatus::fatal;
  }
  if (!user_list[0].name) {
    cfg_print("\nError! Name must be defined.\n");
    return AreaStatus::fatal;
  }
  auto t = parse_tokens(value, 8);
  if (t.size() < 3) return AreaStatus::skipped;
  MsgArea rec;
  rec.base_kind = base_kind;
  rec.charset = TakeCharsetOption(t, 3);
  rec.speller = TakeSpellerOption(t, 3);
  if (t.size() > 5) t.resize(5);
  rec.area_flags = kind_flags(t[0]);
  rec.description = t[1];
  if (hudson) {
    rec.board = parse_decimal(t[2]);
    // A board outside the base's range has no records to read or write.
    if (rec.board < 1 || rec.board > kHudsonBoards) return AreaStatus::skipped;
  } else {
    rec.path = t[2];
  }
  std::optional<std::string_view> address;
  if (rec.is(AREA_ECHOMAIL)) {
    rec.tag = t.size() > 3 ? t[3] : t[1];
    if (t.size() > 4) address = t[4];
  } else {
    rec.tag = t[1];
    if (t.size() > 3) address = t[3];
  }
  rec.addr = area_address(address);
  return AddArea(rec);
}

void checkareas_stream(std::istream& in) {
  bool header_seen = false;
  std::string line;
  while (read_config_line(in, line)) {
    if (skipped_line(line)) continue;
    if (!header_seen) {
      const size_t bang = line.rfind('!');
      if (bang != std::string::npos) {
        header_seen = true;
        string_vars.origin = line.substr(0, bang);
        continue;
      }
    }
    auto t = parse_tokens(line, 6);
    if (t.size() < 2) continue;
    MsgArea rec;
    rec.charset = TakeCharsetOption(t, 2);
    rec.speller = TakeSpellerOption(t, 2);
    if (t.size() > 4) t.resize(4);
    rec.base_kind = BASE_FIDO;
    rec.area_flags = AREA_ECHOMAIL;
    rec.path = area_file_path(t[0]);
    rec.tag = to_upper(t[1]);
    rec.description = t[1];
    std::optional<std::string_view> address;
    if (t.size() > 2 && t[2].size() > 6 && (t[2][1] == 'P' || t[2][1] == 'p') && t[2][0] == '-')
      address = std::string_view(t[2]).substr(2);
    rec.addr = area_address(address);
    AddArea(rec);
  }
}

namespace {

// The options of a squish-style area line that choose its base and address.
struct SquishOptions {
  std::optional<std::string> address;
  bool pass_through = false;
  std::string base = "msg";  // lower case: msg, jam, squish, passthrough, ...
};

void take_options(const std::vector<std::string>& t, size_t from, SquishOptions& o) {
  for (size_t i = from; i < t.size(); ++i) {
    const std::string_view opt = t[i];
    if (!opt.empty() && opt[0] == ';') break;
    if (opt.size() < 2 || opt[0] != '-') continue;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(opt[1])));
    if (opt == "-0" || stricmp(opt, "-pass") == 0) {
      o.pass_through = true;
    } else if (opt[1] == '$') {
      o.base = "squish";
    } else if (stricmp(opt, "-f") == 0) {
      o.base = "msg";
    } else if (letter == 'b') {
      // "-b Jam" or "-bJam"
      if (opt.size() > 2) o.base = to_lower(opt.substr(2));
      else if (i + 1 < t.size()) o.base = to_lower(t[++i]);
    } else if (stricmp(opt, "-a") == 0 && i + 1 < t.size()) {
      o.address = t[++i];
    } else if (letter == 'p') {
      o.address = std::string(opt.substr(2));
    }
  }
}

// The base kind of an area line's options; nullopt, with the reason, for
// a base that is not read here.
std::optional<int32_t> base_kind_of(const SquishOptions& o, std::string& reason) {
  if (o.pass_through || o.base == "passthrough") {
    reason = "a pass-through area has no messages";
    return std::nullopt;
  }
  if (o.base == "msg") return BASE_FIDO;
  if (o.base == "jam") return BASE_JAM;
  if (o.base == "squish") return BASE_SQUISH;
  reason = "a base of type \"" + o.base + "\" is not read";
  return std::nullopt;
}

void skip_area(std::string tag, std::string path, std::string reason) {
  skipped_areas.push_back({std::move(tag), std::move(path), std::move(reason)});
}

// A JAM or Squish base is named by its path without extension: kept as
// written.
std::string area_path_of_kind(int32_t kind, std::string_view written) {
  return kind == BASE_JAM || kind == BASE_SQUISH ? without_trailing_slash(written) : area_file_path(written);
}

}  // namespace

void check_squish_stream(std::istream& in) {
  struct Kind {
    const char* word;
    uint32_t flags;
  };
  static constexpr Kind kKinds[] = {
      {"EchoArea", AREA_ECHOMAIL},          {"LocalArea", AREA_LOCAL},
      {"NetArea", AREA_NETMAIL | AREA_PRIV}, {"NetmailArea", AREA_NETMAIL | AREA_PRIV},
      {"BadArea", AREA_NETMAIL | AREA_PRIV}, {"DupeArea", AREA_NETMAIL | AREA_PRIV},
  };
  constexpr size_t kMaxTokens = 40;
  std::vector<std::string> echo_defaults;  // options of the last EchoAreaDefaults line
  std::string line;
  long number = 0;
  while (read_config_line(in, line)) {
    cfg_spin(++number);
    if (skipped_line(line)) continue;
    auto t = parse_tokens(line, kMaxTokens);
    if (!t.empty() && stricmp(t[0], "EchoAreaDefaults") == 0) {
      echo_defaults.assign(t.begin() + 1, t.end());
      if (echo_defaults.size() == 1 && stricmp(echo_defaults[0], "off") == 0) echo_defaults.clear();
      continue;
    }
    if (t.size() < 3) continue;
    const Kind* kind = nullptr;
    for (const auto& k : kKinds)
      if (stricmp(t[0], k.word) == 0) kind = &k;
    if (!kind) continue;
    std::optional<std::string> charset = TakeCharsetOption(t, 3);
    SquishOptions opts;
    if (kind->flags == AREA_ECHOMAIL) take_options(echo_defaults, 0, opts);
    take_options(t, 3, opts);
    std::string reason;
    const auto base_kind = stricmp(t[2], "passthrough") == 0 ? std::nullopt : base_kind_of(opts, reason);
    if (!base_kind) {
      skip_area(to_upper(t[1]), t[2], reason.empty() ? "a pass-through area has no messages" : reason);
      continue;
    }
    MsgArea rec;
    rec.base_kind = *base_kind;
    rec.area_flags = kind->flags;
    rec.tag = to_upper(t[1]);
    rec.description = t[1];
    rec.path = area_path_of_kind(*base_kind, t[2]);
    rec.charset = std::move(charset);
    rec.addr = area_address(opts.address);
    AddArea(rec);
  }
}

void check_crashmail_stream(std::istream& in) {
  std::optional<MsgArea> pending;  // waits for its DESCRIPTION and UNCONFIRMED lines
  auto flush = [&] {
    if (pending) AddArea(*pending);
    pending.reset();
  };
  std::string line;
  long number = 0;
  while (read_config_line(in, line)) {
    cfg_spin(++number);
    if (skipped_line(line)) continue;
    const auto t = parse_tokens(line, 6);
    if (t.empty()) continue;
    const bool netmail = stricmp(t[0], "NETMAIL") == 0, local = stricmp(t[0], "LOCALAREA") == 0;
    if (netmail || local || stricmp(t[0], "AREA") == 0) {
      flush();
      if (t.size() < 3) continue;
      const std::string tag = to_upper(t[1]);
      if (t.size() < 5 || t[3].empty()) {
        skip_area(tag, "", "a pass-through area has no messages");
        continue;
      }
      if (tag == "DEFAULT" || tag.rfind("DEFAULT_", 0) == 0) {
        skip_area(tag, t[4], "a pattern for new areas");
        continue;
      }
      const std::string type = to_lower(t[3]);
      if (type != "msg" && type != "jam") {
        skip_area(tag, t[4], "a base of type \"" + t[3] + "\" is not read");
        continue;
      }
      MsgArea rec;
      rec.base_kind = type == "jam" ? BASE_JAM : BASE_FIDO;
      // The tosser's bad-mail area holds mail of every kind; it is only read here.
      rec.area_flags = netmail ? AREA_NETMAIL | AREA_PRIV : (local || tag == "BAD") ? AREA_LOCAL : AREA_ECHOMAIL;
      rec.tag = tag;
      rec.description = t[1];
      rec.path = area_path_of_kind(rec.base_kind, t[4]);
      rec.addr = area_address(t[2]);
      pending = std::move(rec);
    } else if (pending && stricmp(t[0], "DESCRIPTION") == 0 && t.size() > 1) {
      pending->description = t[1];
    } else if (pending && stricmp(t[0], "UNCONFIRMED") == 0) {
      // The tosser treats such an area as not there.
      skip_area(pending->tag, pending->path.value_or(""), "not confirmed in the tosser's configuration");
      pending.reset();
    }
  }
  flush();
}

void checkareas(std::optional<std::string_view> file_name) {
  read_area_file(file_name, "areas.bbs", [](std::istream& in) { checkareas_stream(in); });
}

void check_squish(std::optional<std::string_view> file_name) {
  read_area_file(file_name, "squish.cfg", [](std::istream& in) { check_squish_stream(in); });
}

void check_crashmail(std::optional<std::string_view> file_name) {
  read_area_file(file_name, "crashmail.prefs", [](std::istream& in) { check_crashmail_stream(in); });
}

void check_area_file(std::optional<std::string_view> file_name) {
  if (areas_type == 2) check_squish(file_name);
  else if (areas_type == 3) check_crashmail(file_name);
  else if (areas_type == 4) check_fidoconfig(file_name);
  else checkareas(file_name);
}

void do_areafile(std::string_view value) {
  const auto t = parse_tokens(value, 2);
  if (t.empty() || t[0].empty()) return;
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0][0])));
  // "Fidoconfig" by its whole name: other names starting with f (fastecho)
  // are areas.bbs files.
  const bool fidoconfig = t[0].size() >= 5 && stricmp(std::string_view(t[0]).substr(0, 5), "fidoc") == 0;
  areas_type = fidoconfig ? 4 : kind == 's' ? 2 : kind == 'c' ? 3 : 0;
  if (t.size() > 1 && !t[1].empty()) {
    check_area_file(t[1]);
  } else {
    check_area_files = 1;
  }
}

}  // namespace tumek
