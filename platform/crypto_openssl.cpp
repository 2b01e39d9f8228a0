// The cryptographic primitives from OpenSSL's libcrypto.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "platform/crypto.h"

namespace ztl::platform {

// The byte count goes to OpenSSL as an int, so a larger size is refused before the cast could make
// it negative or too short.
bool randomBytes(unsigned char* bytes, std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    // RAND_bytes gives 1 on success and 0 or -1 on failure, so a plain truth test would take -1
    // for success.
    return RAND_bytes(bytes, static_cast<int>(size)) == 1;
}

bool pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned int iterations,
                  Digest& key) noexcept {
    if (password.size() > static_cast<std::size_t>(INT_MAX) ||
        salt.size() > static_cast<std::size_t>(INT_MAX) || iterations > INT_MAX)
        return false;
    // The length asked for is the size of key, 32 bytes, which equals one SHA-256 block of PBKDF2
    // output.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()),
                             static_cast<int>(salt.size()), static_cast<int>(iterations),
                             EVP_sha256(), static_cast<int>(key.size()), key.data()) == 1;
}

bool sha256(std::string_view data, Digest& digest) noexcept {
    unsigned int length = 0;
    return EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) ==
               1 &&
           length == digest.size();
}

bool equalInConstantTime(std::string_view left, std::string_view right) noexcept {
    // The size test must come first, because CRYPTO_memcmp reads left.size() bytes from both
    // texts.
    return left.size() == right.size() &&
           CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

}  // namespace ztl::platform
