#include "app/accept_language.h"

#include <gtest/gtest.h>

namespace ztl {
namespace {

TEST(PreferredLocaleTest, TakesTheFirstLoadedLocaleTheBrowserAsksFor) {
    const std::map<std::string, std::string> locales = {
        {"de_DE", "Deutsch"}, {"en_US", "English"}, {"es_ES", "Español"}, {"fr_FR", "Français"}};
    struct Case {
        const char* header;
        const char* expected;
    };
    const Case cases[] = {
        {"de-DE", "de_DE"},
        {"fr-FR,fr;q=0.9,en-US;q=0.8,en;q=0.7", "fr_FR"},
        // The same language in another country, or the language alone.
        {"de-AT", "de_DE"},
        {"es", "es_ES"},
        {"es-419,es;q=0.9", "es_ES"},
        {"FR-fr", "fr_FR"},
        // Quality decides before the order; equal qualities keep the header's order.
        {"en;q=0.5,de;q=0.8", "de_DE"},
        {"es;q=0.8, fr;q=0.8", "es_ES"},
        {" fr ; q=1.0 , de", "fr_FR"},
        // Languages the ledger does not have are passed over.
        {"it-IT,it;q=0.9,es;q=0.3", "es_ES"},
        {"pt-BR", ""},
        // What asks for nothing: a quality of 0, the wildcard, malformed items.
        {"de;q=0,fr;q=0.1", "fr_FR"},
        {"de;q=0.000", ""},
        {"*", ""},
        {"*;q=1,es;q=0.2", "es_ES"},
        {"de;q=2,fr", "fr_FR"},
        {"de;q=1.5", ""},
        {"de;q=0.12345", ""},
        {"de;level=1", ""},
        {"de_DE", ""},
        {"de\x01", ""},
        {"", ""},
        {",,,;", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::preferredLocale(c.header, locales), c.expected) << c.header;
}

TEST(PreferredLocaleTest, ReadsOnlyTheFirstRangesOfAnOverlongHeader) {
    const std::map<std::string, std::string> locales = {{"de_DE", "Deutsch"}, {"en_US", "English"}};
    std::string header;
    for (int i = 0; i < 40; ++i) header += "xx,";
    EXPECT_EQ(app::preferredLocale(header + "de", locales), "");
    EXPECT_EQ(app::preferredLocale("xx," + header.substr(0, 30) + "de", locales), "de_DE");
    EXPECT_EQ(app::preferredLocale(std::string(200, 'd') + ",en", locales), "en_US");
}

}  // namespace
}  // namespace ztl
