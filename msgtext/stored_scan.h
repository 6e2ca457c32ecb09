// A quick look at the stored bytes of a message text for a plain pattern,
// before the text is read as the screen shows it: reading a message whole
// (decoding it, fitting its lines to the screen) costs far more than
// looking through its bytes, and a search mostly finds nothing.
//
// A plain ASCII pattern is found the same among the stored bytes of any
// character set, whichever set the text is then decoded in, with two
// exceptions the look allows for: soft returns (byte 0x8D) dropped between
// letters, and tabs shown as blanks. A pattern with '?' (a byte a set has no
// character for may be shown as one) or a line end is not looked for this
// way.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/bmg.h"
#include "msgbase/msgrec.h"

namespace tumek {

class StoredTextScan {
 public:
  explicit StoredTextScan(std::string_view pattern);
  // False when a look at the stored bytes could miss the pattern: the
  // text has then to be read whole.
  bool usable() const { return usable_; }
  // After base.ReadHeader(n, RD_WITH_TEXT): false when the stored text of
  // message n cannot hold the pattern as the screen shows it. Reads the
  // text through, then closes the message.
  bool may_hold(const MsgBaseOps& base, uint32_t n) const;

 private:
  bool piece_may_hold(std::string_view bytes) const;

  BmgPattern pattern_;
  bool usable_ = false;
  bool has_blank_ = false;
};

}  // namespace tumek
