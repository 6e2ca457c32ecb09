// Areas from a fidoconfig configuration, the tossers' shared configuration
// file: NetmailArea, EchoArea, LocalArea, BadArea and DupeArea lines,
// their EchoAreaDefaults, include files, "set" variables and [VAR]
// references, and the first Address as the identity when none is set.
//
//   EchoArea <tag> <path> [-b Squish|Jam|Msg|Passthrough] [-$] [-d "text"]
//            [-a address] [-g group] [other switches, links]
//
// A line's comment starts at the comment character (CommentChar, '#' by
// default) at its start or after a blank; keywords ignore case.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace tumek {

// Reads the named file, else the one $FIDOCONFIG names. Missing files are
// silent, as for the other area files.
void check_fidoconfig(std::optional<std::string_view> file_name);
// Reads one configuration from a stream; include lines name files.
void check_fidoconfig_stream(std::istream& in);

}  // namespace tumek
