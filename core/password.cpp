#include "core/password.h"

#include <stdexcept>

#include "core/text.h"
#include "platform/crypto.h"

namespace ztl {
namespace {

constexpr std::string_view prefix = "pbkdf2-sha256$";
// The count is not part of the stored text, so changing it makes existing pbkdf2 entries stop
// verifying.
constexpr unsigned int iterations = 600000;
// 14 characters of prefix + 64 of salt + 1 separator + 64 of key = 143.
constexpr std::size_t storedLength = 143;
constexpr std::size_t legacyLength = 64;

std::string derive(std::string_view password, std::string_view salt) {
    platform::Digest key;
    if (!platform::pbkdf2Sha256(password, salt, iterations, key))
        throw std::runtime_error("Password derivation failed");
    return hex(key.data(), key.size());
}

std::string randomHex() {
    unsigned char bytes[32];
    if (!platform::randomBytes(bytes, sizeof bytes))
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
    // The length is tested first, which keeps index 78 in range; the salt fills 14 to 77, so the
    // second "$" sits at 14 + 64 = 78 and the key starts at 79.
    if (stored.size() == storedLength && stored.substr(0, prefix.size()) == prefix &&
        stored[78] == '$') {
        computed = derive(password, stored.substr(14, 64));
        expected = stored.substr(79);
    } else if (stored.size() == legacyLength) {
        platform::Digest digest;
        if (!platform::sha256(password, digest))
            throw std::runtime_error("Password verification failed");
        computed = hex(digest.data(), digest.size());
        expected = stored;
    } else {
        // Unknown shapes, including the empty text given for an unknown user, pay for
        // one derivation too and then fail the comparison.
        const std::string zeros(64, '0');
        computed = derive(password, zeros);
        expected = zeros;
    }
    return platform::equalInConstantTime(computed, expected);
}

std::string token() { return randomHex(); }

std::string sha256Hex(std::string_view data) {
    platform::Digest digest;
    if (!platform::sha256(data, digest)) throw std::runtime_error("Digest failed");
    return hex(digest.data(), digest.size());
}

bool sameSecret(std::string_view left, std::string_view right) {
    return platform::equalInConstantTime(left, right);
}

}  // namespace ztl
