// One rule for user names on every path that writes one, reads one or relies on one: a name
// that can be stored can be used to sign in, and a ledger is only accepted with an
// administrator who can sign in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/test_support.h"
#include "core/json.h"
#include "core/user_name.h"
#include "records/records.h"

namespace ztl {
namespace {

struct Case {
    std::string name;
    bool usable;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"rita", true},
        {" padded ", true},
        {std::string(longestUserName, 'a'), true},
        {std::string(longestUserName - 2, 'a') + "\xc3\xa9", true},  // 120 bytes, 119 letters
        {std::string(longestUserName + 1, 'a'), false},
        {std::string(longestUserName - 1, 'a') + "\xc3\xa9", false},  // 121 bytes
        {std::string(4096, 'a'), false},
        {"", false},
        {" \t\r\n", false},
        {std::string("ri\0ta", 5), false},
    };
    return table;
}

std::string label(const Case& test) {
    return std::to_string(test.name.size()) + " bytes starting \"" + test.name.substr(0, 8) + "\"";
}

Json::Value named(const std::string& name) {
    Json::Value body;
    body["username"] = name;
    return body;
}

TEST(UserNameRuleTest, ReadingANameKeepsTheRule) {
    for (const Case& test : cases()) {
        EXPECT_EQ(usableUserName(test.name), test.usable) << label(test);
        bool read = true;
        try {
            EXPECT_EQ(stringField(named(test.name), "username", longestUserName, true), test.name);
        } catch (const Error&) {
            read = false;
        }
        EXPECT_EQ(read, test.usable) << label(test);
    }
}

class UserNameTest : public AppTest {
protected:
    Response signInAs(const std::string& name) {
        Json::Value body = named(name);
        body["password"] = testPassword;
        Request request;
        request.method = "POST";
        request.path = "/api/v1/auth/login";
        request.contentType = "application/json";
        request.csrf = "login";
        request.body = json(body);
        return send(request);
    }
};

TEST_F(UserNameTest, SetupCreatesOnlyAnAdministratorWhoCanSignIn) {
    int run = 0;
    for (const Case& test : cases()) {
        config.database = root / ("setup-" + std::to_string(++run) + ".sqlite");
        start();
        Json::Value form = named(test.name);
        form["csrf"] = ApplicationPeer::setupToken(*app);
        form["lang"] = "en_US";
        form["theme"] = "default";
        form["password"] = testPassword;
        Response answer = call("POST", "/setup", nullptr, json(form));
        if (!test.usable) {
            EXPECT_EQ(answer.status, 422) << label(test);
            EXPECT_TRUE(sql("SELECT id FROM ztl_users").empty()) << label(test);
            continue;
        }
        EXPECT_EQ(answer.status, 303) << label(test);
        EXPECT_EQ(signInAs(test.name).status, 200) << label(test);
    }
}

TEST_F(UserNameTest, CreateAndRenameAcceptOnlyNamesThatCanSignIn) {
    install();
    Login admin = sessionFor(adminId);
    for (const Case& test : cases()) {
        Json::Value user = named(test.name);
        user["password"] = testPassword;
        user["id_role"] = 2;
        Response created = call("POST", "/api/v1/users", &admin, json(user));
        EXPECT_EQ(created.status, test.usable ? 201 : 422) << label(test) << created.body;
        if (test.usable) {
            EXPECT_EQ(signInAs(test.name).status, 200) << label(test);
            sql("DELETE FROM ztl_users WHERE username=?", {test.name});
        } else {
            EXPECT_EQ(errorCode(created), "invalid_input") << label(test);
        }

        // The administrator renaming himself is the way to lock everyone out.
        Response renamed = call("PATCH", "/api/v1/users/" + std::to_string(adminId), &admin,
                                json(named(test.name)));
        EXPECT_EQ(renamed.status, test.usable ? 200 : 422) << label(test) << renamed.body;
        Json::Value stored =
            sql("SELECT username FROM ztl_users WHERE id=?", {Json::Int64(adminId)});
        EXPECT_EQ(stored[0]["username"].asString(), test.usable ? test.name : "admin")
            << label(test);
        sql("UPDATE ztl_users SET username='admin' WHERE id=?", {Json::Int64(adminId)});
    }
}

TEST_F(UserNameTest, SignInReadsNamesByTheSameRule) {
    install();
    for (const Case& test : cases()) {
        // Stored behind the rule's back, as an older version could.
        std::int64_t id = addUser(test.name, 2);
        Response answer = signInAs(test.name);
        EXPECT_EQ(answer.status, test.usable ? 200 : 422) << label(test) << answer.body;
        sql("DELETE FROM ztl_users WHERE id=?", {Json::Int64(id)});
    }
}

TEST_F(UserNameTest, RestoreNeedsAnAdministratorWhoCanSignIn) {
    install();
    for (const Case& test : cases()) {
        sql("UPDATE ztl_users SET username=? WHERE id=?", {test.name, Json::Int64(adminId)});
        Login admin = sessionFor(adminId);
        std::string bytes = get("/api/v1/settings/backup", &admin).body;
        Request request;
        request.method = "POST";
        request.path = "/api/v1/settings/restore";
        request.contentType = "application/octet-stream";
        request.body = bytes;
        request.cookie = admin.cookie;
        request.csrf = admin.csrf;
        Response answer = send(request);
        EXPECT_EQ(answer.status, test.usable ? 204 : 422) << label(test) << answer.body;
        if (!test.usable) {
            EXPECT_EQ(errorCode(answer), "invalid_backup") << label(test);
        }
    }
}

}  // namespace
}  // namespace ztl
