// The one rule for user names, kept wherever a name is written (a new user, a rename,
// first-run setup), given (sign-in) or relied upon (a ledger, restored or opened, must keep
// an administrator who can sign in). A name that breaks it could be stored but never used
// to sign in, so every layer refuses it alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace ztl {

// The bytes a user name may have at most.
inline constexpr std::size_t longestUserName = 120;

// The bytes a display name may have at most wherever a person gives his own (first-run
// setup, his own account).
inline constexpr std::size_t longestDisplayName = 160;

// True when `name` keeps the rule: at most `longestUserName` bytes, no NUL byte, and
// something besides spaces, tabs, carriage returns and line feeds. Text read with
// stringField(body, "username", longestUserName, true) keeps exactly this rule.
inline bool usableUserName(std::string_view name) {
    return name.size() <= longestUserName && name.find('\0') == std::string_view::npos &&
           name.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

}  // namespace ztl
