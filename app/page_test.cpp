#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/page.h"
#include "app/test_support.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

// The cases fix how a key is read: it runs from "{{" to the next "}}", spaces included, so
// "{{{x}}}" looks up "{x" and leaves the last brace as text. Raw values win over escaped ones of
// the same name, an unknown key becomes nothing, and a "}}" with no opening before it is plain
// text.
TEST(RenderTest, ReplacesPlaceholders) {
    struct Case {
        const char* text;
        app::Texts values;
        app::Texts raw;
        const char* expected;
    };
    const Case cases[] = {
        {"a{{x}}b", {{"x", "<i>"}}, {}, "a&lt;i&gt;b"},
        {"a{{x}}b", {}, {{"x", "<i>"}}, "a<i>b"},
        {"a{{x}}b", {{"x", "value"}}, {{"x", "<raw>"}}, "a<raw>b"},
        {"a{{unknown}}b", {{"x", "1"}}, {}, "ab"},
        {"{{ x }}", {{"x", "no"}, {" x ", "spaced"}}, {}, "spaced"},
        {"", {{"x", "1"}}, {}, ""},
        {"{x} } { }}", {{"x", "1"}}, {}, "{x} } { }}"},
        {"{{x}}{{x}}", {{"x", "&"}}, {}, "&amp;&amp;"},
        {"}}{{x}}", {{"x", "1"}}, {}, "}}1"},
        {"{{}}", {{"", "empty key"}}, {}, "empty key"},
        {"{{{x}}}", {{"{x", "brace"}}, {}, "brace}"},
        {"'{{x}}\"", {{"x", "'\""}}, {}, "'&#39;&quot;\""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(app::render(test.text, test.values, test.raw), test.expected) << test.text;
}

// In "{{x}}{{y" the first placeholder is complete, yet the whole call must fail, so a caller never
// gets a half-filled page.
TEST(RenderTest, RefusesAnUnclosedPlaceholder) {
    for (const char* text : {"{{", "a{{x", "{{x}", "{{x}}{{y"}) {
        // Caught by hand because the message is compared as well as the type; ADD_FAILURE is
        // reached when render() returns.
        try {
            app::render(text, {}, {});
            ADD_FAILURE() << text;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Malformed template");
        }
    }
}

class PageTest : public AppTest {};

TEST_F(PageTest, PublicPagesCarryNoTokenAndSignedInPagesTheSessionToken) {
    install();
    Response login = get("/login");
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.contentType, "text/html; charset=utf-8");
    EXPECT_NE(login.body.find("<body class=\"public-page\">"), std::string::npos);
    EXPECT_NE(login.body.find("<meta name=\"csrf-token\" content=\"\">"), std::string::npos);
    EXPECT_NE(login.body.find("<html lang=\"en-US\">"), std::string::npos);

    Login admin = sessionFor(adminId);
    Response dashboard = get("/", &admin);
    ASSERT_EQ(dashboard.status, 200);
    EXPECT_NE(dashboard.body.find("<body class=\"signed-in\">"), std::string::npos);
    EXPECT_NE(dashboard.body.find("content=\"" + admin.csrf + "\""), std::string::npos);
    EXPECT_NE(dashboard.body.find("<div id=\"workspace\" data-route=\"dashboard\"></div>"),
              std::string::npos);
}

// Signed-in pages load app.js, public ones workflows.js, each after the parts the build lists
// for it; a list that names a script nobody serves, or none at all, names nothing more.
TEST_F(PageTest, PagesNameTheirScriptAndThePartsItImportsFirst) {
    fs::create_directories(share / "js/chunks");
    std::ofstream(share / "js/chunks/chunk-AB12.js") << "export const shared = 1;";
    std::ofstream(share / "js/preload.json")
        << R"({"app.js": ["chunks/chunk-AB12.js", "chunks/gone.js"], "workflows.js": [],)"
        << R"( "nobody.js": ["chunks/chunk-AB12.js"]})";
    install();
    Login admin = sessionFor(adminId);
    EXPECT_NE(
        get("/", &admin)
            .body.find("<link rel=\"modulepreload\" href=\"/assets/js/chunks/chunk-AB12.js\">\n"
                       "<script type=\"module\" src=\"/assets/js/app.js\"></script>\n</head>"),
        std::string::npos);
    const std::string login = get("/login").body;
    EXPECT_NE(login.find("</title>\n<link rel=\"stylesheet\" href=\"/assets/theme.css\">\n"
                         "<script type=\"module\" src=\"/assets/js/workflows.js\"></script>\n"),
              std::string::npos)
        << login;
    EXPECT_EQ(login.find("app.js"), std::string::npos);
    EXPECT_EQ(login.find("modulepreload"), std::string::npos);

    fs::remove(share / "js/preload.json");
    start();
    Login again = sessionFor(adminId);
    const std::string page = get("/", &again).body;
    EXPECT_EQ(page.find("modulepreload"), std::string::npos);
    EXPECT_NE(page.find("<script type=\"module\" src=\"/assets/js/app.js\"></script>"),
              std::string::npos);
}

TEST_F(PageTest, BrandIsTheInstanceNameOrZentally) {
    install();
    Login admin = sessionFor(adminId);
    EXPECT_NE(get("/", &admin).body.find("<a class=\"brand\" href=\"/\">Zentally</a>"),
              std::string::npos);
    // The name holds "&", "<" and ">" to show that the brand is escaped.
    sql("UPDATE ztl_settings SET instance_name='Home & <Co>'");
    EXPECT_NE(get("/", &admin).body.find("<a class=\"brand\" href=\"/\">Home &amp; &lt;Co&gt;</a>"),
              std::string::npos);
}

TEST_F(PageTest, LocaleOfThePageUsesAHyphen) {
    // Written before install(), because requests look locales up in a map and do not read the
    // folder. The temporary stream is closed at the end of the statement, so the text is on disk
    // by then.
    std::ofstream(root / "lang/de_DE.yaml") << "meta:\n  locale: de_DE\n  name: Deutsch\n"
                                               "dashboard: Übersicht\n";
    install();
    sql("UPDATE ztl_settings SET lang='de_DE'");
    Login admin = sessionFor(adminId);
    Response page = get("/", &admin);
    EXPECT_NE(page.body.find("<html lang=\"de-DE\">"), std::string::npos);
    EXPECT_NE(page.body.find("<h1>Übersicht</h1>"), std::string::npos);
}

// The one long fragment fixes order, labels and selection together: "default" is shown as Light,
// and solar, which has no label of its own, by its folder name.
TEST_F(PageTest, ThemeListLabelsKnownThemesAndSelectsTheCurrentOne) {
    fs::create_directories(root / "themes/solar");
    std::ofstream(root / "themes/solar/style.css") << "body{}";
    install();
    sql("UPDATE ztl_settings SET theme='dark'");
    Login admin = sessionFor(adminId);
    Response settings = get("/settings", &admin);
    ASSERT_EQ(settings.status, 200) << settings.body;
    EXPECT_NE(settings.body.find("<select id=\"settings-theme\" name=\"theme\">"
                                 "<option value=\"dark\" selected>Dark</option>"
                                 "<option value=\"default\">Light</option>"
                                 "<option value=\"solar\">solar</option></select>"),
              std::string::npos)
        << settings.body;
}

// start() without install(), since /setup answers 404 once the instance is installed.
TEST_F(PageTest, CurrencyWithoutCodeIsListedByName) {
    start();
    sql("INSERT INTO ztl_currencies(id,name,iso) VALUES(9001,'Ship tokens',NULL)");
    Response setup = get("/setup");
    EXPECT_NE(setup.body.find("<option value=\"9001\">Ship tokens</option>"), std::string::npos);
    EXPECT_NE(
        setup.body.find("<option value=\"" +
                        sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"].asString() +
                        "\">EUR \u00b7 Euro</option>"),
        std::string::npos);
}

// The setup form carries the setup token and no confirmation text; the settings form carries the
// session's token and a confirmation, of which just the beginning is compared.
TEST_F(PageTest, RestoreFormPointsToTheEndpointOfItsMode) {
    start();
    std::string setupPage = get("/setup").body;
    EXPECT_NE(setupPage.find("data-restore-url=\"/api/v1/setup/restore\" data-restore-token=\"" +
                             ApplicationPeer::setupToken(*app) + "\" data-confirmation=\"\""),
              std::string::npos)
        << setupPage;

    install();
    Login admin = sessionFor(adminId);
    std::string settingsPage = get("/settings", &admin).body;
    EXPECT_NE(settingsPage.find("data-restore-url=\"/api/v1/settings/restore\" "
                                "data-restore-token=\"" +
                                admin.csrf + "\" data-confirmation=\"Replace the whole ledger"),
              std::string::npos)
        << settingsPage;
}

}  // namespace
}  // namespace ztl
