/*
 * Checks password storage from both sides: hashes made here must verify and have the documented
 * layout, and fixed texts computed elsewhere must verify too. The first kind alone would still
 * pass if hashing and checking changed together; the fixed texts catch that. Altered copies of one
 * good hash then show that a small change in key, salt, prefix, length or letter case is refused.
 * The helpers build legacy digests and check the hex alphabet.
 */
#include "core/password.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/crypto.h"

namespace {

std::string sha256Hex(const std::string& text) {
    ztl::platform::Digest digest;
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns a string.
    EXPECT_TRUE(ztl::platform::sha256(text, digest));
    return ztl::hex(digest.data(), digest.size());
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
}

bool lowercaseHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST(PasswordHash, MakesASaltedStoredFormThatVerifies) {
    std::string first = ztl::passwordHash("correct horse");
    std::string second = ztl::passwordHash("correct horse");
    // Equal passwords must give different texts, since each call draws its own salt.
    EXPECT_NE(first, second);
    for (const auto& stored : {first, second}) {
        // The length is asserted, not just expected: on a shorter text the indexing and substr
        // calls below would run out of range.
        ASSERT_EQ(stored.size(), 143u);
        EXPECT_EQ(stored.substr(0, 14), "pbkdf2-sha256$");
        EXPECT_EQ(stored[13], '$');
        EXPECT_EQ(stored[78], '$');
        EXPECT_TRUE(lowercaseHex(stored.substr(14, 64)));
        EXPECT_TRUE(lowercaseHex(stored.substr(79)));
        EXPECT_TRUE(ztl::verifyPassword("correct horse", stored));
        // One trailing space is enough to fail, which shows that the password is not trimmed
        // before hashing.
        EXPECT_FALSE(ztl::verifyPassword("correct horse ", stored));
    }
    // The empty password is an ordinary text here; callers decide whether to allow it.
    EXPECT_TRUE(ztl::verifyPassword("", ztl::passwordHash("")));
}

TEST(VerifyPassword, RefusesAlteredAndWronglyShapedStoredTexts) {
    const std::string password = "s3cret-Passw0rd";
    const std::string stored = ztl::passwordHash(password);
    std::string changedKey = stored;
    // Index 100 lies in the key (79 to 142) and index 20 below in the salt (14 to 77). Swapping
    // between "0" and "1" guarantees a different character that is still valid hex, so the layout
    // stays right and the refusal comes from the comparison.
    changedKey[100] = changedKey[100] == '0' ? '1' : '0';
    std::string changedSalt = stored;
    changedSalt[20] = changedSalt[20] == '0' ? '1' : '0';
    std::string otherPrefix = stored;
    // The length stays 143, so only the prefix test can send this text to the branch for unknown
    // shapes.
    otherPrefix[0] = 'q';
    const std::string legacy = sha256Hex(password);

    struct Case {
        std::string name, stored;
        bool ok;
    };
    // The 142 and 144 character texts miss both accepted lengths, 143 and 64, by their size alone.
    // The uppercase cases pass the shape tests but fail because the comparison is between texts
    // and computed hex is lowercase. The 64 zeros have the legacy length, so they are compared
    // with the SHA-256 of the password.
    for (const auto& c : std::vector<Case>{
             {"current", stored, true},
             {"changed key", changedKey, false},
             {"changed salt", changedSalt, false},
             {"uppercase key", stored.substr(0, 79) + upper(stored.substr(79)), false},
             {"other prefix", otherPrefix, false},
             {"142 characters", stored.substr(0, 142), false},
             {"144 characters", stored + "0", false},
             {"empty", "", false},
             {"legacy digest", legacy, true},
             {"legacy uppercase", upper(legacy), false},
             {"legacy of another password", sha256Hex("other"), false},
             {"zeros", std::string(64, '0'), false},
         })
        EXPECT_EQ(ztl::verifyPassword(password, c.stored), c.ok) << c.name;
}

TEST(VerifyPassword, AcceptsStoredTextsMadeElsewhere) {
    // Computed outside this program with Python's hashlib.pbkdf2_hmac("sha256", password,
    // salt text, 600000) and hashlib.sha256, and checked with `openssl kdf`. A change of the
    // iteration count, the salt input or the encoding stops every stored password of an
    // existing ledger from verifying, and these with them.
    struct Case {
        const char* name;
        std::string password;
        std::string stored;
    };
    // Both stored forms appear with a plain and a non-ASCII password, so a change in how the
    // password's bytes reach either algorithm is noticed.
    const std::vector<Case> cases = {
        {"current", "correct horse battery",
         "pbkdf2-sha256$00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff$"
         "5384e77c2df33bff5ddeee8b178766e813b77fceb9ed7c5f7cf62d5b6d10e7be"},
        {"current, UTF-8", "Gr\u00fc\u00dfe aus K\u00f6ln \u20ac",
         "pbkdf2-sha256$0000000000000000000000000000000000000000000000000000000000000000$"
         "d6618c64bd12a82baea64db65b7004772643f428c5b87e89ca53c7960f4203e4"},
        {"legacy", "correct horse battery",
         "9028ea0d15decaa35b2da21c0290af3b1a5ba0a30a591906f89b5074e209ea72"},
        {"legacy, UTF-8", "Gr\u00fc\u00dfe aus K\u00f6ln \u20ac",
         "c9f9fcde236ba42dd41ab10d82da9e36864b68f75477ed30b2de0a15fd8cf392"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ztl::verifyPassword(c.password, c.stored)) << c.name;
        // The added "!" shows that the entry verifies because of its password and not merely
        // because of its shape.
        EXPECT_FALSE(ztl::verifyPassword(c.password + "!", c.stored)) << c.name;
    }
}

TEST(Token, IsFreshLowercaseHex) {
    // The set drops repeats, so 20 entries at the end mean that no two of the 20 tokens were
    // equal.
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        std::string t = ztl::token();
        EXPECT_EQ(t.size(), 64u);
        EXPECT_TRUE(lowercaseHex(t));
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
