// Owner of the current message, the text-line list's memory and the table of
// message-base operations.
#include "msgbase/msgrec.h"

#include "config/settings.h"
#include "msgbase/fido.h"
#include "msgbase/jam.h"
#include "msgbase/quick.h"
#include "msgbase/squish.h"

namespace tumek {

// Owning pointer: assigning another message to it destroys the old record, whose destructor frees
// its text lines.
MessagePtr message;

// Since the result is null, a caller can free a list and reset its own pointer in one statement,
// as clearmsg does with msg.text. Null input is accepted, so an empty message needs no test first.
TextLine* clearbuffer(TextLine* line) {
  if (line == nullptr) return nullptr;
  // Ends the part of the list that stays. With lines A, B, C, freeing from B leaves A with a null
  // next instead of a pointer to deleted memory.
  if (line->prev != nullptr) line->prev->next = nullptr;
  while (line != nullptr) {
    // Read the link before the delete, as it is gone with the line.
    TextLine* next = line->next;
    delete line;
    line = next;
  }
  return nullptr;
}

void dispose(MessagePtr msg) {
  // The record's destructor frees its lines; its texts are values.
  msg.reset();
}

// Takes ownership, so the caller must move its pointer in; assigning the result back leaves that
// pointer null.
MessagePtr KillMsg(MessagePtr msg) {
  dispose(std::move(msg));
  return nullptr;
}

namespace {

// Area flag -> attribute bit given to every new message of the area.
struct DefaultAttribute {
  uint32_t area_flag;
  MsgAttributes attribute;
};
// The entries are tested independently, so an area with several of these flags gets several bits.
constexpr DefaultAttribute kDefaultAttributes[] = {
    {AREA_PRIV, ATTR_PRIVATE}, {AREA_CRASH, ATTR_CRASH},       {AREA_HOLD, ATTR_HOLD},
    {AREA_DIRECT, ATTR_DIRECT}, {AREA_KILLSENT, ATTR_KILL_SENT},
};

// False for a negative index, an empty area list or an index equal to its size. Callers test this
// before CurArea() and fall back to a default when it fails.
bool have_current_area() {
  return switch_vars.current_area >= 0 && static_cast<size_t>(switch_vars.current_area) < arealist.size();
}

// The count of a base that has no cheaper way than opening the area.
template <uint32_t (*Open)(MsgArea&), int (*Close)()>
uint32_t open_to_count(MsgArea& area) {
  const uint32_t n = Open(area);
  // A nonzero status after Open means the area was opened and has to be closed again. When it is
  // zero, Close is not called and the count from Open is returned as it is.
  if (area.status) {
    Close();
    area.status = 0;
  }
  return n;
}

}  // namespace

void clearmsg(MessageRecord& msg) {
  // The null result must be stored: the record lives on, and its destructor would otherwise free
  // the same lines again.
  msg.text = clearbuffer(msg.text);
  msg.msgnum = 0;
  msg.reply.reset();
  msg.msgid.reset();
  msg.from_name.reset();
  msg.to_name.reset();
  msg.subject.reset();
  // This drops MSG_NEW as well, so a caller preparing a new message has to set it after this call.
  msg.flags = 0;
  msg.date_written = 0;
  msg.date_arrived = 0;
  msg.reply_to = 0;
  msg.replies.fill(0);
  msg.times_read = 0;
  msg.cost = 0;
  msg.to_addr = NetAddress{};
  msg.from_addr = NetAddress{};
  // Assigned, not or-ed, so attributes of the previous message do not carry over. In an area with
  // AREA_PRIV and AREA_CRASH the loop below turns 0x100 into 0x103. With no current area the value
  // stays 0x100.
  msg.attrib = ATTR_LOCAL;
  msg.charset.clear();
  if (!have_current_area()) return;
  const MsgArea& area = CurArea();
  for (const auto& d : kDefaultAttributes) {
    if (area.is(d.area_flag)) msg.attrib |= d.attribute;
  }
}

// The order of the rows must match the BASE_ constants that BaseOf uses as indexes. Within a row
// the initializers must follow the order of the fields in MsgBaseOps, and one left out would be a
// null pointer.
const MsgBaseOps msgdo[4] = {
    {
        .ReadHeader = FidoMsgReadHeader,
        .ReadText = FidoMsgReadText,
        .WriteHeader = FidoMsgWriteHeader,
        .WriteText = FidoMsgWriteText,
        .Delete = FidoMsgDelete,
        .AreaSetLast = FidoAreaSetLast,
        .AreaOpen = FidoMsgAreaOpen,
        .AreaClose = FidoMsgAreaClose,
        .MsgClose = FidoMsgClose,
        .UidToMsgn = FidoUidToMsgn,
        .MsgnToUid = FidoMsgnToUid,
        .MsgAbandon = FidoMsgAbandon,
        .LinkReply = FidoMsgLinkReply,
        .AreaScan = open_to_count<FidoMsgAreaOpen, FidoMsgAreaClose>,
        .WriteError = TakeWriteFailure,
    },
    {
        .ReadHeader = QuickMsgReadHeader,
        .ReadText = QuickMsgReadText,
        .WriteHeader = QuickMsgWriteHeader,
        .WriteText = QuickMsgWriteText,
        .Delete = QuickMsgDelete,
        .AreaSetLast = QuickAreaSetLast,
        .AreaOpen = QuickMsgAreaOpen,
        .AreaClose = QuickMsgAreaClose,
        .MsgClose = QuickMsgClose,
        .UidToMsgn = QuickUidToMsgn,
        .MsgnToUid = QuickMsgnToUid,
        .MsgAbandon = QuickMsgAbandon,
        .LinkReply = QuickMsgLinkReply,
        .AreaScan = open_to_count<QuickMsgAreaOpen, QuickMsgAreaClose>,
        .WriteError = TakeWriteFailure,
    },
    {
        .ReadHeader = JamMsgReadHeader,
        .ReadText = JamMsgReadText,
        .WriteHeader = JamMsgWriteHeader,
        .WriteText = JamMsgWriteText,
        .Delete = JamMsgDelete,
        .AreaSetLast = JamAreaSetLast,
        .AreaOpen = JamMsgAreaOpen,
        .AreaClose = JamMsgAreaClose,
        .MsgClose = JamMsgClose,
        .UidToMsgn = JamUidToMsgn,
        .MsgnToUid = JamMsgnToUid,
        .MsgAbandon = JamMsgAbandon,
        .LinkReply = JamMsgLinkReply,
        .AreaScan = JamMsgAreaScan,
        .WriteError = TakeWriteFailure,
    },
    {
        .ReadHeader = SquishMsgReadHeader,
        .ReadText = SquishMsgReadText,
        .WriteHeader = SquishMsgWriteHeader,
        .WriteText = SquishMsgWriteText,
        .Delete = SquishMsgDelete,
        .AreaSetLast = SquishAreaSetLast,
        .AreaOpen = SquishMsgAreaOpen,
        .AreaClose = SquishMsgAreaClose,
        .MsgClose = SquishMsgClose,
        .UidToMsgn = SquishUidToMsgn,
        .MsgnToUid = SquishMsgnToUid,
        .MsgAbandon = SquishMsgAbandon,
        .LinkReply = SquishMsgLinkReply,
        .AreaScan = SquishMsgAreaScan,
        .WriteError = TakeWriteFailure,
    },
};

// An unknown base_kind gets the Fido row, so the value itself is never used as an index and cannot
// reach past the table.
const MsgBaseOps& BaseOf(const MsgArea& area) {
  switch (area.base_kind) {
    case BASE_HUDSON: return msgdo[BASE_HUDSON];
    case BASE_JAM: return msgdo[BASE_JAM];
    case BASE_SQUISH: return msgdo[BASE_SQUISH];
    default: return msgdo[BASE_FIDO];
  }
}

const MsgBaseOps& CurBase() {
  // Callers get a usable table even when no area is selected.
  if (!have_current_area()) return msgdo[BASE_FIDO];
  return BaseOf(CurArea());
}

std::string AreaLocation(const MsgArea& area) {
  switch (area.base_kind) {
    case BASE_HUDSON: return "Hudson board " + std::to_string(area.board);
    case BASE_JAM: return "JAM base " + area.path.value_or("");
    case BASE_SQUISH: return "Squish base " + area.path.value_or("");
    default: return area.path.value_or("");
  }
}

// Hudson boards share one configured directory, so the area's own path is not consulted for them.
std::optional<std::string> AreaDirectory(const MsgArea& area) {
  switch (area.base_kind) {
    case BASE_HUDSON: return string_vars.quickbbs_path;
    case BASE_JAM:
    case BASE_SQUISH: {
      // Both name a base by its path without the extension: the folder
      // holding its files is what must exist.
      if (!area.path) return std::nullopt;
      // "/mail/jam/general" gives "/mail/jam", and a bare "general" gives ".". For "/general" the
      // slash is at 0, where the substring would be empty, so the root is returned explicitly.
      const size_t slash = area.path->rfind('/');
      if (slash == std::string::npos) return std::string(".");
      return slash == 0 ? std::string("/") : area.path->substr(0, slash);
    }
    default: return area.path;
  }
}

// The base is asked through the current area's kind, so call this before switching to another
// area. Fido areas give no reason, so their result is empty.
std::string AreaOpenError() {
  if (!have_current_area()) return {};
  switch (CurArea().base_kind) {
    case BASE_HUDSON: return QuickOpenError();
    case BASE_JAM: return JamError();
    case BASE_SQUISH: return SquishError();
    default: return {};
  }
}

}  // namespace tumek
