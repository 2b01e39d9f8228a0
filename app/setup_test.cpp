#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/assets.h"
#include "app/test_support.h"
#include "core/file.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "storage/storage.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

using Form = std::map<std::string, std::string>;

// Percent-encodes a form name or value byte by byte: a space becomes %20, and a two-byte letter
// such as C3 A9 becomes %C3%A9.
std::string encode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned. As negative chars, those above 127 would be invalid for isalnum
    // and give a negative index into digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

class SetupTest : public AppTest {
protected:
    // Needs a started application, since the token is read from it, and the token goes stale with
    // the next start. The password is exactly 12 bytes, the shortest that is accepted.
    Form validForm() {
        return {{"csrf", ApplicationPeer::setupToken(application())},
                {"lang", "en_US"},
                {"theme", "dark"},
                {"instance_name", "Our home"},
                {"default_currency", ""},
                {"username", "admin"},
                {"password", "twelve bytes"},
                {"displayname", "The Admin"},
                {"firstname", "Ada"},
                {"lastname", "Lovelace"}};
    }

    // Sends the fields without a login, as a browser would during setup; the token inside the form
    // is the only authorisation.
    Response submit(const Form& form) {
        std::string body;
        for (const auto& [name, value] : form)
            body += (body.empty() ? "" : "&") + encode(name) + "=" + encode(value);
        return call("POST", "/setup", nullptr, body, "application/x-www-form-urlencoded");
    }

    // The English message of an error code, as the error page shows it.
    std::string message(const std::string& code) {
        std::map<std::string, std::string> texts;
        // Flattening turns the nested texts into dotted keys, so the code "csrf" is found under
        // "errors.csrf".
        app::flatten(YAML::LoadFile((share / "lang/en_US.yaml").string()), "", texts);
        return "<h1>" + escape(texts.at("errors." + code)) + "</h1>";
    }

    // The plugin table belongs here too, because its rows are made by setup and not by the start.
    void expectNothingWritten() {
        EXPECT_TRUE(sql("SELECT id FROM ztl_settings").empty());
        EXPECT_TRUE(sql("SELECT id FROM ztl_users").empty());
        EXPECT_TRUE(sql("SELECT id FROM ztl_plugins").empty());
    }
};

TEST_F(SetupTest, ValidatesEveryField) {
    start();
    struct Case {
        const char* field;
        std::optional<std::string> value;  // nullopt removes the field
        int status;
        const char* code;
    };
    // Lengths sit one above the limit: 161, 121 and 1025. A token of 65 letters fails on length,
    // one of 64 is compared and refused as wrong. The trailing space in "en_US " is not forgiven,
    // and a username of white space counts as missing. Currency 999999 passes the checks and fails
    // in the database.
    const Case cases[] = {
        {"csrf", std::nullopt, 422, "invalid_input"},
        {"csrf", std::string(65, 'a'), 422, "invalid_input"},
        {"csrf", std::string(64, 'a'), 403, "csrf"},
        {"lang", std::nullopt, 422, "invalid_input"},
        {"lang", "xx_XX", 422, "invalid_input"},
        {"lang", "en_US ", 422, "invalid_input"},
        {"theme", "neon", 422, "invalid_input"},
        {"theme", "", 422, "invalid_input"},
        {"instance_name", std::string(161, 'n'), 422, "invalid_input"},
        {"default_currency", "abc", 422, "invalid_input"},
        {"default_currency", "1.5", 422, "invalid_input"},
        {"default_currency", "0", 422, "invalid_reference"},
        {"default_currency", "-4", 422, "invalid_reference"},
        {"default_currency", "999999", 409, "constraint"},
        {"username", std::nullopt, 422, "invalid_input"},
        {"username", " \t\r\n", 422, "invalid_input"},
        {"username", std::string(121, 'u'), 422, "invalid_input"},
        {"password", std::nullopt, 422, "invalid_input"},
        {"password", "eleven byte", 422, "password_length"},
        {"password", std::string(1025, 'p'), 422, "invalid_input"},
        {"displayname", std::string(161, 'd'), 422, "invalid_input"},
        {"firstname", std::string(161, 'f'), 422, "invalid_input"},
        {"lastname", std::string(161, 'l'), 422, "invalid_input"},
    };
    for (const Case& test : cases) {
        Form form = validForm();
        if (test.value)
            form[test.field] = *test.value;
        else
            form.erase(test.field);
        Response answer = submit(form);
        EXPECT_EQ(answer.status, test.status) << test.field;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
        EXPECT_NE(answer.body.find(message(test.code)), std::string::npos)
            << test.field << ": " << answer.body;
        // Matters most for the currency 999999: the user is inserted before the settings are
        // refused, so only the rollback removes it.
        expectNothingWritten();
    }
}

TEST_F(SetupTest, CreatesTheAdministratorAndTheSettings) {
    fs::create_directories(root / "plugins/notes");
    std::ofstream(root / "plugins/notes/plugin.yaml")
        << "id: notes\nname: Notes\nmenu_label: Notes\ntext: Hello\napi_version: 1\n";
    start();
    EXPECT_TRUE(sql("SELECT id FROM ztl_plugins").empty());
    Form form = validForm();
    form["default_currency"] =
        sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"].asString();
    Response answer = submit(form);
    ASSERT_EQ(answer.status, 303) << answer.body;
    EXPECT_EQ(answer.location, "/login");
    EXPECT_TRUE(answer.cookie.empty());
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 0u);

    Json::Value user = sql("SELECT * FROM ztl_users")[0];
    EXPECT_EQ(user["username"].asString(), "admin");
    EXPECT_EQ(user["is_admin"].asInt(), 1);
    EXPECT_EQ(user["id_role"].asInt(), 1);
    EXPECT_EQ(user["displayname"].asString(), "The Admin");
    EXPECT_EQ(user["firstname"].asString(), "Ada");
    EXPECT_EQ(user["lastname"].asString(), "Lovelace");
    EXPECT_EQ(user["password"].asString().rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(verifyPassword("twelve bytes", user["password"].asString()));

    Json::Value settings = sql("SELECT * FROM ztl_settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]["id"].asInt(), 1);
    EXPECT_EQ(settings[0]["instance_name"].asString(), "Our home");
    EXPECT_EQ(settings[0]["lang"].asString(), "en_US");
    EXPECT_EQ(settings[0]["theme"].asString(), "dark");
    EXPECT_EQ(settings[0]["default_currency"].asString(), form["default_currency"]);
    EXPECT_EQ(settings[0]["db_version"].asString(), currentSchemaVersion);

    Json::Value plugins = sql("SELECT name,path,enabled FROM ztl_plugins ORDER BY path");
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0]["path"].asString(), "household-tips");
    EXPECT_EQ(plugins[1]["path"].asString(), "notes");
    for (const Json::Value& plugin : plugins) EXPECT_EQ(plugin["enabled"].asInt(), 0);

    // The setup paths close once installed.
    EXPECT_EQ(submit(form).status, 404);
    EXPECT_EQ(get("/setup").status, 404);
}

TEST_F(SetupTest, PasswordLengthCountsBytes) {
    start();
    Form form = validForm();
    // Six letters make 12 bytes and are accepted. If characters were counted, six would be too
    // short.
    form["password"] = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";  // six two-byte letters
    EXPECT_EQ(submit(form).status, 303);
}

TEST_F(SetupTest, OptionalFieldsMayBeLeftOut) {
    start();
    Form form = validForm();
    for (const char* field :
         {"instance_name", "default_currency", "displayname", "firstname", "lastname"})
        form.erase(field);
    ASSERT_EQ(submit(form).status, 303);
    Json::Value settings = sql("SELECT * FROM ztl_settings")[0];
    // A missing name is stored as an empty string, while a missing currency becomes NULL.
    EXPECT_EQ(settings["instance_name"].asString(), "");
    EXPECT_TRUE(settings["default_currency"].isNull());
}

TEST_F(SetupTest, AcceptsJson) {
    start();
    Json::Value input;
    for (const auto& [name, value] : validForm()) input[name] = value;
    // JSON can send a real null, which a form cannot; it has to mean the same as the empty field.
    input["default_currency"] = Json::nullValue;
    Response answer = call("POST", "/setup", nullptr, json(input));
    EXPECT_EQ(answer.status, 303) << answer.body;
    EXPECT_TRUE(sql("SELECT default_currency FROM ztl_settings")[0]["default_currency"].isNull());
}

TEST_F(SetupTest, TokenOfAnEarlierRunIsRefused) {
    start();
    Form form = validForm();
    std::string earlier = ApplicationPeer::setupToken(*app);
    // The form still carries the token of the first start, while the second start has made a new
    // one.
    start();
    EXPECT_NE(ApplicationPeer::setupToken(*app), earlier);
    EXPECT_EQ(submit(form).status, 403);
    expectNothingWritten();
}

TEST_F(SetupTest, NeverRunsOverExistingUsers) {
    start();
    // Setup is still open because the settings table is empty. The refusal comes from the user
    // already present, and that user remains the only one.
    addUser("early", 2);
    Response answer = submit(validForm());
    EXPECT_EQ(answer.status, 409);
    EXPECT_NE(answer.body.find(message("constraint")), std::string::npos);
    EXPECT_TRUE(sql("SELECT id FROM ztl_settings").empty());
    EXPECT_EQ(sql("SELECT username FROM ztl_users").size(), 1u);
}

TEST_F(SetupTest, WritesTheConfigurationFileOnlyWhenItWasMissing) {
    config.missing = true;
    start();
    // The start alone does not write the file, even though it is missing.
    ASSERT_FALSE(fs::exists(config.file));
    ASSERT_EQ(submit(validForm()).status, 303);
    ASSERT_TRUE(fs::exists(config.file));
    // Loading the file again shows that what was saved can be read and keeps the paths in use.
    Config written = Config::load(config.file, nullptr);
    EXPECT_EQ(written.database, config.database);
    EXPECT_EQ(written.themes, config.themes);
}

TEST_F(SetupTest, LeavesAnExistingConfigurationFileAlone) {
    std::ofstream(config.file) << "# the operator's own file\n";
    config.missing = false;
    start();
    ASSERT_EQ(submit(validForm()).status, 303);
    // The content has to be the same to the byte, so the comment in it would be lost if the file
    // were written again.
    EXPECT_EQ(readFile(config.file), "# the operator's own file\n");
}

TEST_F(SetupTest, UnwritableConfigurationRollsTheSetupBack) {
    config.missing = true;
    // The folder does not exist, so saving the file fails after the rows were inserted but before
    // the commit.
    config.file = root / "no-such-folder/config.yaml";
    start();
    // Keeps the error output of the expected failure out of the test log.
    testing::internal::CaptureStderr();
    Response answer = submit(validForm());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.status, 500);
    expectNothingWritten();
}

TEST_F(SetupTest, PageFollowsTheLanguageOfTheQuery) {
    // Written before start(), as the languages are loaded then. The name under meta becomes the
    // label in the language list.
    std::ofstream(root / "lang/de_DE.yaml")
        << "meta:\n  locale: de_DE\n  name: Deutsch\nsetup: Einrichtung\n";
    start();
    Response german = get("/setup", nullptr, {{"lang", "de_DE"}});
    ASSERT_EQ(german.status, 200);
    // The locale id uses an underscore, but the lang attribute needs a hyphen.
    EXPECT_NE(german.body.find("<html lang=\"de-DE\">"), std::string::npos);
    EXPECT_NE(german.body.find("<h1>Einrichtung</h1>"), std::string::npos);
    EXPECT_NE(german.body.find("<option value=\"de_DE\" selected>Deutsch</option>"),
              std::string::npos);
    EXPECT_NE(german.body.find("<option value=\"en_US\">English</option>"), std::string::npos);
    EXPECT_NE(german.body.find("value=\"" + ApplicationPeer::setupToken(*app) + "\""),
              std::string::npos);
    EXPECT_NE(german.body.find(escape(config.database.string())), std::string::npos);
    EXPECT_NE(german.body.find("<dd>8080</dd>"), std::string::npos);

    // An unknown language in the query falls back to English, whereas the same value in a
    // submitted form is refused.
    Response unknown = get("/setup", nullptr, {{"lang", "xx_XX"}});
    EXPECT_NE(unknown.body.find("<html lang=\"en-US\">"), std::string::npos);
    EXPECT_NE(unknown.body.find("<option value=\"en_US\" selected>English</option>"),
              std::string::npos);
}

TEST_F(SetupTest, PageOpensInTheBrowsersLanguageUntilOneIsChosen) {
    std::ofstream(root / "lang/de_DE.yaml")
        << "meta:\n  locale: de_DE\n  name: Deutsch\nsetup: Einrichtung\n";
    start();
    struct Case {
        const char* acceptLanguage;
        const char* query;  // ?lang, or null
        const char* document;
    };
    const Case cases[] = {
        {"de-AT,de;q=0.9,en;q=0.8", nullptr, "de-DE"},
        {"it-IT,en;q=0.5", nullptr, "en-US"},
        {"", nullptr, "en-US"},
        // A language chosen on the page wins; one that is not there leaves the browser's.
        {"de-DE", "en_US", "en-US"},
        {"de-DE", "xx_XX", "de-DE"},
    };
    for (const Case& c : cases) {
        Request request;
        request.method = "GET";
        request.path = "/setup";
        request.acceptLanguage = c.acceptLanguage;
        if (c.query) request.query["lang"] = c.query;
        Response answer = send(request);
        ASSERT_EQ(answer.status, 200) << c.acceptLanguage;
        EXPECT_NE(answer.body.find(std::string("<html lang=\"") + c.document + "\">"),
                  std::string::npos)
            << c.acceptLanguage << " " << (c.query ? c.query : "-");
    }
    Request german;
    german.method = "GET";
    german.path = "/setup";
    german.acceptLanguage = "de";
    Response answer = send(german);
    EXPECT_NE(answer.body.find("<h1>Einrichtung</h1>"), std::string::npos);
    EXPECT_NE(answer.body.find("<option value=\"de_DE\" selected>Deutsch</option>"),
              std::string::npos);

    // Once set up, the ledger's own language holds whatever the browser prefers.
    install();
    Request later;
    later.method = "GET";
    later.path = "/login";
    later.acceptLanguage = "de-DE";
    EXPECT_NE(send(later).body.find("<html lang=\"en-US\">"), std::string::npos);
}

}  // namespace
}  // namespace ztl
