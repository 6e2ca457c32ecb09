// Message templates: the lines of a template file chosen by the kind of
// message being made, with their attribution tokens expanded, framing the
// message's existing (possibly quoted) text.
//
// Template file, read line by line:
//   ";..."        comment, skipped
//   "@x..."       selector line (x a letter, either case); the text after the
//                 two characters is used when the letter's test passes:
//                   a  kind has MK_OAREA      f  kind has MK_FORWARD
//                   l  kind has MK_FOLLOW     n  kind has MK_NEW
//                   q  kind has MK_QUOTE      r  kind has MK_REDIRECT
//                   m  marks where the existing text goes (no text line)
//                   any other letter: always
//   anything else template text, always used (a line beginning "@@" keeps
//                 both at signs)
//
// Attribution tokens: '%' and three letters (see attr_tokens), "%%" gives
// '%', "%_" a blank (both swallow the two characters after them too), "\n"
// a line feed, a backslash and any other character nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msgbase/msgrec.h"

namespace tumek {

// Kinds of message being made; composing always adds MK_NEW.
enum MsgKind : int {
  MK_QUOTE = 1,
  MK_REPLY = 2,
  MK_OAREA = 4,
  MK_FOLLOW = 8,
  MK_NEW = 16,
  MK_FORWARD = 32,
  MK_REDIRECT = 64,
};

// Longest template line read at once, the line feed included; longer lines
// arrive in pieces.
constexpr size_t kTemplateLine = 248;
// Longest first name kept by firstname().
constexpr size_t kFirstNameMax = 39;

constexpr int kTokenCount = 35;
// The three-letter tokens in code order, ended by a null entry.
extern const char* const attr_tokens[kTokenCount + 1];

// Code (0..34) of the three-letter token at the start of `text`, compared
// without regard to case; -1 when it is none (or shorter than three).
int find_token(std::string_view text);

// The part of a name before its first blank (all of it without one), at
// most kFirstNameMax characters.
std::string firstname(std::string_view name);

// Expands the attribution tokens of `tmpl` for the new message `msg`
// answering (forwarding, redirecting) `source` (null: tokens about it give
// nothing), which lies in area `area_index` (-1: none). nullopt for no
// template text. The result may hold line feeds anywhere.
std::optional<std::string> attrib_line(const MessageRecord& msg, const MessageRecord* source,
                                       int area_index, std::optional<std::string_view> tmpl);

// Frames msg.text with the lines of string_vars.template_file chosen by
// `kind`, quoting the existing text for MK_QUOTE (naming the sender of
// `answered`, else of `msg`). Without a readable template file only the
// quoting is done. Template lines carry LINE_TEMPLATE. Always gives 0.
int MakeTemplateMsg(MessageRecord& msg, const MessageRecord* answered, int area_index, int kind);

}  // namespace tumek
