#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "core/json.h"
#include "core/role.h"

namespace ztl {
namespace {

constexpr const char* newPassword = "a new password";  // 14 bytes

class OwnAccountTest : public AppTest {
protected:
    std::string storedHash(std::int64_t id) {
        return sql("SELECT password FROM ztl_users WHERE id=?", {Json::Int64(id)})[0]["password"]
            .asString();
    }

    Response changePassword(const Login& login, const std::string& current,
                            const std::string& password) {
        Json::Value body;
        body["current"] = current;
        body["password"] = password;
        return call("POST", "/api/v1/auth/password", &login, json(body));
    }

    Response attemptSignIn(const std::string& username, const std::string& password) {
        Json::Value body;
        body["username"] = username;
        body["password"] = password;
        Request request;
        request.method = "POST";
        request.path = "/api/v1/auth/login";
        request.contentType = "application/json";
        request.csrf = "login";
        request.body = json(body);
        return send(request);
    }
};

// Every refusal leaves the password and every session as they were.
TEST_F(OwnAccountTest, RefusedPasswordChangesChangeNothing) {
    install();
    const std::int64_t id = addUser("rita", Role::readOnlyNumber);
    Login here = sessionFor(id);
    Login elsewhere = sessionFor(id);
    const std::string before = storedHash(id);
    const std::string current = testPassword;
    struct Case {
        std::string contentType;
        std::string body;
        std::string code;
        int status;
    };
    const char* jsonType = "application/json";
    const std::vector<Case> cases = {
        {jsonType, R"({"current":"not the password","password":"a new password"})",
         "current_password", 422},
        {jsonType, R"({"current":"","password":"a new password"})", "invalid_input", 422},
        {jsonType, R"({"current":")" + current + R"(","password":"eleven byte"})",
         "password_length", 422},
        // Too short is told before the current password is looked at.
        {jsonType, R"({"current":"not the password","password":"short"})", "password_length", 422},
        {jsonType,
         R"({"current":")" + current + R"(","password":")" + std::string(1025, 'x') + "\"}",
         "invalid_input", 422},
        {jsonType, R"({"password":"a new password"})", "invalid_input", 422},
        {jsonType, R"({"current":")" + current + "\"}", "invalid_input", 422},
        {jsonType, R"({"current":")" + current + R"(","password":123456789012})", "invalid_input",
         422},
        {jsonType, "[]", "invalid_input", 400},
        {"application/x-www-form-urlencoded", "current=%zz&password=x", "invalid_input", 400},
        {"text/plain", "current=x", "invalid_input", 415},
    };
    for (const Case& c : cases) {
        Response answer = call("POST", "/api/v1/auth/password", &here, c.body, c.contentType);
        EXPECT_EQ(errorCode(answer), c.code) << c.body;
        EXPECT_EQ(answer.status, c.status) << c.body;
    }
    // Without the session's token, or without a session.
    Login forged = here;
    forged.csrf = "forged";
    Response refused = changePassword(forged, current, newPassword);
    EXPECT_EQ(errorCode(refused), "csrf");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(changePassword(Login{}, current, newPassword).status, 401);
    EXPECT_EQ(errorCode(get("/api/v1/auth/password", &here)), "not_found");

    EXPECT_EQ(storedHash(id), before);
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, here.token));
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, elsewhere.token));
}

// Whatever the role, a user sets his own password: it signs him in from then on, his other
// sessions end and the one that set it goes on.
TEST_F(OwnAccountTest, ANewOwnPasswordEndsTheUsersOtherSessions) {
    install();
    struct Case {
        int role;
        std::string contentType;
        std::string password;
    };
    const std::vector<Case> cases = {
        {Role::administratorNumber, "application/json", newPassword},
        {Role::userNumber, "application/x-www-form-urlencoded", "twelve bytes"},
        {Role::readOnlyNumber, "application/json",
         "N\xC3\xA4"
         "chstes Passwort"},  // Nächstes
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string name = "person" + std::to_string(++run);
        if (c.role != Role::administratorNumber) addUser(name, c.role);
        const std::string username = c.role == Role::administratorNumber ? "admin" : name;
        Login here = signIn(username);
        Login elsewhere = signIn(username);
        Login bystander = sessionFor(addUser("bystander" + std::to_string(run), 2));
        std::string body;
        if (c.contentType == "application/json") {
            Json::Value input;
            input["current"] = testPassword;
            input["password"] = c.password;
            body = json(input);
        } else {
            body = "current=correct+horse+battery&password=" + c.password;
            for (char& character : body)
                if (character == ' ') character = '+';
        }
        Response answer = call("POST", "/api/v1/auth/password", &here, body, c.contentType);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.body, "{}");
        EXPECT_EQ(get("/api/v1/auth/me", &here).status, 200) << c.role;
        EXPECT_EQ(get("/api/v1/auth/me", &elsewhere).status, 401) << c.role;
        EXPECT_EQ(get("/api/v1/auth/me", &bystander).status, 200) << c.role;
        EXPECT_EQ(attemptSignIn(username, c.password).status, 200) << c.role;
        EXPECT_EQ(errorCode(attemptSignIn(username, testPassword)), "login_failed") << c.role;
        // The session that changed it changes it again with the new one as the current one.
        EXPECT_EQ(changePassword(here, c.password, testPassword).status, 200) << c.role;
    }
}

// A wrong current password counts against the name as a failed sign-in does; a right one
// does not.
TEST_F(OwnAccountTest, AWrongCurrentPasswordCountsAsAFailedSignIn) {
    install();
    const std::int64_t id = addUser("bob", Role::userNumber);
    Login login = sessionFor(id);
    EXPECT_EQ(errorCode(changePassword(login, "a guess at it", newPassword)), "current_password");
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "bob"), 1u);
    EXPECT_EQ(changePassword(login, testPassword, newPassword).status, 200);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "bob"), 1u);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "admin"), 0u);
}

TEST_F(OwnAccountTest, OtherRequestsGoOnWhileAPasswordChangeDerives) {
    install();
    Login here = sessionFor(adminId);
    Login other = sessionFor(addUser("other", 2));
    bool free = false;
    Response dashboard;
    ApplicationPeer::whileDeriving(*app, [&] {
        std::async(std::launch::async, [&] {
            free = ApplicationPeer::mutexFree(*app);
            if (free) dashboard = get("/api/v1/dashboard", &other);
        }).get();
    });
    EXPECT_EQ(changePassword(here, testPassword, newPassword).status, 200);
    EXPECT_TRUE(free);
    EXPECT_EQ(dashboard.status, 200) << dashboard.body;
}

// What happens to the user or the session while the new password is derived decides again.
TEST_F(OwnAccountTest, AChangeMeanwhileIsCheckedAgainUnderTheMutex) {
    install();
    struct Case {
        const char* what;
        std::function<void(std::int64_t id, const Login& login)> meanwhile;
        std::string code;         // "" when the new password is stored
        const char* storedAfter;  // the stored text then; null for a new hash
    };
    const std::vector<Case> cases = {
        {"renamed",
         [&](std::int64_t id, const Login&) {
             sql("UPDATE ztl_users SET displayname='Changed' WHERE id=?", {Json::Int64(id)});
         },
         "", nullptr},
        {"password set elsewhere",
         [&](std::int64_t id, const Login&) {
             sql("UPDATE ztl_users SET password='pbkdf2-sha256$00' WHERE id=?", {Json::Int64(id)});
         },
         "current_password", "pbkdf2-sha256$00"},
        {"signed out",
         [&](std::int64_t, const Login& login) {
             EXPECT_EQ(call("POST", "/api/v1/auth/logout", &login).status, 200);
         },
         "unauthorized", testPasswordHash},
        {"removed",
         [&](std::int64_t id, const Login&) {
             sql("DELETE FROM ztl_users WHERE id=?", {Json::Int64(id)});
         },
         "unauthorized", nullptr},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::int64_t id = addUser("changing" + std::to_string(++run), 2);
        Login login = sessionFor(id);
        ApplicationPeer::whileDeriving(*app, [&] { c.meanwhile(id, login); });
        Response answer = changePassword(login, testPassword, newPassword);
        ApplicationPeer::whileDeriving(*app, {});
        EXPECT_EQ(errorCode(answer), c.code) << c.what;
        EXPECT_EQ(answer.status, c.code.empty()             ? 200
                                 : c.code == "unauthorized" ? 401
                                                            : 422)
            << c.what;
        Json::Value rows = sql("SELECT password FROM ztl_users WHERE id=?", {Json::Int64(id)});
        if (rows.empty()) continue;
        if (c.storedAfter)
            EXPECT_EQ(rows[0]["password"].asString(), c.storedAfter) << c.what;
        else
            EXPECT_EQ(attemptSignIn("changing" + std::to_string(run), newPassword).status, 200)
                << c.what;
    }
}

TEST_F(OwnAccountTest, EveryRoleNamesHimself) {
    install();
    const std::int64_t id = addUser("rita", Role::readOnlyNumber);
    Login login = sessionFor(id);
    struct Case {
        std::string body;
        std::string code;     // "" when stored
        std::string display;  // what "me" says afterwards
    };
    const std::vector<Case> cases = {
        {R"({"displayname":"Rita R\u00f6mer"})", "", "Rita R\xC3\xB6mer"},
        {R"({"displayname":""})", "", ""},
        {R"({"displayname":")" + std::string(160, 'r') + "\"}", "", std::string(160, 'r')},
        {R"({"displayname":")" + std::string(161, 'r') + "\"}", "invalid_input",
         std::string(160, 'r')},
        {R"({"displayname":7})", "invalid_input", std::string(160, 'r')},
        {R"({"name":"Rita"})", "invalid_input", std::string(160, 'r')},
    };
    for (const Case& c : cases) {
        Response answer = call("POST", "/api/v1/auth/displayname", &login, c.body);
        EXPECT_EQ(errorCode(answer), c.code) << c.body;
        if (c.code.empty()) {
            EXPECT_EQ(parse(answer.body)["displayname"].asString(), c.display);
        }
        EXPECT_EQ(parse(get("/api/v1/auth/me", &login).body)["displayname"].asString(), c.display)
            << c.body;
    }
    Login forged = login;
    forged.csrf = "forged";
    EXPECT_EQ(
        errorCode(call("POST", "/api/v1/auth/displayname", &forged, R"({"displayname":"x"})")),
        "csrf");
    // Nobody else's name changed.
    EXPECT_EQ(sql("SELECT displayname FROM ztl_users WHERE username='admin'")[0]["displayname"],
              Json::Value(""));
}

TEST_F(OwnAccountTest, TheAccountPageIsEveryonesOwn) {
    install();
    Login reader = sessionFor(addUser("rita", Role::readOnlyNumber));
    Response page = get("/my-account", &reader);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("data-route=\"my-account\""), std::string::npos);
    EXPECT_EQ(get("/my-account").status, 303);
}

// Each user reads the pages in his own language and theme, whatever the ledger's are; the
// others keep the ledger's, and a choice that returns to the ledger's leaves no row.
TEST_F(OwnAccountTest, ALanguageAndThemeOfOnesOwn) {
    install();
    const std::int64_t rita = addUser("rita", Role::readOnlyNumber);
    Login her = sessionFor(rita);
    Login admin = sessionFor(adminId);
    auto page = [&](const Login& login) { return get("/my-account", &login).body; };
    auto sheet = [&](const Login* login) { return get("/assets/theme.css", login).body; };
    const std::string ledgerSheet = sheet(nullptr);
    ASSERT_NE(page(her).find("<html lang=\"en-US\""), std::string::npos);

    Response saved =
        call("POST", "/api/v1/auth/preferences", &her, R"({"lang":"de_DE","theme":"dark"})");
    ASSERT_EQ(saved.status, 200) << saved.body;
    Json::Value answer = parse(saved.body);
    EXPECT_EQ(answer["lang"], "de_DE");
    EXPECT_EQ(answer["theme"], "dark");
    EXPECT_EQ(answer["ledger_lang"], "en_US");
    EXPECT_EQ(answer["languages"].size(), 4u);
    EXPECT_NE(page(her).find("<html lang=\"de-DE\""), std::string::npos);
    EXPECT_NE(page(her).find("Mein Konto"), std::string::npos);
    EXPECT_NE(sheet(&her), ledgerSheet);
    // The administrator, and a browser without a session, keep the ledger's.
    EXPECT_NE(page(admin).find("<html lang=\"en-US\""), std::string::npos);
    EXPECT_EQ(sheet(&admin), ledgerSheet);
    EXPECT_EQ(parse(get("/api/v1/auth/preferences", &admin).body)["lang"], Json::Value());

    // A member left out stays; null returns to the ledger's.
    ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &her, R"({"theme":null})").status, 200);
    EXPECT_EQ(sheet(&her), ledgerSheet);
    EXPECT_NE(page(her).find("<html lang=\"de-DE\""), std::string::npos);

    const Json::Value before = sql("SELECT * FROM ztl_user_preferences");
    for (const char* wrong :
         {R"({"lang":"xx_XX"})", R"({"theme":"../default"})", R"({"lang":7})", R"([])"}) {
        Response refused = call("POST", "/api/v1/auth/preferences", &her, wrong);
        EXPECT_EQ(errorCode(refused), "invalid_input") << wrong;
    }
    EXPECT_EQ(sql("SELECT * FROM ztl_user_preferences"), before);
    const Login nobody;
    EXPECT_EQ(call("POST", "/api/v1/auth/preferences", &nobody, "{}").status, 401);

    ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &her, R"({"lang":""})").status, 200);
    EXPECT_TRUE(sql("SELECT * FROM ztl_user_preferences").empty());
    EXPECT_NE(page(her).find("<html lang=\"en-US\""), std::string::npos);

    // A removed user's choice goes with him.
    ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &her, R"({"lang":"fr_FR"})").status, 200);
    ASSERT_EQ(call("DELETE", "/api/v1/users/" + std::to_string(rita), &admin).status, 204);
    EXPECT_TRUE(sql("SELECT * FROM ztl_user_preferences").empty());
}

}  // namespace
}  // namespace ztl
