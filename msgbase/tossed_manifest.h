// The MANIFEST of the tosser's fixture bases: every message as the tosser's
// own library lists it, and the names decoded from their stored set.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/msgrec.h"
#include "msgbase/test_support.h"

namespace tumek::tossed_manifest {

inline const std::string kFixtures = std::string(TUMEK_FIXTURES_DIR) + "/hpt-tossed";

// One message as the tosser's library lists it.
struct Listed {
  uint32_t num = 0, uid = 0, attr = 0, reply_to = 0;
  std::string from, to, subject, msgid;
  std::vector<uint32_t> replies;
  uint32_t first_reply = 0, next_reply = 0;  // JAM
};

inline std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The listing of `area` in the MANIFEST section of `state`.
inline std::vector<Listed> manifest(const std::string& state, const std::string& area) {
  std::ifstream in(kFixtures + "/MANIFEST.txt");
  std::vector<Listed> out;
  std::string line;
  bool in_state = false;
  while (std::getline(in, line)) {
    if (line.rfind("STATE ", 0) == 0) in_state = line.rfind("STATE " + state + ":", 0) == 0;
    if (!in_state) continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '|');) cols.push_back(trim(c));
    if (cols.size() != 10 || cols[0] != area) continue;
    Listed l;
    l.num = static_cast<uint32_t>(std::stoul(cols[1]));
    l.uid = static_cast<uint32_t>(std::stoul(cols[2]));
    l.attr = static_cast<uint32_t>(std::stoul(cols[3], nullptr, 16));
    l.from = cols[4];
    l.to = cols[5];
    l.subject = cols[6];
    l.msgid = cols[7];
    l.reply_to = static_cast<uint32_t>(std::stoul(cols[8].substr(3)));
    // Squish: "rep:2,12"; JAM: "rep:1st:12 next:7" (first answer, next sibling).
    std::string rep = cols[9].substr(4);
    if (rep.rfind("1st:", 0) == 0 || rep.rfind("next:", 0) == 0) {
      std::stringstream ws(rep);
      for (std::string w; ws >> w;) {
        if (w.rfind("1st:", 0) == 0) l.first_reply = static_cast<uint32_t>(std::stoul(w.substr(4)));
        if (w.rfind("next:", 0) == 0) l.next_reply = static_cast<uint32_t>(std::stoul(w.substr(5)));
      }
    } else {
      std::stringstream rs(rep);
      for (std::string r; std::getline(rs, r, ',');)
        if (r != "-") l.replies.push_back(static_cast<uint32_t>(std::stoul(r)));
    }
    out.push_back(l);
  }
  return out;
}

inline std::string from_set(const std::string& bytes, const char* set) {
  iconv_t cd = iconv_open("UTF-8", set);
  std::string out(bytes.size() * 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size(), out_left = out.size();
  char* o = out.data();
  iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// Message `l.num` of the open area read with its text (into `text`), and
// checked against what the listing says of it in any base: id, names in
// the stored `set`, attributes, MSGID and the message it answers.
inline MessagePtr read_listed(const Listed& l, const char* set, std::string& text) {
  MessagePtr m = CurBase().ReadHeader(l.num, RD_WITH_TEXT);
  if (!m) return m;
  text = testing_support::joined(testing_support::read_all_lines(l.num));
  EXPECT_EQ(m->msgnum, l.uid);
  EXPECT_EQ(CurBase().UidToMsgn(l.uid), l.num);
  EXPECT_EQ(from_set(*m->from_name, set), l.from);
  EXPECT_EQ(from_set(*m->to_name, set), l.to);
  EXPECT_EQ(from_set(*m->subject, set), l.subject);
  EXPECT_EQ(m->attrib, l.attr & 0xFFFF);
  EXPECT_NE(text.find("\x01MSGID: " + l.msgid + "\n"), std::string::npos);
  EXPECT_EQ(CurBase().MsgnToUid(m->reply_to), l.reply_to);
  return m;
}

}  // namespace tumek::tossed_manifest
