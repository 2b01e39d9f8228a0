// The real program while another program writes its ledger file: the sqlite3 shell, as a
// person repairing the file by hand would use it, between the server's requests. The file
// is the truth: the next request sees the settings and the users as the file has them, and
// the sessions of a user who is gone, or has another password or role, end as they do when
// the server makes such a change itself.
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/testing.h"
#include "server/test_support.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;

constexpr const char* adminPassword = "correct horse battery";

class OtherWriterTest : public ::testing::Test {
protected:
    // Runs `sql` on the ledger through the sqlite3 shell, which waits up to five seconds
    // for the server's lock as the server waits for others'; bounded by a timeout.
    void shell(const std::string& sql) {
        const std::string command = "timeout 60 sqlite3 -bail -cmd '.timeout 5000' '" +
                                    (folder / "data/zentally.sqlite").string() + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> input(popen(command.c_str(), "w"), pclose);
        ASSERT_TRUE(input) << command;
        const std::string script = sql + ";\n";
        ASSERT_EQ(std::fwrite(script.data(), 1, script.size(), input.get()), script.size());
        EXPECT_EQ(pclose(input.release()), 0) << sql;
    }

    client::Browser signIn(const std::string& username, const std::string& password) {
        client::Browser browser = client::signIn(server.port, username, password);
        EXPECT_FALSE(browser.cookie.empty()) << username;
        return browser;
    }

    int status(const client::Browser& browser, const std::string& method, const std::string& path,
               const std::string& body = "") {
        return client::call(server.port, &browser, method, path, body).status;
    }

    fixtures::TemporaryDirectory directory;
    const fs::path folder = directory.path();
    program::Server server{folder};
};

TEST_F(OtherWriterTest, TheNextRequestTakesTheFileAsAnotherProgramLeftIt) {
    ASSERT_NE(server.port, 0) << "the program did not start";
    ASSERT_TRUE(client::setUp(server.port, adminPassword));
    client::Browser admin = signIn("admin", adminPassword);
    for (const char* user :
         {R"({"username":"bob","password":"bobs long password","id_role":1})",
          R"({"username":"carol","password":"carols long password","id_role":2})",
          R"({"username":"dave","password":"daves long password","id_role":2})"})
        ASSERT_EQ(status(admin, "POST", "/api/v1/users", user), 201) << user;
    client::Browser bob = signIn("bob", "bobs long password");
    client::Browser carol = signIn("carol", "carols long password");
    client::Browser dave = signIn("dave", "daves long password");
    client::Browser carolElsewhere = signIn("carol", "carols long password");
    // Read once, so that the server holds every user's row and the settings from now on.
    for (const client::Browser* browser : {&admin, &bob, &carol, &dave, &carolElsewhere})
        ASSERT_EQ(status(*browser, "GET", "/api/v1/auth/me"), 200);
    ASSERT_EQ(status(bob, "GET", "/api/v1/users"), 200);
    ASSERT_EQ(status(bob, "GET", "/api/v1/settings/backup"), 200);

    // The settings: the ledger's language and its default currency.
    Json::Value me = client::call(server.port, &admin, "GET", "/api/v1/auth/me").json();
    ASSERT_TRUE(me["default_currency"].isNull());
    shell(
        "UPDATE ztl_settings SET lang='de_DE',default_currency=(SELECT id FROM ztl_currencies "
        "WHERE iso='EUR')");
    std::string euro;
    const client::Reply currencies =
        client::call(server.port, &admin, "GET", "/api/v1/lookups/currencies?page=1");
    for (const Json::Value& row : currencies.json())
        if (row["label"].asString() == "Euro (EUR)") euro = row["id"].asString();
    ASSERT_FALSE(euro.empty());
    me = client::call(server.port, &admin, "GET", "/api/v1/auth/me").json();
    EXPECT_EQ(me["default_currency"].asString(), euro);
    EXPECT_EQ(
        client::call(server.port, &admin, "GET", "/api/v1/nothing").json()["error"]["message"],
        "Die Seite oder der Datensatz wurde nicht gefunden.");

    // An administrator made an ordinary user in the file reads no users and takes no backup
    // with the session he signed in with as an administrator, nor with a new one.
    shell("UPDATE ztl_users SET id_role=2,is_admin=0 WHERE username='bob'");
    EXPECT_EQ(status(bob, "GET", "/api/v1/users"), 401);
    EXPECT_EQ(status(bob, "GET", "/api/v1/settings/backup"), 401);
    bob = signIn("bob", "bobs long password");
    EXPECT_EQ(status(bob, "GET", "/api/v1/users"), 403);
    EXPECT_EQ(status(bob, "GET", "/api/v1/settings/backup"), 403);

    // A password set in the file ends every session of that user; the new one signs in.
    shell(
        "UPDATE ztl_users SET password=(SELECT password FROM ztl_users WHERE username='admin') "
        "WHERE username='carol'");
    EXPECT_EQ(status(carol, "GET", "/api/v1/auth/me"), 401);
    EXPECT_EQ(status(carolElsewhere, "GET", "/api/v1/income"), 401);
    EXPECT_TRUE(client::signIn(server.port, "carol", "carols long password").cookie.empty());
    carol = signIn("carol", adminPassword);
    EXPECT_EQ(status(carol, "GET", "/api/v1/auth/me"), 200);

    // A user removed from the file is signed out.
    shell("DELETE FROM ztl_users WHERE username='dave'");
    EXPECT_EQ(status(dave, "GET", "/api/v1/auth/me"), 401);
    EXPECT_EQ(status(dave, "GET", "/"), 303);

    // Whoever the file did not change keeps his session; one who changed his own password
    // through the server keeps it when the file changes after.
    EXPECT_EQ(status(admin, "GET", "/api/v1/auth/me"), 200);
    EXPECT_EQ(status(admin, "POST", "/api/v1/auth/password",
                     R"({"current":"correct horse battery","password":"a new long password"})"),
              200);
    shell("UPDATE ztl_settings SET instance_name='Family'");
    EXPECT_EQ(status(admin, "GET", "/api/v1/users"), 200);
    const client::Reply dashboard = client::call(server.port, &admin, "GET", "/");
    EXPECT_NE(dashboard.body.find("Family"), std::string::npos)
        << dashboard.status << dashboard.body.substr(0, 400);
    EXPECT_EQ(status(bob, "GET", "/api/v1/auth/me"), 200);

    EXPECT_EQ(server.stop(), 0);
}

// Two servers on one ledger, as when a second one was started by mistake: what either
// changes, the other takes at its next request.
TEST_F(OtherWriterTest, ASecondServerOnTheSameFileChangesWhatTheFirstAnswers) {
    ASSERT_NE(server.port, 0) << "the program did not start";
    ASSERT_TRUE(client::setUp(server.port, adminPassword));
    client::Browser admin = signIn("admin", adminPassword);
    ASSERT_EQ(status(admin, "POST", "/api/v1/users",
                     R"({"username":"bob","password":"bobs long password","id_role":1})"),
              201);
    client::Browser bob = signIn("bob", "bobs long password");
    ASSERT_EQ(status(bob, "GET", "/api/v1/users"), 200);
    ASSERT_EQ(status(bob, "GET", "/api/v1/settings/backup"), 200);

    fixtures::TemporaryDirectory secondDirectory;
    fs::create_directory_symlink(folder / "data", secondDirectory.path() / "data");
    program::Server second(secondDirectory.path());
    ASSERT_NE(second.port, 0) << "the second program did not start";
    client::Browser there = client::signIn(second.port, "admin", adminPassword);
    ASSERT_FALSE(there.cookie.empty());
    const Json::Value users = client::call(second.port, &there, "GET", "/api/v1/users").json();
    std::string bobId;
    for (const Json::Value& user : users["items"])
        if (user["username"].asString() == "bob") bobId = user["id"].asString();
    ASSERT_FALSE(bobId.empty()) << users.toStyledString();

    EXPECT_EQ(client::call(second.port, &there, "PATCH", "/api/v1/settings", R"({"lang":"fr_FR"})")
                  .status,
              200);
    EXPECT_EQ(
        client::call(second.port, &there, "PATCH", "/api/v1/users/" + bobId, R"({"id_role":2})")
            .status,
        200);
    EXPECT_EQ(status(bob, "GET", "/api/v1/users"), 401);
    EXPECT_EQ(status(bob, "GET", "/api/v1/settings/backup"), 401);
    EXPECT_EQ(client::call(server.port, &admin, "GET", "/api/v1/settings").json()["lang"], "fr_FR");

    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace ztl
