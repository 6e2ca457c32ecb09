/*
 * Compiles nodelists into temporary directories and checks the results through the program's own
 * lookups, so that writer and readers are tested against each other. CompiledList does the
 * compiling and makes the new files the active nodelist for as long as it lives. A large fixture
 * tests counts, lookups and tree depth; a small list written here has one line for each case of
 * the parser. The remaining tests cover failed runs and the packing of text.
 */
#include "lookup/nodecomp.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "lookup/lookup_test_support.h"
#include "lookup/userlist.h"
#include "lookup/vsev.h"
#include "lookup/vsevops.h"

namespace tumek {
namespace {

using namespace testing_support;

// Without a point the address means the node itself, which has point 0.
NetAddress addr(int zone, int net, int node, int point = 0) {
  NetAddress a;
  a.zone = zone, a.net = net, a.node = node, a.point = point;
  a.flags = NetAddress::fidonet;
  return a;
}

// Compiles `nodelist` into a fresh directory and makes it the active one,
// under names in another case than the configuration gives.
class CompiledList {
 public:
  // The members are set up in the order they are declared, not as listed here: the directory and
  // the message file first, then the compile run that uses both, then the active nodelist over the
  // finished files. Reordering the declarations would break this. Errors and normal messages go to
  // the same file.
  explicit CompiledList(const std::string& nodelist)
      : status_(nodelist_compile(nodelist, dir_.path(), out_.get(), out_.get())),
        active_(dir_.path(), "NODEX", "SYSOP.NDX") {}
  int status() const { return status_; }
  const TempDir& dir() const { return dir_; }
  std::string output() const {
    // The stream was last written to, and C requires a reposition before reading it. At most 511
    // bytes are returned.
    std::rewind(out_.get());
    char buf[512] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, out_.get());
    return std::string(buf, n);
  }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  TempDir dir_;
  std::unique_ptr<std::FILE, Closer> out_{std::tmpfile()};
  int status_;
  ActiveNodelist active_;
};

const std::string kFixture = std::string(TUMEK_FIXTURES_DIR) + "/NODELIST.122";

TEST(NodelistCompiler, RealNodelistCountsAndLookups) {
  CompiledList list(kFixture);
  ASSERT_EQ(list.status(), 0);
  // The whole output is compared, so this also shows that no line was skipped: a skipped one would
  // add a second message line.
  EXPECT_EQ(list.output(), kFixture + ": 4 zones, 248 nets, 2687 nodes, 0 points written to " + list.dir().path() + "\n");
  // Host, hub, region node and a private node, by address.
  EXPECT_EQ(v7lookupnode(addr(2, 222, 0)), "Kim Heino");
  EXPECT_EQ(v7lookupsystem(addr(2, 222, 0)), "Southwest Finland Net");
  EXPECT_EQ(v7lookupsystem(addr(2, 222, 2)), "Bcg-Box");
  EXPECT_EQ(v7lookupnode(addr(2, 20, 228)), "Holger Granholm");
  EXPECT_EQ(v7lookupnode(addr(2, 201, 148)), "Mathias Hermansson");
  EXPECT_EQ(v7lookupsystem(addr(2, 201, 148)), "Www Fidoreader Com");  // '.' is not in the packed alphabet
  // A point that is not listed: the system lookup answers with the boss's system marked as a
  // point, while the node lookup below finds nothing for the same address.
  EXPECT_EQ(v7lookupsystem(addr(2, 222, 2, 5)), "Bcg-Box (point)");
  EXPECT_EQ(v7lookupnode(addr(2, 222, 9999)), std::nullopt);
  EXPECT_EQ(v7lookupnode(addr(2, 222, 2, 5)), std::nullopt);
  // By name, in capitals and in lower case: the sysop's first listed node.
  auto kim = v7lookup_listed("KIM HEINO");
  ASSERT_TRUE(kim);
  EXPECT_EQ(kim->first, "Kim Heino");
  EXPECT_EQ(show_4d(kim->second), "2:22/222");
  EXPECT_EQ(show_4d(v7lookup("michiel van der vlist")), "2:2/20");
  // A name that is not found still gives an address; the flag tells it from a real hit.
  EXPECT_TRUE(v7lookup("Nobody Listed").has(NetAddress::fake));
  // The user list written beside them.
  EXPECT_EQ(show_4d(lookup("kim heino", list.dir().file(kUserListName))), "2:22/222");
  EXPECT_EQ(show_4d(lookup("Holger Granholm", list.dir().file(kUserListName))), "2:20/228");
}

// Looks up each parsed address and compares the number of blocks read with that of the first
// lookup. A node that a block boundary had lost or misplaced would show up here.
TEST(NodelistCompiler, EveryListedNodeIsFoundAtTheTreeDepth) {
  CompiledList list(kFixture);
  ASSERT_EQ(list.status(), 0);
  NodelistCounts counts;
  std::string text = read_file(kFixture);
  int depth = 0;
  for (const ListedNode& n : parse_nodelist(text, counts)) {
    const auto sysop = v7lookupnode(addr(n.zone, n.net, n.node));
    ASSERT_TRUE(sysop) << n.zone << ":" << n.net << "/" << n.node;
    if (depth == 0) depth = last_search_state().blocks_read;
    EXPECT_EQ(last_search_state().blocks_read, depth);
  }
  // 2687 six-byte keys at 35 to a leaf make 77 leaves; an index block takes 28 children, so 3
  // blocks stand above them and one root above those: three levels.
  EXPECT_EQ(depth, 3);
}

const char kSmallList[] =
    ";A A nodelist made for the tests\r\n"
    "Zone,2,Europe,Brussels,Zed_Coordinator,32-1,9600,CM\r\n"
    "Host,203,West_Net,Sweden,Hal_Host,46-31,9600\r\n"
    "Hub,100,HUB_ONE,Goteborg,FIRST_O'LAST,46-31-1,9600\r\n"
    ",7,Node_Seven,Boras,joe_user,-Unpublished-,300\r\n"
    "Pvt,8,Private,Alingsas,Pia_Private,-Unpublished-,300\r\n"
    "Down,9,Downed,Lerum,Dee_Down,-Unpublished-,300\r\n"
    "Bogus,10,Not_A_Keyword,Nowhere,Nobody,-,300\r\n"
    ",7,Listed_Twice,Boras,Twin_Two,-,300\r\n"
    "Boss,2:203/7\r\n"
    "Point,1,Joes_Point,Boras,Pete_Point,-Unpublished-,300\r\n"
    "Point,2,Second_Point,Boras,Polly_Point,-Unpublished-,300\r\n"
    "\x1A"
    ",11,After_The_End,Nowhere,Ghost,-,300\r\n";

// Six nodes are kept: the zone, the host, the hub and nodes 7, 8 and 9. The two nets are 2:2, from
// the zone line, and 2:203. The skipped lines are the unknown keyword and the second node 7.
TEST(NodelistCompiler, SmallListWithPointsAndEveryKindOfLine) {
  TempDir src;
  write_file(src.file("NODELIST.001"), kSmallList);
  CompiledList list(src.file("NODELIST.001"));
  ASSERT_EQ(list.status(), 0);
  EXPECT_NE(list.output().find(": 1 zones, 2 nets, 6 nodes, 2 points written to "), std::string::npos);
  EXPECT_NE(list.output().find("2 lines skipped"), std::string::npos);
  EXPECT_EQ(v7lookupnode(addr(2, 2, 0)), "Zed Coordinator");
  EXPECT_EQ(v7lookupnode(addr(2, 203, 100)), "First O'Last");
  EXPECT_EQ(v7lookupnode(addr(2, 203, 7)), "Joe User");
  EXPECT_EQ(v7lookupsystem(addr(2, 203, 7)), "Node Seven");
  EXPECT_EQ(v7lookupnode(addr(2, 203, 9)), "Dee Down");
  EXPECT_EQ(v7lookupnode(addr(2, 203, 7, 2)), "Polly Point");
  // The point has a system name of its own in the list, but the lookup answers with its boss's.
  EXPECT_EQ(v7lookupsystem(addr(2, 203, 7, 1)), "Node Seven (point)");
  // Node 11 stands after the ^Z and must not be read.
  EXPECT_EQ(v7lookupnode(addr(2, 203, 11)), std::nullopt);
  EXPECT_EQ(show_4d(v7lookup("pete point")), "2:203/7.1");
  EXPECT_EQ(show_4d(v7lookup("Pia Private")), "2:203/8");
  // The second node 7 was dropped as a repeated address, so its sysop must not be found by name
  // either.
  EXPECT_TRUE(v7lookup("Twin Two").has(NetAddress::fake));
  EXPECT_EQ(show_4d(lookup("POLLY POINT", list.dir().file(kUserListName))), "2:203/7.2");
  // Every user-list line has one length, and they are sorted ignoring case.
  const std::string users = read_file(list.dir().file(kUserListName));
  // The longest name has 16 characters and the longest address 9, as in 2:203/100, so 2:2/0 gets
  // four blanks and each line takes 27 bytes with its line end.
  EXPECT_EQ(users.substr(0, users.find('\n')), "Coordinator, Zed 2:2/0    ");
  EXPECT_EQ(users.size() % (users.find('\n') + 1), 0u);
}

TEST(NodelistCompiler, FailuresLeaveNoFilesBehind) {
  TempDir dir;
  std::FILE* sink = std::tmpfile();
  EXPECT_EQ(nodelist_compile(dir.file("missing"), dir.file("out"), sink, sink), 1);
  write_file(dir.file("empty"), ";A nothing listed\r\n");
  EXPECT_EQ(nodelist_compile(dir.file("empty"), dir.file("out"), sink, sink), 1);
  write_file(dir.file("list"), kSmallList);
  write_file(dir.file("blocker"), "a file where the directory should be");
  // The directory's path is taken by a plain file. mkdir reports that it exists, and the run fails
  // when it opens the first temporary file.
  EXPECT_EQ(nodelist_compile(dir.file("list"), dir.file("blocker"), sink, sink), 1);
  std::rewind(sink);
  char buf[512] = {};
  const std::string messages(buf, std::fread(buf, 1, sizeof buf - 1, sink));
  EXPECT_NE(messages.find("Cannot read nodelist " + dir.file("missing") + ": No such file or directory"),
            std::string::npos);
  EXPECT_NE(messages.find("No nodes found in " + dir.file("empty") + "; nothing written."), std::string::npos);
  // The data file is named because it comes first in the table of outputs.
  EXPECT_NE(messages.find("Cannot write " + dir.file("blocker") + "/nodex.dat.tmp"), std::string::npos);
  std::fclose(sink);
  // Both runs aimed at this directory gave up before creating it.
  EXPECT_FALSE(exists(dir.file("out")));
}

// Lengths are rounded up to a multiple of three, hence the blank at the end: 11 characters come
// back as 12, and 5 as 6. The dot and the underscore are outside the alphabet and come back as
// blanks.
TEST(PackText, UnpacksToTheUpperCaseText) {
  EXPECT_EQ(unpack(pack_text("Joe's BBS-2")), "JOE'S BBS-2 ");
  EXPECT_EQ(unpack(pack_text("a.b_c")), "A B C ");
  EXPECT_EQ(pack_text(""), "");
}

}  // namespace
}  // namespace tumek
