// Reading areas from a fidoconfig configuration and the files it includes.
#include "config/fidoconfig.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "config/area.h"
#include "config/cfgout.h"
#include "config/linereader.h"
#include "config/settings.h"
#include "core/netaddr.h"
#include "core/strextra.h"

namespace tumek {

namespace {

// Includes nest at most this deep: a file that includes itself ends there.
constexpr int kMaxIncludeDepth = 8;
// Limit for area and EchoAreaDefaults lines, which carry options and links. Include and Address
// lines pass 2, as only their first token is used.
constexpr size_t kMaxTokens = 64;

// One Reader serves the outer file and everything it includes. A variable, comment character or
// set of defaults changed in an included file therefore stays in force after that file ends, and
// the line count runs on through all of them.
struct Reader {
  char comment = '#';
  std::map<std::string, std::string> vars;  // keys upper-cased
  std::vector<std::string> echo_defaults;
  int depth = 0;
  long line_number = 0;
};

// The line up to its comment: the comment character at the start or after
// a blank, outside quotes.
std::string without_comment(const std::string& line, char comment) {
  // Each double quote flips this, so an unclosed quote protects the rest of the line. In `EchoArea
  // a#b /x # note` the first # follows a letter and stays; the second follows a blank and cuts the
  // line.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && c == comment && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// [NAME] replaced by the value "set" gave it, else the environment's; an
// unknown name gives nothing.
std::string expand(const std::string& line, const Reader& r) {
  std::string out;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t open = line.find('[', pos);
    const size_t close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
    // Without a complete pair of brackets the rest of the line is copied as it stands, below the
    // loop.
    if (close == std::string::npos) break;
    out.append(line, pos, open - pos);
    const std::string name = line.substr(open + 1, close - open - 1);
    // Names from "set" are found in any case, the environment's only as written. The inserted
    // value is not searched again: if A holds "[B]", then "[A]" gives the text "[B]".
    if (auto it = r.vars.find(to_upper(name)); it != r.vars.end()) out += it->second;
    else if (const char* env = std::getenv(name.c_str())) out += env;
    pos = close + 1;
  }
  out.append(line, pos, std::string::npos);
  return out;
}

// "set NAME=value" (also "set NAME value"); an empty value removes it.
void set_variable(std::string_view rest, Reader& r) {
  rest = striplwhite(rest);
  size_t eq = rest.find('=');
  if (eq == std::string_view::npos) eq = rest.find_first_of(" \t");
  std::string name(rest.substr(0, eq));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty()) return;
  // "set NAME" alone has no separator, so its value is empty and the variable is removed below.
  std::string value = eq == std::string_view::npos ? std::string() : std::string(striplwhite(rest.substr(eq + 1)));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
  // Only one outer pair of quotes is removed; the size check keeps a single quote character from
  // counting as both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  // Once removed, a name that also exists in the environment gives the environment's value again.
  if (value.empty()) r.vars.erase(to_upper(name));
  else r.vars[to_upper(name)] = value;
}

// Filled in layers: the echo defaults first, then the line's own options over them.
struct AreaOptions {
  std::string base = "msg";  // lower case
  std::optional<std::string> description, address;
  bool pass_through = false;
};

// Later options replace earlier ones. An option that takes a value consumes the next token, and
// the value of -g is stepped over so that it is not examined as an option. One that needs a value
// but stands last is ignored.
void take_options(const std::vector<std::string>& t, size_t from, AreaOptions& o) {
  for (size_t i = from; i < t.size(); ++i) {
    const std::string& opt = t[i];
    if (opt.size() < 2 || opt[0] != '-') continue;  // a link's address
    const bool has_value = i + 1 < t.size();
    if (opt == "-$") o.base = "squish";
    else if (stricmp(opt, "-pass") == 0) o.pass_through = true;
    else if (stricmp(opt, "-b") == 0 && has_value) o.base = to_lower(t[++i]);
    else if (stricmp(opt, "-d") == 0 && has_value) o.description = t[++i];
    else if (stricmp(opt, "-a") == 0 && has_value) o.address = t[++i];
    else if (stricmp(opt, "-g") == 0 && has_value) ++i;
  }
}

// `echo` marks the kind to which EchoAreaDefaults apply.
struct Kind {
  const char* word;
  uint32_t flags;
  bool echo;
};
// The bad and dupe areas hold mail of every kind; they are only read here.
constexpr Kind kKinds[] = {
    {"EchoArea", AREA_ECHOMAIL, true},           {"LocalArea", AREA_LOCAL, false},
    {"NetmailArea", AREA_NETMAIL | AREA_PRIV, false}, {"BadArea", AREA_LOCAL, false},
    {"DupeArea", AREA_LOCAL, false},
};

// Needs at least three tokens, which read_stream checks: keyword, tag and path. The area ends up
// either in AddArea or, with the reason, in skipped_areas.
void area_line(const Kind& kind, std::vector<std::string>& t, const Reader& r) {
  const std::string tag = to_upper(t[1]);
  std::optional<std::string> charset = TakeCharsetOption(t, 3);
  AreaOptions o;
  // The defaults must go in first: with "-b Squish" there and "-b Jam" on the line, the area
  // becomes Jam.
  if (kind.echo) take_options(r.echo_defaults, 0, o);
  take_options(t, 3, o);
  if (o.pass_through || o.base == "passthrough" || stricmp(t[2], "passthrough") == 0) {
    skipped_areas.push_back({tag, t[2], "a pass-through area has no messages"});
    return;
  }
  MsgArea rec;
  if (o.base == "squish") rec.base_kind = BASE_SQUISH;
  else if (o.base == "jam") rec.base_kind = BASE_JAM;
  else if (o.base == "msg") rec.base_kind = BASE_FIDO;
  else {
    skipped_areas.push_back({tag, t[2], "a base of type \"" + o.base + "\" is not read"});
    return;
  }
  rec.area_flags = kind.flags;
  rec.tag = tag;
  // Without -d the tag serves as the description, in the case it was written, while rec.tag is
  // upper-cased.
  rec.description = o.description.value_or(t[1]);
  std::string path = t[2];
  rec.path = kill_trail_slash(path);
  rec.charset = std::move(charset);
  NetAddress a = o.address ? parsenode(*o.address) : NetAddress{};
  // An address that cannot be parsed counts as none, and the area gets the primary one.
  rec.addr = o.address && !a.has(NetAddress::fake) ? a : primary_address();
  AddArea(rec);
}

// Declared ahead because include_file and read_stream call each other.
void read_stream(std::istream& in, Reader& r);

void include_file(const std::string& name, Reader& r) {
  // The depth counts files open at once, not includes in total. Started from a named file, that
  // file is one of the eight; started from a stream, eight included files can nest below it.
  if (r.depth >= kMaxIncludeDepth) {
    cfg_print("\nInclude of '%s' nested too deeply.\n", printable(name).c_str());
    return;
  }
  struct stat st {};
  std::ifstream in;
  // Checked before opening, so that directories and devices are passed over as silently as missing
  // files.
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  in.open(name, std::ios::binary);
  if (!in.is_open()) return;
  ++r.depth;
  read_stream(in, r);
  --r.depth;
}

void read_stream(std::istream& in, Reader& r) {
  std::string raw;
  while (read_config_line(in, raw)) {
    cfg_spin(++r.line_number);
    // The comment is cut before variables are expanded, so a comment character inside a variable's
    // value cannot shorten the line.
    std::string line = expand(without_comment(raw, r.comment), r);
    const std::string_view rest = striplwhite(line);
    if (rest.empty()) continue;
    // The carriage return is among the separators so that a keyword alone on a line with a CRLF
    // ending is still recognised.
    const size_t end = rest.find_first_of(" \t\r");
    const std::string_view word = rest.substr(0, end);
    const std::string_view value = end == std::string_view::npos ? std::string_view() : striplwhite(rest.substr(end));
    if (stricmp(word, "set") == 0) {
      set_variable(value, r);
      continue;
    }
    if (stricmp(word, "CommentChar") == 0) {
      // Takes effect from the next line, since this one has already had its comment removed.
      if (!value.empty()) r.comment = value[0];
      continue;
    }
    if (stricmp(word, "include") == 0) {
      auto t = parse_tokens(value, 2);
      if (!t.empty() && !t[0].empty()) include_file(t[0], r);
      continue;
    }
    if (stricmp(word, "Address") == 0) {
      // The first address is the node's own: the identity when the
      // configuration gave none.
      auto t = parse_tokens(value, 2);
      // An address that fails to parse leaves the list empty, so the next Address line gets its
      // turn.
      if (alias.empty() && !t.empty()) {
        NetAddress a = parsenode(t[0]);
        if (!a.has(NetAddress::fake)) {
          alias.push_back(a);
          // Kept equal to the length of the alias list, which has just grown.
          switch_vars.address_count = static_cast<int32_t>(alias.size());
        }
      }
      continue;
    }
    auto t = parse_tokens(rest, kMaxTokens);
    if (t.empty()) continue;
    if (stricmp(t[0], "EchoAreaDefaults") == 0) {
      // Replaces the earlier defaults instead of adding to them. A line without options therefore
      // clears them, just as "off" does.
      r.echo_defaults.assign(t.begin() + 1, t.end());
      if (r.echo_defaults.size() == 1 && stricmp(r.echo_defaults[0], "off") == 0) r.echo_defaults.clear();
      continue;
    }
    // Lines too short for an area are dropped here, and unknown keywords match no kind below;
    // neither gives a message.
    if (t.size() < 3) continue;
    for (const Kind& k : kKinds) {
      if (stricmp(t[0], k.word) == 0) {
        area_line(k, t, r);
        break;
      }
    }
  }
}

}  // namespace

// Starts with a fresh Reader, so variables and defaults do not carry over from one call to the
// next.
void check_fidoconfig_stream(std::istream& in) {
  Reader r;
  read_stream(in, r);
}

void check_fidoconfig(std::optional<std::string_view> file_name) {
  std::string name;
  // An empty name counts as none given and falls through to the environment.
  if (file_name && !file_name->empty()) name = std::string(*file_name);
  else if (const char* env = std::getenv("FIDOCONFIG")) name = env;
  if (name.empty()) return;
  Reader r;
  // Going through include_file gives the outer file the same checks and the same silence as an
  // included one.
  include_file(name, r);
}

}  // namespace tumek
