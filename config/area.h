// The message area record, the area table, and the ways areas are defined:
// the Fido/Squish/Quick configuration lines, areas.bbs files and squish
// configuration files, merged by directory and given identities by groups.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/netaddr.h"

namespace tumek {

// First byte of MsgArea::area_flags.
enum AreaFlag : uint32_t {
  AREA_LOCAL = 0x01,
  AREA_NETMAIL = 0x02,
  AREA_ECHOMAIL = 0x04,
  AREA_NEWS = 0x08,
  AREA_UUCP = 0x10,
  AREA_WRITTEN = 0x20,
  AREA_PRIV = 0x40,
  AREA_HOLD = 0x80,
  // Second byte.
  AREA_DIRECT = 0x0100,
  AREA_CRASH = 0x0200,
  AREA_KILLSENT = 0x0400,
};

enum BaseKind : int32_t { BASE_FIDO = 0, BASE_HUDSON = 1, BASE_JAM = 2, BASE_SQUISH = 3 };

struct MsgArea {
  int32_t status = 0;  // nonzero while open
  NetAddress addr;     // own address used in this area
  std::string description;
  std::string tag;
  // Fido directory, no trailing separator; JAM or Squish base path without
  // extension;
  // absent for Hudson.
  std::optional<std::string> path;
  uint32_t area_flags = 0;          // AreaFlag bits
  std::optional<std::string> charset;  // -C option: the set of its mail that names none
  std::optional<std::string> speller;  // -S option: its spelling dictionary
  std::optional<std::string> group_speller;  // the dictionary its group names
  int32_t template_index = 0;
  int32_t user_index = 0;
  int32_t base_kind = BASE_FIDO;
  int32_t board = 0;
  uint32_t lowest = 0;
  uint32_t count_at_open = 0;
  uint32_t curr_msg = 0;
  uint32_t msg_count = 0;
  uint32_t lastread_msg = 0;

  bool is(uint32_t flag) const { return (area_flags & flag) != 0; }
};

// All areas in definition order; switch_vars.area_count mirrors its size.
extern std::vector<MsgArea> arealist;

// An area an area file defines that is not read, and why ("a Squish base
// is not read"); listed by -I.
struct SkippedArea {
  std::string tag;
  std::string path;
  std::string reason;
};
extern std::vector<SkippedArea> skipped_areas;
// Area files that were to be read but could not be opened: the name given,
// or the default name looked for; listed by -I.
extern std::vector<std::string> unread_area_files;

// Kind of the deferred area file: 0 areas.bbs, 2 squish configuration,
// 3 crashmail preferences, 4 fidoconfig.
extern int areas_type;
// 1 when an area file is to be read after the configuration.
extern int check_area_files;

// The current area (switch_vars.current_area); callers check that one exists.
MsgArea& CurArea();

// The character set of mail in `area` that names none: the area's own, else
// the configuration's, else CP437.
std::string AreaCharset(const MsgArea& area);

// Takes a "-C<charset>" option out of the tokens from `first` on; an
// unknown set is reported and left out.
std::optional<std::string> TakeCharsetOption(std::vector<std::string>& tokens, size_t first);

// Takes a "-S<dictionary>" option out of the tokens from `first` on.
std::optional<std::string> TakeSpellerOption(std::vector<std::string>& tokens, size_t first);

// Hudson boards are numbered 1 to 200.
constexpr int32_t kHudsonBoards = 200;

// Result of an area definition line.
enum class AreaStatus { added, skipped, fatal };

// Adds `record` as a new area or merges it into the area with the same
// directory; applies the groups. The record is emptied.
AreaStatus AddArea(MsgArea& record);
// Gives `area` the identity and template of the first matching group.
void SetAreaInfo(MsgArea& area);
// One Fido, Squish, Quick or Jam line, for an area of `base_kind`. `fatal`
// after printing the missing-address or missing-name error (the program
// must end with 255).
AreaStatus parsemail(int32_t base_kind, std::string_view value);
// areas.bbs and squish configuration readers; the named file is tried first,
// then the default name in the current directory. Missing files are silent.
void checkareas(std::optional<std::string_view> file_name);
void check_squish(std::optional<std::string_view> file_name);
void checkareas_stream(std::istream& in);
void check_squish_stream(std::istream& in);
// The tosser's preferences file: AREA, NETMAIL and LOCALAREA lines with
// their MSG or JAM bases, and the DESCRIPTION and UNCONFIRMED lines after
// them. Default name "crashmail.prefs".
void check_crashmail(std::optional<std::string_view> file_name);
void check_crashmail_stream(std::istream& in);
// Reads the deferred area file of areas_type.
void check_area_file(std::optional<std::string_view> file_name);
// One AreaFile line.
void do_areafile(std::string_view value);
// Makes parsenode complete addresses from the current area's address, else
// the primary one (done at start-up and by InitVars).
void use_area_address_defaults();
// The primary address (alias entry 0), or an all-zero fake one.
NetAddress primary_address();

}  // namespace tumek
