/*
 * Checks the crypto functions through their public header alone, so the same expectations hold for
 * whichever provider is linked in. Derivation and hashing are compared with fixed answers, written
 * as lowercase hex so that a mismatch is readable in the test output. Random bytes have no fixed
 * answer, so repeated draws are only required to differ. The comparison is tried with equal,
 * differing, shorter and empty texts.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string hexOf(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // The high half goes first, so the byte 0xba becomes "ba". The bytes are unsigned, which
        // keeps both indexes within 0 to 15.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string hexOf(const ztl::platform::Digest& digest) {
    return hexOf(digest.data(), digest.size());
}

// Published vectors: the system's provider must give exactly these bytes, or stored
// password hashes stop verifying when a ledger moves to another system.
TEST(Crypto, DerivesAndDigestsThePublishedVectors) {
    const struct {
        std::string password;
        std::string salt;
        unsigned int iterations;
        std::string key;
    } derivations[] = {
        // RFC 7914, section 11 (its first 32 bytes).
        {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"", "salt", 1, "f135c27993baf98773c5cdb40a5706ce6a345cde61b000a67858650cd6a324d7"},
    };
    for (const auto& c : derivations) {
        ztl::platform::Digest key{};
        ASSERT_TRUE(ztl::platform::pbkdf2Sha256(c.password, c.salt, c.iterations, key));
        EXPECT_EQ(hexOf(key), c.key) << c.password << " " << c.iterations;
    }

    const struct {
        std::string data;
        std::string digest;
    } digests[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    };
    for (const auto& c : digests) {
        ztl::platform::Digest digest{};
        ASSERT_TRUE(ztl::platform::sha256(c.data, digest));
        EXPECT_EQ(hexOf(digest), c.digest) << c.data;
    }
}

TEST(Crypto, RandomBytesDiffer) {
    // A set drops duplicates, so eight entries at the end mean that no two draws were equal. A
    // provider that reported success but left the zeroed buffer alone would leave one entry.
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        unsigned char bytes[32] = {};
        ASSERT_TRUE(ztl::platform::randomBytes(bytes, sizeof bytes));
        seen.insert(hexOf(bytes, sizeof bytes));
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Crypto, ComparesWholeTexts) {
    EXPECT_TRUE(ztl::platform::equalInConstantTime("", ""));
    EXPECT_TRUE(ztl::platform::equalInConstantTime("abc", "abc"));
    EXPECT_FALSE(ztl::platform::equalInConstantTime("abc", "abd"));
    EXPECT_FALSE(ztl::platform::equalInConstantTime("abc", "ab"));
    // The explicit length of 3 keeps the NUL and what follows it in the text. A comparison that
    // stopped at the NUL would see "a" twice and call them equal.
    EXPECT_FALSE(
        ztl::platform::equalInConstantTime(std::string("a\0b", 3), std::string("a\0c", 3)));
}

}  // namespace
