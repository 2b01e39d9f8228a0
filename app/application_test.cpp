#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "app/assets.h"
#include "app/test_support.h"
#include "core/error.h"
#include "core/file.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

// Gives the message of a failed start, or an empty string when construction succeeds, so comparing
// with "" tells the two apart.
std::string startFailure(const Config& config) {
    try {
        Application application(config);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of its statement, so the text is written before the next step reads it.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(FlattenTest, NestedKeysBecomeDotted) {
    // Values stay text whatever they look like, so x: 1 gives "1". The null key "~" becomes the
    // word "null".
    std::map<std::string, std::string> map;
    app::flatten(YAML::Load("meta:\n  locale: en_US\nerrors:\n  not_found: Gone\n  deep:\n    "
                            "x: 1\ntop: 'yes'\n~: nothing\n"),
                 "", map);
    std::map<std::string, std::string> expected = {{"meta.locale", "en_US"},
                                                   {"errors.not_found", "Gone"},
                                                   {"errors.deep.x", "1"},
                                                   {"top", "yes"},
                                                   {"null", "nothing"}};
    EXPECT_EQ(map, expected);
}

TEST(FlattenTest, RefusesSequencesAndNulls) {
    // Two forms of sequence, two of null, an empty document, which loads as null, and a sequence
    // at the root. None may be dropped silently.
    for (const char* text : {"a: [1, 2]", "a:\n  - x", "a:", "a: ~", "", "- x"}) {
        std::map<std::string, std::string> map;
        try {
            app::flatten(YAML::Load(text), "", map);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Locale must contain maps and scalar strings") << text;
        }
    }
    std::map<std::string, std::string> map;
    // A sequence used as a key fails in the key conversion, before its value is looked at, so the
    // error is the YAML library's own and not the locale message.
    EXPECT_THROW(app::flatten(YAML::Load("[a]: x"), "", map), YAML::Exception);
}

class ContainedTest : public AppTest {};

TEST_F(ContainedTest, OnlyRegularFilesInsideTheBase) {
    fs::path base = root / "base";
    write(base / "inside.txt", "x");
    write(base / "sub/nested.txt", "x");
    write(root / "outside.txt", "x");
    // Both links lie inside the base; only their targets differ, and the target decides.
    fs::create_symlink(root / "outside.txt", base / "link-out.txt");
    fs::create_symlink(base / "inside.txt", base / "link-in.txt");
    struct Case {
        fs::path candidate;
        bool expected;
    };
    // The list pairs ways of reaching a file with the place it resolves to. A detour through ".."
    // is accepted when it ends inside the base, and folders fail because they are not regular
    // files.
    const Case cases[] = {
        {base / "inside.txt", true},
        {base / "sub/nested.txt", true},
        {base / "sub/../inside.txt", true},
        {base / "link-in.txt", true},
        {base / "link-out.txt", false},
        {base / "../outside.txt", false},
        {base / "missing.txt", false},
        {base / "sub", false},
        {base, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(app::contained(base, test.candidate), test.expected) << test.candidate;
}

class StartupTest : public AppTest {};

TEST_F(StartupTest, LoadsOnlyWellNamedLocaleFiles) {
    // English and the files written here only: the other shipped translations would add options.
    for (const auto& entry : fs::directory_iterator(root / "lang"))
        if (entry.path().filename() != "en_US.yaml") fs::remove_all(entry.path());
    write(root / "lang/de_DE.yaml", "meta:\n  locale: de_DE\n  name: Deutsch\n");
    write(root / "lang/notes.txt", "not: a locale");
    // This and fr_FR.YAML hold broken YAML on purpose: if either were parsed, the start would
    // throw instead of skipping it.
    write(root / "lang/bad name.yaml", "meta: broken: [");
    // Makes x.yaml a folder. Its name passes the extension and identifier checks, so the
    // regular-file test has to refuse it.
    write(root / "lang/x.yaml/inner.yaml", "");
    write(root / "lang/fr_FR.YAML", "meta: broken: [");
    start();
    std::string setup = get("/setup").body;
    // The two options stand directly between the select tags, so one more accepted locale would
    // break the match. They follow the order of their ids.
    EXPECT_NE(setup.find("<select id=\"setup-lang\" name=\"lang\" data-current=\"en_US\">"
                         "<option value=\"de_DE\">Deutsch</option>"
                         "<option value=\"en_US\" selected>English</option></select>"),
              std::string::npos)
        << setup;
}

TEST_F(StartupTest, LocaleFailuresStopTheStart) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // The cases cover an id that differs from the file name, a missing and an empty display name,
    // and a sequence and a null beside valid metadata.
    const Case cases[] = {
        {"en_US.yaml", "meta:\n  locale: en-US\n  name: English\n",
         "Invalid locale metadata for en_US"},
        {"de_DE.yaml", "meta:\n  locale: de_DE\n", "Invalid locale metadata for de_DE"},
        {"de_DE.yaml", "meta:\n  locale: de_DE\n  name: ''\n", "Invalid locale metadata for de_DE"},
        {"de_DE.yaml", "meta:\n  locale: de_DE\n  name: D\nlist:\n  - a\n",
         "Locale must contain maps and scalar strings"},
        {"de_DE.yaml", "meta:\n  locale: de_DE\n  name: D\nempty:\n",
         "Locale must contain maps and scalar strings"},
    };
    for (const Case& test : cases) {
        // The folder is restored before each case, so a fault from the previous one cannot cause
        // the next failure.
        fs::remove_all(root / "lang");
        fs::copy(share / "lang", root / "lang", fs::copy_options::recursive);
        write(root / "lang" / test.file, test.text);
        EXPECT_EQ(startFailure(config), test.message) << test.text;
    }
    fs::remove_all(root / "lang");
    // This file is valid, so the loop over the locales finishes and the check for English is what
    // fails.
    write(root / "lang/de_DE.yaml", "meta:\n  locale: de_DE\n  name: Deutsch\n");
    EXPECT_EQ(startFailure(config), "Required en_US locale is missing");
    // A syntax error passes through the constructor unchanged, as the parser's own exception type.
    write(root / "lang/en_US.yaml", "meta: {locale: en_US, name: [");
    EXPECT_THROW(Application application(config), YAML::Exception);
}

TEST_F(StartupTest, ThemesNeedAContainedStyleSheet) {
    write(root / "themes/solar/style.css", "body{}");
    write(root / "themes/plain/readme.txt", "no sheet");
    write(root / "outside.css", "body{}");
    fs::create_directories(root / "themes/escape");
    // The theme folder itself is real; only its style sheet resolves to a file outside the themes
    // folder.
    fs::create_symlink(root / "outside.css", root / "themes/escape/style.css");
    install();
    Login admin = sessionFor(adminId);
    std::string settings = get("/settings", &admin).body;
    // The options are matched as one unbroken run up to the closing tag, which also proves that
    // "plain" and "escape" are absent.
    EXPECT_NE(settings.find("<option value=\"dark\">Dark</option>"
                            "<option value=\"default\" selected>Light</option>"
                            "<option value=\"solar\">solar</option></select>"),
              std::string::npos)
        << settings;

    fs::remove_all(root / "themes/default");
    EXPECT_EQ(startFailure(config), "Required default theme is missing");
}

TEST_F(StartupTest, MissingTemplateStopsTheStart) {
    // Locales and themes are still intact, so the start gets as far as reading the templates and
    // fails there.
    fs::remove(share / "templates/login.html");
    EXPECT_EQ(startFailure(config), "Cannot read " + (share / "templates/login.html").string());
}

TEST_F(StartupTest, FaultyPluginManifestsAreSkipped) {
    const char* good = "id: good\nname: Good\nmenu_label: Good\ntext: Fine\napi_version: 1\n";
    write(root / "plugins/good/plugin.yaml", good);
    write(root / "plugins/newer/plugin.yaml",
          "id: newer\nname: N\nmenu_label: N\ntext: T\napi_version: 2\n");
    write(root / "plugins/code/plugin.yaml",
          "id: code\nname: C\nmenu_label: C\ntext: T\napi_version: 1\nentrypoint: run.js\n");
    write(root / "plugins/unlabelled/plugin.yaml",
          "id: unlabelled\nname: U\nmenu_label: ''\ntext: T\napi_version: 1\n");
    write(root / "plugins/badid/plugin.yaml",
          "id: 'bad id'\nname: B\nmenu_label: B\ntext: T\napi_version: 1\n");
    write(root / "plugins/noversion/plugin.yaml", "id: nov\nname: N\nmenu_label: N\ntext: T\n");
    write(root / "plugins/broken/plugin.yaml", "id: [unclosed\n");
    write(root / "plugins/list/plugin.yaml", "- id\n");
    // Neither this folder nor the loose file below counts as a faulty manifest, so they must add
    // no line to the log.
    write(root / "plugins/nomanifest/readme.txt", "nothing");
    write(root / "plugins/loose.yaml", good);

    testing::internal::CaptureStderr();
    start();
    std::string log = testing::internal::GetCapturedStderr();
    std::string line = "Ignoring an invalid or incompatible plugin manifest\n";
    std::string expected;
    // One line for each of newer, code, unlabelled, badid, noversion, broken and list: seven in
    // all.
    for (int i = 0; i < 7; ++i) expected += line;
    EXPECT_EQ(log, expected);

    auto manifests = ApplicationPeer::manifests(*app);
    // The good plugin and household-tips, which this test did not write.
    ASSERT_EQ(manifests.size(), 2u);
    EXPECT_TRUE(manifests.count("good"));
    EXPECT_TRUE(manifests.count("household-tips"));
    EXPECT_EQ(manifests["good"].menuLabel, "Good");
    EXPECT_EQ(manifests["good"].text, "Fine");
}

TEST_F(StartupTest, DuplicatePluginIdsLoadOnce) {
    write(root / "plugins/one/plugin.yaml",
          "id: same\nname: One\nmenu_label: One\ntext: T\napi_version: 1\n");
    write(root / "plugins/two/plugin.yaml",
          "id: same\nname: Two\nmenu_label: Two\ntext: T\napi_version: 1\n");
    start();
    auto manifests = ApplicationPeer::manifests(*app);
    // One entry for the shared id and one for household-tips. Which of the two names was kept is
    // not checked, since directory order is unspecified.
    EXPECT_EQ(manifests.size(), 2u);
    ASSERT_TRUE(manifests.count("same"));
}

TEST_F(StartupTest, PluginRowsSurviveRestarts) {
    install();
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_plugins")[0]["n"].asInt(), 1);
    // The flag is changed from its initial 0, so a start that rewrote the row would show.
    sql("UPDATE ztl_plugins SET enabled=1");
    write(root / "plugins/later/plugin.yaml",
          "id: later\nname: Later\nmenu_label: L\ntext: T\napi_version: 1\n");
    // The first start adds the row for the new manifest; the second proves that repeating the
    // registration adds nothing.
    start();
    start();
    Json::Value rows = sql("SELECT path,enabled FROM ztl_plugins ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["path"].asString(), "household-tips");
    EXPECT_EQ(rows[0]["enabled"].asInt(), 1);
    EXPECT_EQ(rows[1]["path"].asString(), "later");
    EXPECT_EQ(rows[1]["enabled"].asInt(), 0);
}

TEST_F(StartupTest, FreshDatabaseRegistersNoPluginsBeforeSetup) {
    start();
    // The manifests are loaded by now, but the constructor writes their rows only for a database
    // whose setup is complete.
    EXPECT_TRUE(sql("SELECT id FROM ztl_plugins").empty());
}

TEST_F(StartupTest, EachStartMakesANewSetupToken) {
    start();
    std::string first = ApplicationPeer::setupToken(*app);
    start();
    std::string second = ApplicationPeer::setupToken(*app);
    // Setup pages carry this token, and the end-to-end tests cut exactly 64 characters out of the
    // page.
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

// Every kind of failure the program raises has its text in every shipped locale, so no
// answer falls back to a bare code or to English.
TEST(ErrorRegistryTest, EveryFailureHasItsTextInEveryLocale) {
    const fs::path languages = fixtures::shareDirectory() / "lang";
    int locales = 0;
    for (const auto& entry : fs::directory_iterator(languages)) {
        if (entry.path().extension() != ".yaml") continue;
        ++locales;
        std::map<std::string, std::string> texts;
        app::flatten(YAML::Load(readFile(entry.path())), "", texts);
        for (const ErrorKind& kind : errors::all)
            EXPECT_FALSE(texts["errors." + std::string(kind.code)].empty())
                << entry.path().filename() << ": errors." << kind.code;
    }
    EXPECT_GE(locales, 4);
}

TEST_F(StartupTest, DatabaseFailureStopsTheStart) {
    // The file holds plain text where a database is expected. The message comes from the storage
    // layer, so only its presence is checked.
    write(config.database, std::string(200, 'x'));
    EXPECT_NE(startFailure(config), "");
}

}  // namespace
}  // namespace ztl
