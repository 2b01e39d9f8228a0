// How passwords are stored and checked, and how unguessable tokens are made.
//
// Stored form: "pbkdf2-sha256$" + 64 hex salt + "$" + 64 hex key (PBKDF2-HMAC-SHA-256,
// 600000 iterations, the salt's hex text as the salt input). A legacy unsalted form,
// the 64-hex SHA-256 of the password, is still accepted and never written.
// All functions are stateless and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ztl {

// The bytes a password may have: at least `shortestPassword` wherever one is chosen
// ("password_length"), at most `longestPassword` wherever one is taken ("invalid_input").
inline constexpr std::size_t shortestPassword = 12;
inline constexpr std::size_t longestPassword = 1024;

std::string passwordHash(std::string_view password);

// Runs exactly one expensive step (a derivation or a digest) whatever `stored` holds,
// so that the time taken does not tell whether a user name exists.
bool verifyPassword(std::string_view password, std::string_view stored);

// 32 random bytes as 64 lowercase hexadecimal characters.
std::string token();

// The SHA-256 of `data` as 64 lowercase hexadecimal characters. Enough for a secret made by
// `token`, whose 256 random bits no guessing reaches; never for a password a person chose.
std::string sha256Hex(std::string_view data);

// Whether two texts are equal, in a time that does not tell where they differ.
bool sameSecret(std::string_view left, std::string_view right);

}  // namespace ztl
