/*
 * Tests for message records: lines are chained onto a record by hand, then clearbuffer, clearmsg
 * and KillMsg must cut, reset or free them, and CurBase must pick the table entry for the area
 * last made.
 */
#include "msgbase/msgrec.h"

#include "msgbase/test_support.h"

namespace tumek {
namespace {

using namespace testing_support;

// Walks to the tail on each call and links both ways; the prev link lets a later cut start from a
// line alone, without the record.
TextLine* append(MessageRecord& m, const char* text) {
  auto* line = new TextLine{.text = text, .flags = 0, .prev = nullptr, .next = nullptr};
  if (!m.text) {
    m.text = line;
    return line;
  }
  TextLine* last = m.text;
  while (last->next) last = last->next;
  last->next = line;
  line->prev = last;
  return line;
}

std::vector<std::string> texts(const TextLine* l) {
  std::vector<std::string> out;
  for (; l; l = l->next) out.push_back(l->text);
  return out;
}

class MsgRecTest : public BaseTest {};

TEST_F(MsgRecTest, ClearbufferCutsTheListAfterALine) {
  MessageRecord m;
  append(m, "a");
  TextLine* b = append(m, "b");
  TextLine* c = append(m, "c");
  EXPECT_EQ(clearbuffer(c), nullptr);
  EXPECT_EQ(texts(m.text), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(b->next, nullptr);
  clearbuffer(b);
  EXPECT_EQ(texts(m.text), (std::vector<std::string>{"a"}));
  // The first line has no predecessor whose next could be reset, so the caller has to store the
  // returned null in the record itself.
  m.text = clearbuffer(m.text);
  EXPECT_EQ(m.text, nullptr);
  EXPECT_EQ(clearbuffer(nullptr), nullptr);
}

TEST_F(MsgRecTest, ClearmsgGivesAreaDefaults) {
  make_area(BASE_FIDO, dir_.path(), AREA_NETMAIL | AREA_PRIV | AREA_CRASH);
  MessageRecord m;
  m.msgnum = 5;
  m.subject = "old";
  m.flags = MSG_NEW;
  // A slot other than the first shows that the whole array is reset.
  m.replies[3] = 9;
  m.to_addr.domain = "fidonet";
  m.attrib = ATTR_SENT;
  append(m, "line");
  clearmsg(m);
  // ATTR_SENT is gone, and ATTR_LOCAL appears although no area flag asks for it.
  EXPECT_EQ(m.attrib, ATTR_PRIVATE | ATTR_CRASH | ATTR_LOCAL);
  EXPECT_EQ(m.msgnum, 0u);
  EXPECT_FALSE(m.subject);
  EXPECT_EQ(m.flags, 0u);
  EXPECT_EQ(m.replies[3], 0u);
  EXPECT_FALSE(m.to_addr.domain);
  EXPECT_EQ(m.text, nullptr);

  // Private and crash from the first area must not survive into this result.
  make_area(BASE_FIDO, dir_.path(), AREA_ECHOMAIL | AREA_HOLD | AREA_DIRECT | AREA_KILLSENT);
  clearmsg(m);
  EXPECT_EQ(m.attrib, ATTR_HOLD | ATTR_DIRECT | ATTR_KILL_SENT | ATTR_LOCAL);
}

TEST_F(MsgRecTest, KillMsgFreesAndGivesNone) {
  auto m = std::make_unique<MessageRecord>();
  append(*m, "x");
  append(*m, "y");
  message = KillMsg(std::move(m));  // the sanitizer checks that the lines went too
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(KillMsg(nullptr), nullptr);
}

TEST_F(MsgRecTest, CurBaseFollowsTheAreaKind) {
  make_area(BASE_HUDSON, dir_.path(), AREA_LOCAL, 1);
  // Comparing addresses proves it is the table's own entry, not an equal copy.
  EXPECT_EQ(&CurBase(), &msgdo[BASE_HUDSON]);
  make_area(BASE_FIDO, dir_.path(), AREA_LOCAL);
  EXPECT_EQ(&CurBase(), &msgdo[BASE_FIDO]);
}

}  // namespace
}  // namespace tumek
