#include "core/password.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "core/text.h"

namespace {

std::string sha256Hex(const std::string& text) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return ztl::hex(digest, length);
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
    EXPECT_NE(first, second);
    for (const auto& stored : {first, second}) {
        ASSERT_EQ(stored.size(), 143u);
        EXPECT_EQ(stored.substr(0, 14), "pbkdf2-sha256$");
        EXPECT_EQ(stored[13], '$');
        EXPECT_EQ(stored[78], '$');
        EXPECT_TRUE(lowercaseHex(stored.substr(14, 64)));
        EXPECT_TRUE(lowercaseHex(stored.substr(79)));
        EXPECT_TRUE(ztl::verifyPassword("correct horse", stored));
        EXPECT_FALSE(ztl::verifyPassword("correct horse ", stored));
    }
    // The empty password is an ordinary text here; callers decide whether to allow it.
    EXPECT_TRUE(ztl::verifyPassword("", ztl::passwordHash("")));
}

TEST(VerifyPassword, RefusesAlteredAndWronglyShapedStoredTexts) {
    const std::string password = "s3cret-Passw0rd";
    const std::string stored = ztl::passwordHash(password);
    std::string changedKey = stored;
    changedKey[100] = changedKey[100] == '0' ? '1' : '0';
    std::string changedSalt = stored;
    changedSalt[20] = changedSalt[20] == '0' ? '1' : '0';
    std::string otherPrefix = stored;
    otherPrefix[0] = 'q';
    const std::string legacy = sha256Hex(password);

    struct Case {
        std::string name, stored;
        bool ok;
    };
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

TEST(Token, IsFreshLowercaseHex) {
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
