#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "app/input.h"
#include "app/session_store.h"
#include "app/test_support.h"
#include "core/file.h"
#include "core/json.h"
#include "core/text.h"
#include "storage/repository.h"

namespace ztl {
namespace {

using namespace std::chrono_literals;

// Pins the exact matching rules: blanks before the name are skipped but those after the value are
// kept, letter case matters, the first of two cookies wins, and empty parts do no harm. A missing
// cookie and an empty one both give an empty string.
TEST(CookieTokenTest, FindsTheSessionCookie) {
    struct Case {
        const char* header;
        const char* token;
    };
    const Case cases[] = {
        {"theme=x; ztl_session=abc", "abc"},
        {"ztl_session=abc", "abc"},
        {"theme=x", ""},
        {"", ""},
        {"ztl_session=", ""},
        {"a=1;\t ztl_session=tok ", "tok "},
        {"xztl_session=1", ""},
        {"ztl_session=first; ztl_session=second", "first"},
        {"ZTL_SESSION=abc", ""},
        {";;ztl_session=x;", "x"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(app::cookieToken(test.header), test.token) << test.header;
}

// Builds a request with only the fields inputFor reads, plus a method, so the decoding is tested
// without a running application.
Request body(const std::string& contentType, const std::string& text) {
    Request request;
    request.method = "POST";
    request.contentType = contentType;
    request.body = text;
    return request;
}

// Results are compared as compact JSON, which shows names and values together. In "%41%3d=%c3%A9"
// the pair is split at the literal equals sign first, so the decoded name is "A=" and the two
// value bytes form one UTF-8 letter.
TEST(InputForTest, DecodesFormsAndJson) {
    const char* form = "application/x-www-form-urlencoded";
    struct Case {
        const char* contentType;
        const char* body;
        const char* expected;  // compact JSON
    };
    const Case cases[] = {
        {form, "a=x+y%21", R"({"a":"x y!"})"},
        {form, "", "{}"},
        {form, "a=1&", R"({"a":"1"})"},
        {form, "a=&b=2", R"({"a":"","b":"2"})"},
        {form, "a=b=c", R"({"a":"b=c"})"},
        {form, "%41%3d=%c3%A9", R"({"A=":"é"})"},
        {"application/x-www-form-urlencoded; charset=UTF-8", "k=v", R"({"k":"v"})"},
        {"application/json", R"({"a":[1,2]})", R"({"a":[1,2]})"},
        {"application/json; charset=utf-8", "{}", "{}"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(json(app::inputFor(body(test.contentType, test.body))), test.expected)
            << test.body;
}

// Separates the two kinds of refusal: 415 when the content type is not one of the two accepted,
// even with an empty body, and 400 when the type is accepted but the body cannot be decoded. A
// JSON array is refused as well, since callers look fields up by name.
TEST(InputForTest, RefusesWhatItCannotDecode) {
    const char* form = "application/x-www-form-urlencoded";
    struct Case {
        const char* contentType;
        const char* body;
        int status;
    };
    const Case cases[] = {
        {form, "a=1&a=2", 400},
        {form, "a=%zz", 400},
        {form, "a=%4", 400},
        {form, "a=%", 400},
        {form, "a", 400},
        {form, "a=1&&b=2", 400},
        {form, "a=%00", 400},
        {form, "%00=1", 400},
        {form, "&", 400},
        {"application/json", "[1]", 400},
        {"application/json", "{", 400},
        {"text/plain", "a=1", 415},
        {"", "a=1", 415},
        {"Application/JSON", "{}", 415},
        {"multipart/form-data", "", 415},
    };
    for (const Case& test : cases) {
        // Caught by hand because EXPECT_THROW would check only the type, and the status is what
        // tells the cases apart. ADD_FAILURE is reached only if nothing was thrown, and the loop
        // then goes on to the next case.
        try {
            app::inputFor(body(test.contentType, test.body));
            ADD_FAILURE() << test.body;
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "invalid_input") << test.body;
            EXPECT_EQ(error.status, test.status) << test.body;
        }
    }
}

TEST(DecodeTest, RefusesLiteralNul) {
    // The explicit length of 3 keeps the bytes after the NUL; built from the literal alone, the
    // string would end at "a" and decode without error.
    EXPECT_THROW(app::decode(std::string("a\0b", 3)), Error);
    EXPECT_EQ(app::decode("%7e%7E+"), "~~ ");
}

// Adds a sign-in helper that goes through the real endpoint, for tests where the sign-in itself
// matters. Others take a ready session from sessionFor.
class SessionTest : public AppTest {
protected:
    // The defaults make a well-formed attempt with the right marker and no earlier session. A test
    // passes a cookie only to show what happens to the session the browser already has.
    Response loginAttempt(const std::string& username, const std::string& password,
                          const std::string& marker = "login", const std::string& cookie = "") {
        Json::Value input;
        input["username"] = username;
        input["password"] = password;
        Request request;
        request.method = "POST";
        request.path = "/api/v1/auth/login";
        request.contentType = "application/json";
        request.body = json(input);
        request.csrf = marker;
        request.cookie = cookie;
        return send(request);
    }
};

// Signs in and out once with each setting of secureCookie, comparing the whole cookie text, so an
// attribute lost or moved shows up.
TEST_F(SessionTest, CookieAttributes) {
    for (bool secure : {false, true}) {
        config.secureCookie = secure;
        start();
        // Only the first round installs. The second starts the application again with the changed
        // setting and signs in with the account the first round created.
        if (!secure) install();
        Response signedIn = loginAttempt("admin", testPassword);
        ASSERT_EQ(signedIn.status, 200) << signedIn.body;
        // "ztl_session=" is 12 characters long, so the token starts at offset 12. Taking 64
        // characters and rebuilding the full cookie from them also proves the token's length.
        std::string sessionToken = signedIn.cookie.substr(12, 64);
        EXPECT_EQ(signedIn.cookie, "ztl_session=" + sessionToken +
                                       "; Path=/; HttpOnly; SameSite=Strict" +
                                       (secure ? "; Secure" : ""));
        Login login{"ztl_session=" + sessionToken, parse(signedIn.body)["csrf"].asString(),
                    sessionToken};
        Response out = call("POST", "/api/v1/auth/logout", &login);
        ASSERT_EQ(out.status, 200);
        EXPECT_EQ(out.body, "{}");
        EXPECT_EQ(out.cookie, std::string("ztl_session=; Path=/; HttpOnly; SameSite=Strict") +
                                  (secure ? "; Secure" : "") + "; Max-Age=0");
        EXPECT_FALSE(ApplicationPeer::hasSession(*app, sessionToken));
        // The old cookie is sent once more, to show that sign-out ends the session on the server
        // and not just in the browser.
        EXPECT_EQ(get("/api/v1/auth/me", &login).status, 401);
    }
}

// Covers the browser's way in, where success is a redirect to "/" instead of the JSON answer the
// API path gives. The plus signs in the body must decode to the spaces of the admin's password.
TEST_F(SessionTest, SignInPageAndFormSignIn) {
    install();
    Response page = get("/login");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("id=\"login-form\""), std::string::npos);

    Request form;
    form.method = "POST";
    form.path = "/login";
    form.contentType = "application/x-www-form-urlencoded";
    form.body = "username=admin&password=correct+horse+battery";
    form.csrf = "login";
    Response answer = send(form);
    EXPECT_EQ(answer.status, 303);
    EXPECT_EQ(answer.location, "/");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(answer.cookie.rfind("ztl_session=", 0), 0u);
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 1u);
}

TEST_F(SessionTest, SignInRefusals) {
    install();
    struct Case {
        const char* method;
        const char* path;
        const char* marker;
        const char* body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"GET", "/api/v1/auth/login", "login", "", 405, "method"},
        {"PUT", "/api/v1/auth/login", "login", "{}", 405, "method"},
        {"POST", "/api/v1/auth/login", "", R"({"username":"admin","password":"x"})", 403, "csrf"},
        {"POST", "/api/v1/auth/login", "LOGIN", R"({"username":"admin","password":"x"})", 403,
         "csrf"},
        {"POST", "/api/v1/auth/login", "login", R"({"password":"x"})", 422, "invalid_input"},
        {"POST", "/api/v1/auth/login", "login", R"({"username":" ","password":"x"})", 422,
         "invalid_input"},
        {"POST", "/api/v1/auth/login", "login", R"({"username":"admin","password":5})", 422,
         "invalid_input"},
        {"POST", "/api/v1/auth/login", "login", "[]", 400, "invalid_input"},
    };
    for (const Case& test : cases) {
        Request request;
        request.method = test.method;
        request.path = test.path;
        request.csrf = test.marker;
        request.contentType = "application/json";
        request.body = test.body;
        Response answer = send(request);
        EXPECT_EQ(answer.status, test.status) << test.body;
        EXPECT_EQ(errorCode(answer), test.code) << test.body;
        EXPECT_TRUE(answer.cookie.empty());
    }
    std::string longName(121, 'a');
    EXPECT_EQ(loginAttempt(longName, "x").status, 422);
    EXPECT_EQ(loginAttempt("admin", std::string(1025, 'p')).status, 422);
    // None of these was a failed password check.
    EXPECT_EQ(ApplicationPeer::failureWindows(*app), 0u);
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 0u);
}

TEST_F(SessionTest, UnknownUserAndWrongPasswordLookAlike) {
    install();
    Response unknown = loginAttempt("nobody", testPassword);
    Response wrong = loginAttempt("admin", "wrong password");
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(errorCode(unknown), "login_failed");
    EXPECT_EQ(unknown.body, wrong.body);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "nobody"), 1u);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "admin"), 1u);
}

TEST_F(SessionTest, FailuresLockOnlyTheNameUnderAttack) {
    install();
    addUser("reader", 3);
    for (int attempt = 0; attempt < 12; ++attempt)
        ASSERT_EQ(errorCode(loginAttempt("admin", "wrong password")), "login_failed") << attempt;
    // The name under attack is refused even with the right password, and the answer says
    // how long to wait; a refusal is not a failure.
    Response limited = loginAttempt("admin", testPassword);
    EXPECT_EQ(limited.status, 429);
    Json::Value error = parse(limited.body)["error"];
    EXPECT_EQ(error["code"].asString(), "rate_limit");
    EXPECT_EQ(error["message"].asString(),
              "Too many failed sign-ins. Wait a few minutes and try again.");
    EXPECT_GE(error["retry_after"].asInt64(), 1);
    EXPECT_LE(error["retry_after"].asInt64(), 300);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "admin"), 12u);
    // Every other name still signs in.
    EXPECT_EQ(loginAttempt("reader", testPassword).status, 200);
    EXPECT_EQ(errorCode(loginAttempt("admin", testPassword)), "rate_limit");

    ApplicationPeer::age(*app, 300s);
    EXPECT_EQ(loginAttempt("admin", testPassword).status, 200);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "admin"), 0u);
}

TEST_F(SessionTest, AClientGuessingManyNamesIsLockedOutAlone) {
    install();
    addUser("reader", 3);
    auto attempt = [&](const std::string& username, const std::string& password,
                       const std::string& client) {
        Request request;
        request.method = "POST";
        request.path = "/api/v1/auth/login";
        request.contentType = "application/json";
        request.csrf = "login";
        request.body = R"({"username":")" + username + R"(","password":")" + password + "\"}";
        request.client = client;
        request.loopback = client.empty();
        return send(request);
    };
    for (int guess = 0; guess < 12; ++guess)
        ASSERT_EQ(errorCode(attempt("name" + std::to_string(guess), "guess", "192.0.2.7")),
                  "login_failed")
            << guess;
    EXPECT_EQ(ApplicationPeer::clientFailures(*app, "192.0.2.7"), 12u);
    Response limited = attempt("reader", testPassword, "192.0.2.7");
    EXPECT_EQ(errorCode(limited), "rate_limit");
    EXPECT_GE(parse(limited.body)["error"]["retry_after"].asInt64(), 1);
    // No name has used up its window, so other clients and this machine still sign in.
    EXPECT_EQ(attempt("reader", testPassword, "192.0.2.8").status, 200);
    EXPECT_EQ(attempt("admin", testPassword, "").status, 200);
    // This machine's clients all share the loopback address: it is never counted.
    EXPECT_EQ(attempt("nobody", "guess", "").status, 401);
    EXPECT_EQ(ApplicationPeer::clientFailures(*app, "127.0.0.1"), 0u);
    EXPECT_EQ(ApplicationPeer::clientFailures(*app, ""), 0u);
}

TEST_F(SessionTest, SuccessDoesNotResetTheFailureCount) {
    install();
    EXPECT_EQ(loginAttempt("admin", "wrong password").status, 401);
    EXPECT_EQ(loginAttempt("admin", testPassword).status, 200);
    EXPECT_EQ(ApplicationPeer::loginFailures(*app, "admin"), 1u);
}

// Stores a plain SHA-256 digest, whose 32 bytes make 64 hex characters, the length signIn takes as
// the sign of the legacy form. One successful sign-in must replace it.
TEST_F(SessionTest, LegacyPasswordIsUpgradedAtSignIn) {
    install();
    unsigned char digest[32];
    unsigned int length = 0;
    std::string password = testPassword;
    EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr);
    std::string legacy = hex(digest, length);
    std::int64_t id = addUser("old", 2);
    sql("UPDATE ztl_users SET password=? WHERE id=?", {legacy, Json::Int64(id)});

    EXPECT_EQ(loginAttempt("old", testPassword).status, 200);
    std::string stored =
        sql("SELECT password FROM ztl_users WHERE id=?", {Json::Int64(id)})[0]["password"]
            .asString();
    EXPECT_EQ(stored.size(), 143u);
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u);
    // The second sign-in proves that the new form verifies with the same password. At 143
    // characters it no longer matches the legacy length, so it is not rewritten again.
    EXPECT_EQ(loginAttempt("old", testPassword).status, 200);
}

// The session is opened while the role is still 2, then the role is changed to 4. That tests both
// places that check the range: signIn hides the reason behind login_failed, while gate answers
// 403.
TEST_F(SessionTest, RoleOutsideTheKnownOnesCannotSignInOrPass) {
    install();
    sql("INSERT INTO ztl_user_roles(id,name) VALUES(4,'Guest')");
    std::int64_t guest = addUser("guest", 2);
    Login login = sessionFor(guest);
    sql("UPDATE ztl_users SET id_role=4 WHERE id=?", {Json::Int64(guest)});
    EXPECT_EQ(errorCode(loginAttempt("guest", testPassword)), "login_failed");
    Response answer = get("/api/v1/auth/me", &login);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(errorCode(answer), "forbidden");
    // A forbidden role leaves the session in place, unlike a deleted user, so access returns if
    // the role is put right before the session expires.
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, login.token));
}

// The session outlives its user only until the next request, when gate finds no row, erases the
// session and answers 401.
TEST_F(SessionTest, SessionEndsWhenTheUserIsGone) {
    install();
    std::int64_t user = addUser("leaving", 2);
    Login login = sessionFor(user);
    sql("DELETE FROM ztl_users WHERE id=?", {Json::Int64(user)});
    EXPECT_EQ(errorCode(get("/api/v1/auth/me", &login)), "unauthorized");
    EXPECT_FALSE(ApplicationPeer::hasSession(*app, login.token));
}

// The two steps of 1799 seconds add up to 3598, far beyond one lifetime, so the second request
// passes only because the first restarted the clock. At 1800 idle seconds the session is gone.
TEST_F(SessionTest, IdleSessionExpires) {
    install();
    Login login = sessionFor(adminId);
    ApplicationPeer::age(*app, 1799s);
    EXPECT_EQ(get("/api/v1/auth/me", &login).status, 200);  // and restarts the lifetime
    ApplicationPeer::age(*app, 1799s);
    EXPECT_EQ(get("/", &login).status, 200);
    ApplicationPeer::age(*app, 1800s);
    // The same missing session gives a page request a redirect and an API request a 401.
    Response page = get("/", &login);
    EXPECT_EQ(page.status, 303);
    EXPECT_EQ(page.location, "/login");
    EXPECT_EQ(errorCode(get("/api/v1/auth/me", &login)), "unauthorized");
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 0u);
}

// The session ages 1000 and then 800 seconds, 1800 in all. Had either refused request restarted
// the lifetime, 1000 seconds would be left and the last call would succeed.
TEST_F(SessionTest, CsrfRefusalDoesNotExtendTheSession) {
    install();
    Login login = sessionFor(adminId);
    ApplicationPeer::age(*app, 1000s);
    // The copy keeps the valid cookie and changes only the token, so the refusals can come from
    // nothing but the token check.
    Login forged = login;
    forged.csrf = "";
    Response refused = call("PATCH", "/api/v1/settings", &forged, R"({"theme":"dark"})");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorCode(refused), "csrf");
    forged.csrf = login.csrf + "0";
    EXPECT_EQ(errorCode(call("POST", "/api/v1/auth/logout", &forged)), "csrf");
    // The refused change must not have reached the database.
    EXPECT_EQ(sql("SELECT theme FROM ztl_settings")[0]["theme"].asString(), "default");
    ApplicationPeer::age(*app, 800s);
    EXPECT_EQ(get("/api/v1/auth/me", &login).status, 401);
}

// The counterpart of the test above: 2000 seconds pass in total, more than one lifetime, so the
// last call works only if the accepted change restarted it.
TEST_F(SessionTest, AcceptedChangeExtendsTheSession) {
    install();
    Login login = sessionFor(adminId);
    ApplicationPeer::age(*app, 1000s);
    EXPECT_EQ(call("PATCH", "/api/v1/settings", &login, R"({"theme":"dark"})").status, 200);
    ApplicationPeer::age(*app, 1000s);
    EXPECT_EQ(get("/api/v1/auth/me", &login).status, 200);
}

// The admin holds two sessions, and the sign-in carries the cookie of one, placed after another
// cookie. Only that one is replaced, so two remain: the untouched one and the new one.
TEST_F(SessionTest, SigningInAgainReplacesTheBrowsersSession) {
    install();
    Login first = sessionFor(adminId);
    Login other = sessionFor(adminId);
    Response again = loginAttempt("admin", testPassword, "login", "lang=x; " + first.cookie);
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(ApplicationPeer::hasSession(*app, first.token));
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, other.token));
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 2u);
}

TEST_F(SessionTest, MeDescribesTheSignedInUser) {
    install();
    Login login = sessionFor(adminId);
    Json::Value me = parse(get("/api/v1/auth/me", &login).body);
    EXPECT_EQ(me["id"].asInt64(), adminId);
    EXPECT_EQ(me["username"].asString(), "admin");
    EXPECT_EQ(me["id_role"].asInt(), 1);
    EXPECT_EQ(me["csrf"].asString(), login.csrf);
    EXPECT_TRUE(me.isMember("displayname"));
    EXPECT_TRUE(me.isMember("default_currency"));
    // With no default currency set, the field is still present and null, so a client can tell
    // "none chosen" from a missing field.
    EXPECT_TRUE(me["default_currency"].isNull());
    EXPECT_FALSE(me.isMember("password"));

    sql("UPDATE ztl_settings SET default_currency=(SELECT id FROM ztl_currencies WHERE iso='EUR')");
    me = parse(get("/api/v1/auth/me", &login).body);
    EXPECT_EQ(me["default_currency"],
              sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"]);
}

// Sign-out changes state, so a plain link must not trigger it. The DELETE carries a valid token,
// which shows that it is the method that is refused; the session survives both calls.
TEST_F(SessionTest, SignOutOnlyByPost) {
    install();
    Login login = sessionFor(adminId);
    EXPECT_EQ(errorCode(get("/api/v1/auth/logout", &login)), "not_found");
    EXPECT_EQ(errorCode(call("DELETE", "/api/v1/auth/logout", &login)), "not_found");
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, login.token));
}

TEST_F(SessionTest, OtherRequestsGoOnWhileASignInDerives) {
    install();
    Login admin = sessionFor(adminId);
    bool free = false;
    Response dashboard;
    ApplicationPeer::whileDeriving(*app, [&] {
        // Another thread, as the server would use for the next request; joined before the
        // derivation goes on, so it fails at once instead of waiting when the mutex is held.
        std::async(std::launch::async, [&] {
            free = ApplicationPeer::mutexFree(*app);
            if (free) dashboard = get("/api/v1/dashboard", &admin);
        }).get();
    });
    EXPECT_EQ(loginAttempt("admin", testPassword).status, 200);
    EXPECT_TRUE(free);
    EXPECT_EQ(dashboard.status, 200) << dashboard.body;
}

TEST_F(SessionTest, AUserChangedDuringTheDerivationIsRefused) {
    install();
    struct Case {
        const char* change;  // run while the sign-in derives; "?" is the user's id
        const char* code;    // "" for a session
    };
    const Case cases[] = {
        {"UPDATE ztl_users SET displayname='Changed' WHERE id=?", ""},
        {"UPDATE ztl_users SET password='pbkdf2-sha256$00' WHERE id=?", "login_failed"},
        {"UPDATE ztl_users SET username='renamed' || id WHERE id=?", "login_failed"},
        {"DELETE FROM ztl_users WHERE id=?", "login_failed"},
        {"UPDATE ztl_users SET id_role=4 WHERE id=?", "login_failed"},
    };
    sql("INSERT INTO ztl_user_roles(id,name) VALUES(4,'Guest')");
    int run = 0;
    for (const Case& test : cases) {
        std::string name = "changing" + std::to_string(++run);
        std::int64_t id = addUser(name, 2);
        ApplicationPeer::whileDeriving(*app, [&] { sql(test.change, {Json::Int64(id)}); });
        Response answer = loginAttempt(name, testPassword);
        ApplicationPeer::whileDeriving(*app, {});
        EXPECT_EQ(errorCode(answer), test.code) << test.change;
        EXPECT_EQ(answer.status, *test.code ? 401 : 200) << test.change;
        EXPECT_EQ(answer.cookie.empty(), *test.code != 0) << test.change;
    }
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), 1u);
}

TEST_F(SessionTest, NewPasswordRoleOrRemovalEndsTheUsersSessions) {
    install();
    struct Case {
        const char* method;
        std::string body;
        bool ends;
    };
    const Case cases[] = {
        {"PATCH", R"({"password":"a new password"})", true},
        {"PATCH", R"({"id_role":3})", true},
        {"PATCH", R"({"id_role":2,"displayname":"Same role"})", false},
        {"PATCH", R"({"displayname":"Renamed","username":"renamed"})", false},
        {"PATCH", R"({"password":"short"})", false},  // refused, so nothing changed
        {"DELETE", "", true},
    };
    Login admin = sessionFor(adminId);
    int run = 0;
    for (const Case& test : cases) {
        std::int64_t id = addUser("user" + std::to_string(++run), 2);
        Login first = sessionFor(id);
        Login second = sessionFor(id);
        Login bystander = sessionFor(addUser("bystander" + std::to_string(run), 2));
        call(test.method, "/api/v1/users/" + std::to_string(id), &admin, test.body);
        EXPECT_NE(ApplicationPeer::hasSession(*app, first.token), test.ends) << test.body;
        EXPECT_NE(ApplicationPeer::hasSession(*app, second.token), test.ends) << test.body;
        EXPECT_TRUE(ApplicationPeer::hasSession(*app, bystander.token)) << test.body;
        EXPECT_TRUE(ApplicationPeer::hasSession(*app, admin.token)) << test.body;
    }
}

// The same changes made to the file by another program between two requests: the next
// request ends the sessions as the server's own change does.
TEST_F(SessionTest, ChangesMadeElsewhereEndTheUsersSessionsAsTheServersOwnDo) {
    install();
    std::unique_ptr<Repository> elsewhere = openDatabase(config.database);
    struct Case {
        const char* sql;
        bool ends;
    };
    const Case cases[] = {
        {"UPDATE ztl_users SET password='pbkdf2-sha256$00' WHERE id=?", true},
        {"UPDATE ztl_users SET id_role=3 WHERE id=?", true},
        {"UPDATE ztl_users SET id_role=1,is_admin=1 WHERE id=?", true},
        {"UPDATE ztl_users SET id_role=2 WHERE id=?", false},  // the same role written again
        {"UPDATE ztl_users SET displayname='Renamed',username='renamed'||id WHERE id=?", false},
        {"DELETE FROM ztl_users WHERE id=?", true},
    };
    Login admin = sessionFor(adminId);
    int run = 0;
    for (const Case& test : cases) {
        std::int64_t id = addUser("user" + std::to_string(++run), 2);
        Login first = sessionFor(id);
        Login second = sessionFor(id);
        Login bystander = sessionFor(addUser("bystander" + std::to_string(run), 2));
        // Read once, so that the gate holds the user's row.
        ASSERT_EQ(get("/api/v1/auth/me", &first).status, 200) << test.sql;
        elsewhere->execute(test.sql, {Json::Int64(id)});
        EXPECT_EQ(get("/api/v1/auth/me", &first).status, test.ends ? 401 : 200) << test.sql;
        EXPECT_NE(ApplicationPeer::hasSession(*app, second.token), test.ends) << test.sql;
        EXPECT_EQ(get("/api/v1/auth/me", &bystander).status, 200) << test.sql;
        EXPECT_EQ(get("/api/v1/auth/me", &admin).status, 200) << test.sql;
    }
}

// What the server keeps between requests follows a change of the file by another program
// at the next request: the user's row, his own language, the ledger's settings.
TEST_F(SessionTest, WhatIsKeptFollowsChangesMadeElsewhere) {
    install();
    const Json::Value euro = sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"];
    std::unique_ptr<Repository> elsewhere = openDatabase(config.database);
    const std::int64_t id = addUser("member", 2);
    Login member = sessionFor(id);
    auto me = [&] { return parse(get("/api/v1/auth/me", &member).body); };
    auto notFound = [&] {
        return parse(get("/api/v1/nothing-here", &member).body)["error"]["message"].asString();
    };
    EXPECT_EQ(me()["displayname"].asString(), "member");
    EXPECT_TRUE(me()["default_currency"].isNull());
    EXPECT_EQ(notFound(), "The page or record was not found.");
    const std::string light = readFile(root / "themes/default/style.css");
    const std::string dark = readFile(root / "themes/dark/style.css");
    EXPECT_TRUE(get("/assets/theme.css", &member).body == light) << "the light theme";

    elsewhere->execute("UPDATE ztl_users SET displayname='Mia' WHERE id=?", {Json::Int64(id)});
    EXPECT_EQ(me()["displayname"].asString(), "Mia");
    elsewhere->execute("INSERT INTO ztl_user_preferences(id_user,lang) VALUES(?,'de_DE')",
                       {Json::Int64(id)});
    EXPECT_EQ(notFound(), "Die Seite oder der Datensatz wurde nicht gefunden.");
    elsewhere->execute(
        "UPDATE ztl_settings SET theme='dark',default_currency=(SELECT id FROM ztl_currencies "
        "WHERE iso='EUR')",
        {});
    EXPECT_EQ(me()["default_currency"], euro);
    EXPECT_TRUE(get("/assets/theme.css", &member).body == light + "\n" + dark) << "the dark theme";
}

// The gate keeps what it read of a user between requests; every change made through a
// request, by the administrator or by the user, shows in the user's next request.
TEST_F(SessionTest, WhatTheGateKeepsOfAUserFollowsEveryChange) {
    install();
    Login admin = sessionFor(adminId);
    const std::int64_t id = addUser("member", 2);
    Login member = sessionFor(id);
    auto me = [&] { return parse(get("/api/v1/auth/me", &member).body); };
    EXPECT_EQ(me()["username"].asString(), "member");

    call("PATCH", "/api/v1/users/" + std::to_string(id), &admin,
         R"({"displayname":"Mia","username":"mia"})");
    EXPECT_EQ(me()["displayname"].asString(), "Mia");
    EXPECT_EQ(me()["username"].asString(), "mia");
    call("POST", "/api/v1/auth/displayname", &member, R"({"displayname":"Mia M."})");
    EXPECT_EQ(me()["displayname"].asString(), "Mia M.");
    // Her own language: the texts of her next answers follow it.
    EXPECT_EQ(parse(get("/api/v1/nothing-here", &member).body)["error"]["message"].asString(),
              "The page or record was not found.");
    call("POST", "/api/v1/auth/preferences", &member, R"({"lang":"de_DE"})");
    EXPECT_EQ(parse(get("/api/v1/nothing-here", &member).body)["error"]["message"].asString(),
              "Die Seite oder der Datensatz wurde nicht gefunden.");
    call("DELETE", "/api/v1/users/" + std::to_string(id), &admin, "");
    EXPECT_EQ(errorCode(get("/api/v1/auth/me", &member)), "unauthorized");
}

TEST_F(SessionTest, ANewOwnPasswordKeepsOnlyTheSessionThatSetIt) {
    install();
    Login here = sessionFor(adminId);
    Login elsewhere = sessionFor(adminId);
    Response answer = call("PATCH", "/api/v1/users/" + std::to_string(adminId), &here,
                           R"({"password":"a new password"})");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, here.token));
    EXPECT_FALSE(ApplicationPeer::hasSession(*app, elsewhere.token));
    EXPECT_EQ(get("/api/v1/auth/me", &here).status, 200);
    EXPECT_EQ(get("/api/v1/auth/me", &elsewhere).status, 401);
}

TEST_F(SessionTest, AUsersOldestSessionEndsBeyondTheBound) {
    install();
    std::vector<Login> sessions;
    for (std::size_t opened = 0; opened < app::sessionsPerUser; ++opened)
        sessions.push_back(sessionFor(adminId));
    Login other = sessionFor(addUser("other", 2));
    ASSERT_EQ(loginAttempt("admin", testPassword).status, 200);
    EXPECT_FALSE(ApplicationPeer::hasSession(*app, sessions.front().token));
    for (std::size_t kept = 1; kept < sessions.size(); ++kept)
        EXPECT_TRUE(ApplicationPeer::hasSession(*app, sessions[kept].token)) << kept;
    EXPECT_TRUE(ApplicationPeer::hasSession(*app, other.token));
    EXPECT_EQ(ApplicationPeer::sessionCount(*app), app::sessionsPerUser + 1);
}

}  // namespace
}  // namespace ztl
