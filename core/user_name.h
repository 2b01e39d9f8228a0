// The one rule for user names, kept wherever a name is written (a new user, a rename,
// first-run setup), given (sign-in) or relied upon (a ledger, restored or opened, must keep
// an administrator who can sign in). A name that breaks it could be stored but never used
// to sign in, so every layer refuses it alike. Beside it, the rule for display names, kept
// wherever one is set (first-run setup, the administrator's user records, a person's own
// account); their uniqueness among the users is checked by the records layer
// (checkDisplayNameFor, records/records.h), which reads the others.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ztl {

// The bytes a user name may have at most.
inline constexpr std::size_t longestUserName = 120;

// The bytes a display name may have at most, on every path that sets one.
inline constexpr std::size_t longestDisplayName = 160;

// The bytes a user's first or last name may have at most, in setup and in the user records.
inline constexpr std::size_t longestPersonName = 160;

// True when `name` keeps the rule: at most `longestUserName` bytes, no NUL byte, and
// something besides spaces, tabs, carriage returns and line feeds. Text read with
// stringField(body, "username", longestUserName, true) keeps exactly this rule.
inline bool usableUserName(std::string_view name) {
    return name.size() <= longestUserName && name.find('\0') == std::string_view::npos &&
           name.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// A display name is what the other members see in place of the user name (in a sharing
// panel, beside an entry), so it must say who it is: checkDisplayName throws the error a
// name breaks, of these in this order:
//   "display_name_direction": a character that turns the writing direction (U+200E, U+200F,
//     U+061C, U+202A to U+202E, U+2066 to U+2069), with which "Carol" can be shown from text
//     that reads otherwise;
//   "display_name_invisible": a control character, or one that shows nothing or only joins
//     or varies its neighbours (zero-width spaces and joiners, U+2060 to U+2064, U+FEFF, the
//     soft hyphen, variation selectors, fillers, tags, line and paragraph separators), with
//     which "Carol" and "Ca\u200Brol" look alike;
//   "display_name_blank": nothing but spaces, which shows nobody.
// The empty text is no display name (the user name shows in its place) and keeps the rule.
// `name` is well-formed UTF-8 (every request's text is); a malformed sequence is refused as
// "invalid_input". The length (longestDisplayName) is checked where the text is read.
void checkDisplayName(std::string_view name);

// The form in which two display names are compared: case-folded (foldCase), every run of
// spaces (U+0020, no-break and the typographic spaces) one space, none at either end. Two
// names with the same key look alike to a reader.
std::string displayNameKey(std::string_view name);

}  // namespace ztl
