#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/test_support.h"
#include "core/file.h"
#include "core/json.h"
#include "storage/storage.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The folder has to exist before install(), because the plugin rows are made when setup
        // completes.
        fs::create_directories(root / "plugins/notes");
        // The label holds an ampersand and the text holds angle brackets, so that missing escaping
        // would show in the plugin page.
        std::ofstream(root / "plugins/notes/plugin.yaml")
            << "id: notes\nname: Notes\nmenu_label: Notes & more\ntext: Keep <notes> here\n"
               "api_version: 1\n";
    }

    // Builds the upload by hand because it needs a content type and the precheck flag. A null
    // login sends neither cookie nor token.
    Response restore(const Login* login, const std::string& bytes,
                     const std::string& contentType = "application/octet-stream",
                     bool precheck = false) {
        Request request;
        request.method = "POST";
        request.path = "/api/v1/settings/restore";
        request.contentType = contentType;
        request.body = bytes;
        request.precheck = precheck;
        if (login) {
            request.cookie = login->cookie;
            request.csrf = login->csrf;
        }
        return send(request);
    }

    // Needs install() first: before setup the plugin table is empty and there is no row to take
    // the id from.
    std::int64_t pluginRow(const std::string& path) {
        return sql("SELECT id FROM ztl_plugins WHERE path=?", {path})[0]["id"].asInt64();
    }
};

// Role 2 is refused on every administrator path listed, yet can open a plugin page once the plugin
// is enabled.
TEST_F(SettingsTest, AdministratorOnly) {
    install();
    std::int64_t userId = addUser("user", 2);
    Login user = sessionFor(userId);
    std::string notes = std::to_string(pluginRow("notes"));
    struct Case {
        const char* method;
        std::string path;
    };
    // The last entry uses a method that no settings path accepts, and the restore entry carries a
    // JSON body. Both must still give 403 and not 405 or 415, which shows that the role is checked
    // before method and content type.
    const Case cases[] = {
        {"GET", "/settings"},
        {"GET", "/api/v1/settings"},
        {"PATCH", "/api/v1/settings"},
        {"PATCH", "/settings"},
        {"GET", "/plugins"},
        {"GET", "/api/v1/plugins"},
        {"POST", "/api/v1/plugins/" + notes + "/enable"},
        {"GET", "/api/v1/settings/backup"},
        {"POST", "/api/v1/settings/restore"},
        {"PUT", "/api/v1/settings"},
    };
    for (const Case& test : cases) {
        // The body is a valid update, so a refusal can only come from the role and not from the
        // input.
        Response answer = call(test.method, test.path, &user, R"({"theme":"dark"})");
        EXPECT_EQ(answer.status, 403) << test.method << " " << test.path;
    }
    // The two writes tried above, enabling the plugin and changing the theme, must have left no
    // trace.
    EXPECT_EQ(sql("SELECT enabled FROM ztl_plugins WHERE path='notes'")[0]["enabled"].asInt(), 0);
    EXPECT_EQ(sql("SELECT theme FROM ztl_settings")[0]["theme"].asString(), "default");

    // Enabled plugins are for everybody.
    Login admin = sessionFor(adminId);
    ASSERT_EQ(call("POST", "/api/v1/plugins/" + notes + "/enable", &admin).status, 200);
    Response page = get("/plugins/notes", &user);
    EXPECT_EQ(page.status, 200);
    // Label and text come from the manifest and must arrive escaped, in the body as well as in the
    // title below.
    EXPECT_NE(page.body.find("<h1>Notes &amp; more</h1><p>Keep &lt;notes&gt; here</p>"),
              std::string::npos);
    EXPECT_NE(page.body.find("<title>Notes &amp; more</title>"), std::string::npos);
}

TEST_F(SettingsTest, PartialUpdateKeepsTheOtherValues) {
    install();
    Login admin = sessionFor(adminId);
    std::string euro = sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"].asString();
    Response first = call("PATCH", "/api/v1/settings", &admin,
                          R"({"instance_name":"Home","default_currency":)" + euro + "}");
    ASSERT_EQ(first.status, 200) << first.body;
    Response themed = call("PATCH", "/api/v1/settings", &admin, R"({"theme":"dark"})");
    ASSERT_EQ(themed.status, 200);
    Json::Value settings = parse(themed.body);
    EXPECT_EQ(settings["instance_name"].asString(), "Home");
    EXPECT_EQ(settings["lang"].asString(), "en_US");
    EXPECT_EQ(settings["default_currency"].asString(), euro);
    EXPECT_EQ(settings["theme"].asString(), "dark");
    EXPECT_EQ(settings["db_version"].asString(), currentSchemaVersion);
    EXPECT_EQ(settings["id"].asInt(), 1);
    EXPECT_EQ(json(parse(get("/api/v1/settings", &admin).body)), json(settings));

    // A form on the page path works alike; an empty currency clears it.
    Response form = call("PATCH", "/settings", &admin,
                         "default_currency=", "application/x-www-form-urlencoded");
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(parse(form.body)["default_currency"].isNull());
}

// Each refused input has its own status and code, and the stored row stays the same through all of
// them.
TEST_F(SettingsTest, RefusedUpdatesChangeNothing) {
    install();
    Login admin = sessionFor(adminId);
    struct Case {
        const char* method;
        const char* body;
        int status;
        const char* code;
    };
    // An empty object is well-formed but has nothing to change, hence 422, while an array is no
    // object at all and gives 400. Currency 0 fails the range check in settingsValues; 987654
    // passes it and is refused by the database as a reference to no currency, hence 409. An
    // explicit null theme counts as given, so it is not filled from the stored row.
    const Case cases[] = {
        {"PATCH", "{}", 422, "invalid_input"},
        {"PATCH", R"({"theme":"dark","extra":1})", 422, "invalid_input"},
        {"PATCH", R"({"db_version":"0.1"})", 422, "invalid_input"},
        {"PATCH", R"({"id":2})", 422, "invalid_input"},
        {"PATCH", R"({"lang":"xx_XX"})", 422, "invalid_input"},
        {"PATCH", R"({"theme":null})", 422, "invalid_input"},
        {"PATCH", R"({"instance_name":5})", 422, "invalid_input"},
        {"PATCH", R"({"default_currency":0})", 422, "invalid_reference"},
        {"PATCH", R"({"default_currency":true})", 422, "invalid_input"},
        {"PATCH", R"({"default_currency":987654})", 409, "constraint"},
        {"PATCH", "[]", 400, "invalid_input"},
        {"PUT", R"({"theme":"dark"})", 405, "method"},
        {"DELETE", "{}", 405, "method"},
        {"POST", R"({"theme":"dark"})", 405, "method"},
    };
    // The whole row as text, compared once after the loop. A single column changed by any of the
    // cases would make the two texts differ.
    std::string before = json(sql("SELECT * FROM ztl_settings"));
    for (const Case& test : cases) {
        Response answer = call(test.method, "/api/v1/settings", &admin, test.body);
        EXPECT_EQ(answer.status, test.status) << test.body;
        EXPECT_EQ(errorCode(answer), test.code) << test.body;
    }
    EXPECT_EQ(json(sql("SELECT * FROM ztl_settings")), before);
}

TEST_F(SettingsTest, SettingsPageShowsTheCurrentValues) {
    install();
    Login admin = sessionFor(adminId);
    std::string euro = sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"].asString();
    // The name contains double quotes, which would end the value attribute early if they were not
    // escaped. The id goes back to a number so that the column gets an integer.
    sql("UPDATE ztl_settings SET instance_name='Our \"home\"', default_currency=?",
        {Json::Int64(std::stoll(euro))});
    Response page = get("/settings", &admin);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("value=\"Our &quot;home&quot;\""), std::string::npos);
    // The selected mark has to sit on the stored currency; the lines below expect the same for
    // language and theme.
    EXPECT_NE(page.body.find("<option value=\"" + euro + "\" selected>EUR"), std::string::npos);
    EXPECT_NE(page.body.find("<option value=\"en_US\" selected>English</option>"),
              std::string::npos);
    EXPECT_NE(page.body.find("<option value=\"default\" selected>Light</option>"),
              std::string::npos);
}

// Follows one plugin from its initial disabled state through enabling and disabling, then tries
// malformed requests.
TEST_F(SettingsTest, PluginsAreEnabledAndDisabled) {
    install();
    Login admin = sessionFor(adminId);
    std::int64_t notes = pluginRow("notes");
    std::string base = "/api/v1/plugins/" + std::to_string(notes);

    // Registration leaves a plugin disabled, so its page does not exist yet even for the
    // administrator.
    EXPECT_EQ(get("/plugins/notes", &admin).status, 404);
    Response list = call("POST", base + "/enable", &admin);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(get("/plugins/notes", &admin).status, 200);
    Json::Value rows = parse(list.body);
    // The plugin written by SetUp and the one that ships with the application.
    ASSERT_EQ(rows.size(), 2u);
    for (const Json::Value& row : rows) {
        EXPECT_TRUE(row["available"].asBool());
        // Enabling one plugin must leave the other row at 0, which would fail if the update lost
        // its WHERE.
        EXPECT_EQ(row["enabled"].asInt(), row["path"].asString() == "notes" ? 1 : 0);
    }
    // The action answers with the same full list that a plain read gives.
    EXPECT_EQ(parse(get("/api/v1/plugins", &admin).body), rows);
    EXPECT_NE(get("/plugins", &admin).body.find("data-route=\"plugins\""), std::string::npos);

    ASSERT_EQ(call("POST", base + "/disable", &admin).status, 200);
    EXPECT_EQ(get("/plugins/notes", &admin).status, 404);
    // An id without a manifest gets the same answer as the disabled plugin above.
    EXPECT_EQ(get("/plugins/unknown", &admin).status, 404);

    struct Case {
        const char* method;
        std::string path;
        int status;
        const char* code;
    };
    // The first path has no slash after the number, so no action can be split off. In
    // "/enable/again" the action is everything after the first slash, which matches neither word.
    // "abc" fails as a number before any row is looked up, while 9999 is a number without a row. A
    // POST to the bare list lacks the trailing slash of the prefix and so counts as a wrong
    // method.
    const Case cases[] = {
        {"POST", "/api/v1/plugins/" + std::to_string(notes), 404, "not_found"},
        {"POST", base + "/toggle", 404, "not_found"},
        {"POST", base + "/enable/again", 404, "not_found"},
        {"POST", "/api/v1/plugins/abc/enable", 422, "invalid_input"},
        {"POST", "/api/v1/plugins/9999/enable", 404, "not_found"},
        {"GET", base + "/enable", 405, "method"},
        {"POST", "/api/v1/plugins", 405, "method"},
        {"PATCH", "/plugins", 405, ""},  // a page path: the answer is an HTML page
    };
    for (const Case& test : cases) {
        Response answer = call(test.method, test.path, &admin);
        EXPECT_EQ(answer.status, test.status) << test.method << " " << test.path;
        EXPECT_EQ(errorCode(answer), test.code) << test.path;
    }
}

// A plugin row outlives its folder: it is listed as unavailable and can be disabled, but not
// enabled.
TEST_F(SettingsTest, RemovedPluginStaysListedAndCannotBeEnabled) {
    install();
    std::int64_t notes = pluginRow("notes");
    Login admin = sessionFor(adminId);
    ASSERT_EQ(call("POST", "/api/v1/plugins/" + std::to_string(notes) + "/enable", &admin).status,
              200);
    fs::remove_all(root / "plugins/notes");
    // The manifests are held in memory, so the removal takes effect only with a new start.
    start();
    // The new application does not know the earlier login, so the administrator needs a fresh
    // session.
    admin = sessionFor(adminId);

    Json::Value rows = parse(get("/api/v1/plugins", &admin).body);
    ASSERT_EQ(rows.size(), 2u);
    // Picks the row by its path, so the order of registration does not matter.
    Json::Value gone = rows[0]["path"].asString() == "notes" ? rows[0] : rows[1];
    EXPECT_FALSE(gone["available"].asBool());
    EXPECT_FALSE(gone.isMember("label"));
    // The stored flag is still 1. The page is gone all the same, because pluginPage asks for the
    // manifest as well as the flag.
    EXPECT_EQ(gone["enabled"].asInt(), 1);
    EXPECT_EQ(get("/plugins/notes", &admin).status, 404);

    std::string base = "/api/v1/plugins/" + std::to_string(notes);
    Response enable = call("POST", base + "/enable", &admin);
    EXPECT_EQ(enable.status, 409);
    EXPECT_EQ(errorCode(enable), "constraint");
    // Disabling does not look for the manifest, which leaves a way to clear the flag of a removed
    // plugin.
    EXPECT_EQ(call("POST", base + "/disable", &admin).status, 200);
    EXPECT_EQ(sql("SELECT enabled FROM ztl_plugins WHERE path='notes'")[0]["enabled"].asInt(), 0);
}

TEST_F(SettingsTest, BackupIsADownload) {
    install();
    Login admin = sessionFor(adminId);
    Response backup = get("/api/v1/settings/backup", &admin);
    ASSERT_EQ(backup.status, 200);
    EXPECT_EQ(backup.contentType, "application/vnd.sqlite3");
    EXPECT_EQ(backup.filename, "zentally-backup.sqlite");
    // The SQLite header is 16 bytes long and ends in a zero byte. The explicit length keeps that
    // byte; without it the string would stop after 15.
    EXPECT_EQ(backup.body.substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(errorCode(call("POST", "/api/v1/settings/backup", &admin)), "method");
}

TEST_F(SettingsTest, RestoreChecksTheUploadBeforeReadingIt) {
    install();
    Login admin = sessionFor(adminId);
    // A parameter, another type, an empty type and upper case are all refused, since the
    // comparison is exact.
    for (const char* type : {"application/octet-stream; charset=binary", "application/json", "",
                             "APPLICATION/OCTET-STREAM"}) {
        Response answer = restore(&admin, "", type, true);
        EXPECT_EQ(answer.status, 415) << type;
        EXPECT_EQ(errorCode(answer), "invalid_input");
    }
    for (const char* type : {"application/octet-stream", "application/vnd.sqlite3"}) {
        Response answer = restore(&admin, "", type, true);
        EXPECT_EQ(answer.status, 204) << type;
        EXPECT_EQ(answer.contentType, "text/plain");
        // A completed restore answers 204 too, but it also sets a cookie. No cookie here shows
        // that only the pre-check ran.
        EXPECT_TRUE(answer.cookie.empty());
    }
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, admin.token));
    EXPECT_EQ(errorCode(call("GET", "/api/v1/settings/restore", &admin)), "method");
    // A user without the administrator role is refused before the pre-check answers.
    Login user = sessionFor(addUser("user", 2));
    // The type is valid, so without the role check this would answer 204.
    EXPECT_EQ(restore(&user, "", "application/octet-stream", true).status, 403);
}

TEST_F(SettingsTest, RestoreEndsEverySession) {
    install();
    Login admin = sessionFor(adminId);
    std::string bytes = get("/api/v1/settings/backup", &admin).body;
    sql("INSERT INTO ztl_banks(name) VALUES('Made after the backup')");
    Login other = sessionFor(addUser("user", 2));
    Request failed;
    failed.method = "POST";
    failed.path = "/api/v1/auth/login";
    failed.contentType = "application/json";
    failed.csrf = "login";
    failed.body = R"({"username":"x","password":"y"})";
    ASSERT_EQ(send(failed).status, 401);
    ASSERT_EQ(ApplicationPeer::loginFailures(*app, "x"), 1u);

    Response answer = restore(&admin, bytes);
    ASSERT_EQ(answer.status, 204) << answer.body;
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.cookie, "ztl_session=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 0u);
    EXPECT_EQ(ApplicationPeer::failureWindows(*app), 0u);
    EXPECT_EQ(get("/", &admin).location, "/login");
    EXPECT_EQ(get("/api/v1/auth/me", &other).status, 401);
    EXPECT_TRUE(sql("SELECT id FROM ztl_banks").empty());
    EXPECT_TRUE(sql("SELECT id FROM ztl_users WHERE username='user'").empty());
}

TEST_F(SettingsTest, FailedRestoreKeepsTheSessions) {
    install();
    Login admin = sessionFor(adminId);
    // Two hundred letters have an accepted content type but are no database, so the refusal comes
    // from reading the content.
    Response answer = restore(&admin, std::string(200, 'x'));
    EXPECT_EQ(answer.status, 422);
    EXPECT_EQ(errorCode(answer), "invalid_backup");
    // A clearing cookie here would sign the administrator out although nothing was restored.
    EXPECT_TRUE(answer.cookie.empty());
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, admin.token));
    EXPECT_EQ(get("/api/v1/auth/me", &admin).status, 200);
}

// Moves an installation to another folder through the setup restore and checks that the new place
// is installed afterwards.
TEST_F(SettingsTest, SetupRestoreBringsTheInstallationAlong) {
    install();
    Login admin = sessionFor(adminId);
    std::string bytes = get("/api/v1/settings/backup", &admin).body;
    // The first application is closed before the configuration it was started with is pointed
    // elsewhere.
    app.reset();

    // A fresh installation elsewhere, started without a configuration file.
    fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    config.database = elsewhere / "data/zentally.sqlite";
    config.file = elsewhere / "config.yaml";
    // Makes the restore write the configuration file, which it does only in setup mode and only if
    // the file was missing.
    config.missing = true;
    start();
    std::string setupToken = ApplicationPeer::setupToken(*app);

    // The same request is sent four times with small changes: wrong token, pre-check, real restore
    // and a repeat.
    Request request;
    request.method = "POST";
    request.path = "/api/v1/setup/restore";
    request.contentType = "application/vnd.sqlite3";
    request.body = bytes;
    request.csrf = "wrong";
    EXPECT_EQ(errorCode(send(request)), "csrf");
    request.csrf = setupToken;
    request.precheck = true;
    EXPECT_EQ(send(request).status, 204);
    // The pre-check must not write the file; the real restore below does.
    EXPECT_FALSE(fs::exists(config.file));
    request.precheck = false;
    Response answer = send(request);
    ASSERT_EQ(answer.status, 204) << answer.body;
    EXPECT_TRUE(fs::exists(config.file));
    EXPECT_EQ(parse(get("/api/v1/system/health").body)["status"].asString(), "ready");
    EXPECT_EQ(sql("SELECT username FROM ztl_users")[0]["username"].asString(), "admin");
    // The backup already holds both plugins, so registering again after the restore must not add
    // them twice.
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_plugins")[0]["n"].asInt(), 2);
    // The restored settings row completes the installation, so the setup path no longer exists and
    // even the right token gets 404.
    EXPECT_EQ(send(request).status, 404);
}

}  // namespace
}  // namespace ztl
