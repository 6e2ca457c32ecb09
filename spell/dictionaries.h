// Which dictionary checks a message, where dictionaries are found, the
// spellers opened during the run (one per dictionary), and the user's own
// word list beside the configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/area.h"
#include "spell/speller.h"

namespace tumek {

// The dictionary for mail of `area` (may be null) stored in `charset`: the
// area's own, else its group's, else the configuration's Speller; with none
// named, the one of the set's language ("ru_RU" for CP866, KOI8-R, CP1251
// and ISO-8859-5, "uk_UA" for KOI8-U, "en_US" for the others) when it is
// installed. Empty: spelling is off.
std::string ChooseDictionary(const MsgArea* area, std::string_view charset);

// Where the .aff and .dic files of dictionary `name` are (the path without
// the extension): a name with a "/" is that path; others are looked for in
// the directories of DICPATH, then /usr/share/hunspell and
// /usr/share/myspell/dicts. None when they are not there.
std::optional<std::string> FindDictionary(std::string_view name);

// The dictionaries the configuration names (Speller, areas, groups) that
// are not installed, each once, in the order first named.
std::vector<std::string> MissingDictionaries();

// The speller for mail of `area` stored in `charset`; null when spelling is
// off for it. The speller lives until CloseSpellers.
Speller* SpellerFor(const MsgArea* area, std::string_view charset);

// Frees every speller opened.
void CloseSpellers();

// The user's word list: "tumek.words" in the directory of the
// configuration file, one word a line, in UTF-8.
std::string PersonalWordsPath();

// Adds `word` to the user's list and to every open speller; false when the
// list could not be written.
bool AddPersonalWord(std::string_view word);

}  // namespace tumek
