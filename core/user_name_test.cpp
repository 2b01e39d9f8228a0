#include "core/user_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace {

// The code checkDisplayName throws for `name`, or "" when it keeps the rule.
std::string refusal(const std::string& name) {
    try {
        ztl::checkDisplayName(name);
        return "";
    } catch (const ztl::Error& error) {
        return error.what() + std::string(" ") + std::to_string(error.status);
    }
}

TEST(DisplayNameRule, RefusesWhatShowsNobodyOrHidesWhatItSays) {
    struct Case {
        std::string name, refused;
    };
    const std::string blank = "display_name_blank 422";
    const std::string invisible = "display_name_invisible 422";
    const std::string direction = "display_name_direction 422";
    for (const Case& c : std::vector<Case>{
             {"Carol", ""},
             {"", ""},  // no display name: the user name shows
             {" Carol Smith ", ""},
             {"Zo\xC3\xAB \xE6\x9D\x8E", ""},           // Zoë 李
             {"Carol\xC2\xA0Smith", ""},                // a no-break space is a space
             {"\xD8\xA3\xD8\xAD\xD9\x85\xD8\xAF", ""},  // أحمد, right to left by itself
             {"\xF0\x9F\x90\xB1 Carol", ""},            // 🐱
             {" ", blank},
             {"   ", blank},
             {"\xC2\xA0\xE3\x80\x80\xE2\x80\x83", blank},  // no-break, ideographic, em space
             {"\t", invisible},
             {"Ca\nrol", invisible},
             {"Ca\x7Frol", invisible},
             {"Ca\xC2\x85rol", invisible},             // U+0085
             {"Ca\xE2\x80\x8Brol", invisible},         // U+200B zero-width space
             {"\xE2\x80\x8C", invisible},              // U+200C zero-width non-joiner
             {"Carol\xE2\x80\x8D", invisible},         // U+200D zero-width joiner
             {"Carol\xE2\x81\xA0", invisible},         // U+2060 word joiner
             {"Carol\xE2\x81\xA3", invisible},         // U+2063 invisible separator
             {"\xEF\xBB\xBFMallory", invisible},       // U+FEFF
             {"Ca\xC2\xADrol", invisible},             // U+00AD soft hyphen
             {"Ca\xCD\x8Frol", invisible},             // U+034F combining grapheme joiner
             {"Carol\xE2\x80\xA8", invisible},         // U+2028 line separator
             {"\xE3\x85\xA4", invisible},              // U+3164 Hangul filler
             {"\xE2\xA0\x80", invisible},              // U+2800 Braille blank
             {"Carol\xEF\xB8\x8F", invisible},         // U+FE0F variation selector
             {"Carol\xF3\xA0\x81\x81", invisible},     // U+E0041 tag letter
             {"Carol\xE1\xA0\x8E", invisible},         // U+180E Mongolian vowel separator
             {"\xE2\x80\xAEloraC", direction},         // U+202E right-to-left override
             {"\xE2\x80\xAAMallory", direction},       // U+202A
             {"\xE2\x80\xABMallory", direction},       // U+202B
             {"\xE2\x80\xACMallory", direction},       // U+202C
             {"\xE2\x80\xADMallory", direction},       // U+202D
             {"\xE2\x81\xA6Mallory", direction},       // U+2066
             {"\xE2\x81\xA7Mallory", direction},       // U+2067
             {"\xE2\x81\xA8Mallory", direction},       // U+2068
             {"Carol\xE2\x81\xA9", direction},         // U+2069
             {"Carol\xE2\x80\x8E", direction},         // U+200E left-to-right mark
             {"Carol\xE2\x80\x8F", direction},         // U+200F right-to-left mark
             {"Carol\xD8\x9C", direction},             // U+061C Arabic letter mark
             {"\xE2\x80\x8B\xE2\x80\xAE", direction},  // both: the direction is said
             {"Carol\xFF", "invalid_input 422"},
         })
        EXPECT_EQ(refusal(c.name), c.refused) << c.name;
}

TEST(DisplayNameRule, NamesThatLookAlikeHaveOneKey) {
    struct Case {
        std::string left, right;
        bool alike;
    };
    for (const Case& c : std::vector<Case>{
             {"Carol", "carol", true},
             {"Carol", " CAROL ", true},
             {"Carol", "Carol\xC2\xA0", true},
             {"Anna Lena", "anna \xC2\xA0 lena", true},
             {"Anna Lena", "Anna\xE2\x80\x83Lena", true},
             {"Gro\xC3\x9F", "GROSS", true},
             {"\xCE\xA3\xCE\x8A\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
              "\xCF\x83\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", true},  // ΣΊΣΥΦΟΣ σίσυφος
             {"Carol", "Caro l", false},
             {"Caf\xC3\xA9", "Cafe", false},
             {"Carol", "Carol2", false},
             {"AnnaLena", "Anna Lena", false},
         }) {
        EXPECT_EQ(ztl::displayNameKey(c.left) == ztl::displayNameKey(c.right), c.alike)
            << c.left << " / " << c.right;
    }
}

}  // namespace
