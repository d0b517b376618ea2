// Passwords on the command line: found in whatever argument holds one,
// refused where libiscsi would misread them, and kept out of every message.
//
// A password stands in an iSCSI URL as USER%PASSWORD@ (or USER:PASSWORD@)
// after the scheme, or as the value of target_password= after the '?'. An
// operator may give such a URL to any option by mistake, mistype the scheme
// or leave the URL unparseable; the shapes are found all the same, so that
// no refusal, however it came about, quotes a password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Every text in `argument` that may be a password, as written there and,
// in a KEY=VALUE list, as meant (",," read as ","). Generous on purpose:
// each '@' after USER% ends one candidate, each '&' after password= another,
// so that the operator's reading and libiscsi's are both among them.
std::vector<std::string> passwords_in(std::string_view argument);

// Why libiscsi cannot carry the iSCSI password in `argument`, as one
// sentence with no password in it, or "" when it can (or none is there).
// libiscsi splits the URL at its first '@' and its first '?', and its
// arguments at each '&'; in a list (`in_list`) a single ',' ends the item.
std::string password_trouble(std::string_view argument, bool in_list);

// Notes the passwords of every argument, for without_passwords.
void note_passwords(int argc, char** argv);

// `text` with every password noted written "***" (the longest first, so a
// password holding another is masked whole).
std::string without_passwords(std::string text);

}  // namespace app
