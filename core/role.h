// The one rule for roles: what the number stored in ztl_users.id_role (a row of
// ztl_user_roles) lets a user do. Every layer asks these questions of a Role and never
// compares a role with a bare number, so a role's meaning is decided here alone.
//
// 1 administrator: reads and writes every user's records and the administrators' types.
// 2 user: reads and writes his own records and the shared ones.
// 3 read-only user: reads his own records and the shared ones, writes and imports nothing.
// Any other number names no role; the session gate refuses such a user outright.
#pragma once

#include <cstdint>

namespace ztl {

class Role {
public:
    static constexpr std::int64_t administratorNumber = 1;
    static constexpr std::int64_t userNumber = 2;
    static constexpr std::int64_t readOnlyNumber = 3;

    // Implicit, so the number read from the database or a test's table of people reads as
    // a role where one is asked for.
    constexpr Role(std::int64_t stored) : stored(stored) {}  // NOLINT(google-explicit-constructor)

    // The number as ztl_users.id_role stores it.
    constexpr std::int64_t number() const { return stored; }

    // Whether the number names a role at all.
    constexpr bool valid() const {
        return stored >= administratorNumber && stored <= readOnlyNumber;
    }

    constexpr bool administrator() const { return stored == administratorNumber; }
    constexpr bool ordinaryUser() const { return stored == userNumber; }
    constexpr bool readOnly() const { return stored == readOnlyNumber; }

    // Whether the role writes records at all: administrators and users. Which record types
    // it writes is the records layer's question (the type's access).
    constexpr bool mayWrite() const { return administrator() || ordinaryUser(); }

    // Whether the role may import a file: everyone but the read-only user.
    constexpr bool mayImport() const { return !readOnly(); }

    // The role as an access token limited to chosen accounts acts with it: the same role,
    // reaching only the accounts of `token` (an id of ztl_access_tokens) among those it
    // reaches anyway. The visibility rule (records/visibility.h) narrows by it; nothing else
    // needs to know.
    constexpr Role limitedToAccountsOf(std::int64_t token) const {
        Role narrowed = *this;
        narrowed.accountsOf = token;
        return narrowed;
    }
    // The token whose accounts the role is limited to; 0 when it is not.
    constexpr std::int64_t accountLimit() const { return accountsOf; }

private:
    std::int64_t stored;
    std::int64_t accountsOf = 0;
};

}  // namespace ztl
