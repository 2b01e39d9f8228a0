// The cryptographic primitives the program needs, from the system's own provider: OpenSSL's
// libcrypto on Linux, CNG on Windows. Both give the same bytes for the same input, so a
// stored password hash moves between the two unchanged.
//
// Every function is stateless and thread-safe. Failures of the provider are reported by
// the result, so that callers word them in their own terms.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ztl::platform {

using Digest = std::array<unsigned char, 32>;

// Fills `size` bytes at `bytes` from the system's cryptographic random source; false when
// the source is unavailable.
bool randomBytes(unsigned char* bytes, std::size_t size) noexcept;

// PBKDF2-HMAC-SHA-256 of `password` and `salt` with `iterations` rounds, 32 bytes long;
// false when the provider fails.
bool pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned int iterations,
                  Digest& key) noexcept;

// SHA-256 of `data`; false when the provider fails.
bool sha256(std::string_view data, Digest& digest) noexcept;

// Compares two texts of the same length in a time that does not depend on where they
// differ. Texts of different lengths are unequal (their lengths are not secret).
bool equalInConstantTime(std::string_view left, std::string_view right) noexcept;

}  // namespace ztl::platform
