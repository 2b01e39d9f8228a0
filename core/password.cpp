#include "core/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "core/text.h"

namespace ztl {
namespace {

constexpr std::string_view prefix = "pbkdf2-sha256$";
constexpr int iterations = 600000;
constexpr std::size_t storedLength = 143;
constexpr std::size_t legacyLength = 64;

std::string derive(std::string_view password, std::string_view salt) {
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof key,
                          key) != 1)
        throw std::runtime_error("Password derivation failed");
    return hex(key, sizeof key);
}

std::string randomHex() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("Random generator unavailable");
    return hex(bytes, sizeof bytes);
}

}  // namespace

std::string passwordHash(std::string_view password) {
    std::string salt = randomHex();
    return std::string(prefix) + salt + "$" + derive(password, salt);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::string computed;
    std::string expected;
    if (stored.size() == storedLength && stored.substr(0, prefix.size()) == prefix &&
        stored[78] == '$') {
        computed = derive(password, stored.substr(14, 64));
        expected = stored.substr(79);
    } else if (stored.size() == legacyLength) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr) !=
                1 ||
            length != 32)
            throw std::runtime_error("Password verification failed");
        computed = hex(digest, length);
        expected = stored;
    } else {
        // Unknown shapes, including the empty text given for an unknown user, pay for
        // one derivation too and then fail the comparison.
        const std::string zeros(64, '0');
        computed = derive(password, zeros);
        expected = zeros;
    }
    return computed.size() == expected.size() &&
           CRYPTO_memcmp(computed.data(), expected.data(), expected.size()) == 0;
}

std::string token() { return randomHex(); }

}  // namespace ztl
