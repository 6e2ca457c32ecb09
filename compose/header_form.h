// The header form: the From and To names and addresses, the subject and the
// attributes of a message being written, visited as a cycle of fields on
// the reader's header rows.
#pragma once

#include <optional>
#include <string>

#include "core/netaddr.h"
#include "msgbase/msgrec.h"

namespace tumek {

// Longest name and subject a stored header holds (its fields keep a
// terminating zero).
constexpr size_t kMaxNameLen = 35;
constexpr size_t kMaxSubjectLen = 71;

// The message whose header the form is editing, while a form runs.
extern MessageRecord* EdMsg;

// Runs the form on `msg`: 0 when it was completed, 27 when left with Esc.
int EditHeader(MessageRecord& msg);

// The fields; each returns the key that ended it.
int ChangeName(NetAddress& address, std::optional<std::string>& name,
               std::optional<std::string>& subject, int row);
int ChangeAddress(NetAddress& address, int row, int name_len);
int ChangeSubject(std::optional<std::string>& subject);

// Resolves the typed `name` into it and the address; a nickname's default
// subject replaces `subject`. In a netmail or uucp area a result holding an
// at sign makes the address an Internet address (or a bang path).
void GetAddress(NetAddress& address, std::string& name, std::optional<std::string>& subject);

}  // namespace tumek
