// Access tokens at the gate: which tokens are taken, what a taken one reaches (never beyond
// its user's role and shares, and never a write when it reads only), and what ends one (a
// revocation, its expiry, a new password, the user's removal, a restore). Every refusal is
// checked for the code and for nothing written and no cookie set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "core/json.h"
#include "core/role.h"

namespace ztl {
namespace {

class AccessTokensTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        install();
        bob = addUser("bob", Role::userNumber);
        partner = addUser("pat", Role::userNumber);
        viewer = addUser("vera", Role::userNumber);
        stranger = addUser("stan", Role::userNumber);
        eur = sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"].asInt64();
        giro = application().database().execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) "
            "VALUES(?,?,'Joint giro',1000)",
            {Json::Int64(bob), Json::Int64(eur)});
        category = application().database().execute(
            "INSERT INTO ztl_expenses_categories(name) VALUES('Rent')", {});
        sql("INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
            "VALUES(?,?,?,'Miete',800,1704067200)",
            {Json::Int64(giro), Json::Int64(eur), Json::Int64(category)});
        Login owner = sessionFor(bob);
        Response shared =
            call("PUT", "/api/v1/accounts/current/" + std::to_string(giro) + "/shares", &owner,
                 R"({"shares":[{"id_user":)" + std::to_string(partner) +
                     R"(,"may_write":true},{"id_user":)" + std::to_string(viewer) +
                     R"(,"may_write":false}]})");
        ASSERT_EQ(shared.status, 200) << shared.body;
    }

    // Makes a token for `userId` through "My account" and returns it whole.
    std::string makeToken(std::int64_t userId, bool mayWrite, int days = 30) {
        Login login = sessionFor(userId);
        Response made =
            call("POST", "/api/v1/auth/tokens", &login,
                 R"({"name":"script","may_write":)" + std::string(mayWrite ? "true" : "false") +
                     R"(,"days":)" + std::to_string(days) + "}");
        EXPECT_EQ(made.status, 201) << made.body;
        return parse(made.body)["token"].asString();
    }

    Response withToken(const std::string& method, const std::string& path,
                       const std::string& authorization, const std::string& body = "",
                       const std::string& client = "") {
        Request request;
        request.method = method;
        request.path = path;
        request.authorization = authorization;
        request.body = body;
        if (!body.empty()) request.contentType = "application/json";
        request.client = client;
        request.loopback = client.empty();
        return send(request);
    }

    std::string booking(const std::string& name) const {
        return R"({"id_account":)" + std::to_string(giro) + R"(,"id_currency":)" +
               std::to_string(eur) + R"(,"id_category":)" + std::to_string(category) +
               R"(,"name":")" + name + R"(","amount":3.5,"date":1704153600})";
    }

    std::int64_t expenses() {
        return sql("SELECT count(*) AS n FROM ztl_expenses")[0]["n"].asInt64();
    }

    std::int64_t bob = 0, partner = 0, viewer = 0, stranger = 0;
    std::int64_t eur = 0, giro = 0, category = 0;
};

// A token is the whole text as made, behind "Bearer "; anything else, and a token that has
// ended, is "unauthorized" without a cookie.
TEST_F(AccessTokensTest, OnlyALiveWellFormedTokenIsTaken) {
    const std::string token = makeToken(bob, false);
    ASSERT_EQ(token.size(), 81u);  // "ztl_", 12 hex, "_", 64 hex
    ASSERT_EQ(token.substr(0, 4), "ztl_");
    std::string wrongSecret = token;
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    std::string otherPrefix = token;
    otherPrefix[4] = otherPrefix[4] == '0' ? '1' : '0';
    std::string upper = token;
    upper[20] = 'A';
    const std::string expired = makeToken(bob, false);
    sql("UPDATE ztl_access_tokens SET expires=1 WHERE id=(SELECT max(id) FROM "
        "ztl_access_tokens)");
    const std::string revoked = makeToken(bob, false);
    Login owner = sessionFor(bob);
    const Json::Value listed = parse(get("/api/v1/auth/tokens", &owner).body)["tokens"];
    ASSERT_EQ(listed.size(), 3u);
    ASSERT_EQ(call("DELETE", "/api/v1/auth/tokens/" + listed[0]["id"].asString(), &owner).status,
              200);

    struct Case {
        std::string header;
        int status;
    };
    const std::vector<Case> cases = {
        {"Bearer " + token, 200},
        {"bearer " + token, 200},
        {"Bearer " + wrongSecret, 401},
        {"Bearer " + otherPrefix, 401},
        {"Bearer " + upper, 401},
        {"Bearer " + token.substr(0, 80), 401},
        {"Bearer " + token + "0", 401},
        {"Bearer  " + token.substr(1), 401},
        {"Basic " + token, 401},
        {token, 401},
        {"Bearer " + token.substr(4), 401},
        {"Bearer " + expired, 401},
        {"Bearer " + revoked, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Response answer = withToken("GET", "/api/v1/expenses", c.header);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(errorCode(answer), c.status == 401 ? "unauthorized" : "");
        EXPECT_EQ(answer.body.find("Miete") != std::string::npos, c.status == 200);
        EXPECT_EQ(answer.cookie, "");
    }
}

// A read-only token reads and is refused every other method; a read-write one books without
// a request-protection token.
TEST_F(AccessTokensTest, ReadOnlyTokensAreRefusedEveryWrite) {
    const std::string reads = "Bearer " + makeToken(bob, false);
    const std::string writes = "Bearer " + makeToken(bob, true);
    const std::int64_t before = expenses();
    const std::string expense =
        "/api/v1/expenses/" + sql("SELECT id FROM ztl_expenses")[0]["id"].asString();
    struct Case {
        std::string method, path, body;
    };
    const std::vector<Case> refused = {
        {"POST", "/api/v1/expenses", booking("Bread")},
        {"PATCH", expense, R"({"name":"Rent"})"},
        {"DELETE", expense, ""},
        {"POST", "/api/v1/export/preview", R"({"dataset":"expenses","format":"csv"})"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.method + " " + c.path);
        Response answer = withToken(c.method, c.path, reads, c.body);
        EXPECT_EQ(answer.status, 403);
        EXPECT_EQ(errorCode(answer), "forbidden");
    }
    EXPECT_EQ(expenses(), before);
    EXPECT_EQ(sql("SELECT name FROM ztl_expenses")[0]["name"], "Miete");
    EXPECT_EQ(withToken("GET", expense, reads).status, 200);

    Response booked = withToken("POST", "/api/v1/expenses", writes, booking("Bread"));
    EXPECT_EQ(booked.status, 201) << booked.body;
    EXPECT_EQ(expenses(), before + 1);
    EXPECT_EQ(booked.cookie, "");
}

// A token reaches what its user reaches: a share to write lets it book, a share to read only
// lets it read, and without a share the account is not there.
TEST_F(AccessTokensTest, ATokenNeverReachesBeyondItsUsersShares) {
    struct Case {
        std::int64_t user;
        bool sees;
        int booking;
    };
    const std::vector<Case> cases = {
        {bob, true, 201},
        {partner, true, 201},
        {viewer, true, 403},
        {stranger, false, 422},  // an account he does not see is no reference he may use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string token = "Bearer " + makeToken(c.user, true);
        Response list = withToken("GET", "/api/v1/expenses", token);
        EXPECT_EQ(list.status, 200);
        EXPECT_EQ(list.body.find("Miete") != std::string::npos, c.sees) << list.body;
        const std::int64_t before = expenses();
        Response booked = withToken("POST", "/api/v1/expenses", token, booking("Bread"));
        EXPECT_EQ(booked.status, c.booking) << booked.body;
        EXPECT_EQ(expenses(), before + (c.booking == 201 ? 1 : 0));
    }
}

// A token limited to chosen accounts reaches those alone, by every read path and for booking,
// and among them never more than its user: a share to read stays one to read.
TEST_F(AccessTokensTest, ATokenLimitedToAccountsReachesThoseAlone) {
    const std::int64_t cash = application().database().execute(
        "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(?,?,'Cash',50)",
        {Json::Int64(bob), Json::Int64(eur)});
    sql("INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) "
        "VALUES(?,?,?,'Kiosk',2,1704067200)",
        {Json::Int64(cash), Json::Int64(eur), Json::Int64(category)});
    const auto limited = [&](std::int64_t user, std::int64_t account, bool mayWrite) {
        Login login = sessionFor(user);
        Response made =
            call("POST", "/api/v1/auth/tokens", &login,
                 R"({"name":"one account","days":30,"may_write":)" +
                     std::string(mayWrite ? "true" : "false") +
                     R"(,"accounts":[{"kind":"current","id":)" + std::to_string(account) + "}]}");
        EXPECT_EQ(made.status, 201) << made.body;
        EXPECT_EQ(parse(made.body)["accounts"][0]["id"].asInt64(), account);
        return "Bearer " + parse(made.body)["token"].asString();
    };
    const std::string bobsCash = limited(bob, cash, true);
    const std::string adminsCash = limited(adminId, cash, true);
    for (const std::string& token : {bobsCash, adminsCash}) {
        SCOPED_TRACE(token);
        const auto body = [&](const std::string& method, const std::string& path,
                              const std::string& input = "") {
            Response answer = withToken(method, path, token, input);
            EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
            return answer.body;
        };
        for (const std::string& seen :
             {body("GET", "/api/v1/expenses"), body("GET", "/api/v1/accounts/current"),
              body("GET", "/api/v1/lookups/accounts/current"), body("GET", "/api/v1/dashboard"),
              body("POST", "/api/v1/export/preview", R"({"dataset":"expenses","format":"csv"})")}) {
            EXPECT_EQ(seen.find("Miete"), std::string::npos) << seen;
            EXPECT_EQ(seen.find("Joint giro"), std::string::npos) << seen;
        }
        EXPECT_NE(body("GET", "/api/v1/expenses").find("Kiosk"), std::string::npos);
        EXPECT_EQ(
            errorCode(withToken("GET", "/api/v1/accounts/current/" + std::to_string(giro), token)),
            "not_found");
        const std::int64_t before = expenses();
        EXPECT_EQ(errorCode(withToken("POST", "/api/v1/expenses", token, booking("Bread"))),
                  "invalid_reference");
        EXPECT_EQ(expenses(), before);
        std::string onCash = booking("Bread");
        onCash.replace(onCash.find(std::to_string(giro)), std::to_string(giro).size(),
                       std::to_string(cash));
        EXPECT_EQ(withToken("POST", "/api/v1/expenses", token, onCash).status, 201);
    }
    // Within the limit, the share decides.
    const std::int64_t before = expenses();
    EXPECT_EQ(withToken("POST", "/api/v1/expenses", limited(partner, giro, true), booking("Bread"))
                  .status,
              201);
    EXPECT_EQ(errorCode(withToken("POST", "/api/v1/expenses", limited(viewer, giro, true),
                                  booking("Bread"))),
              "forbidden");
    EXPECT_EQ(expenses(), before + 1);

    // A limit names only accounts the user sees.
    Login stranger = sessionFor(this->stranger);
    const std::string start = R"({"name":"x","may_write":false,"days":30,"accounts":)";
    struct Case {
        std::string accounts;
        std::string code;
    };
    const std::vector<Case> refused = {
        {R"([{"kind":"current","id":)" + std::to_string(giro) + "}]", "invalid_reference"},
        {R"([{"kind":"savings","id":)" + std::to_string(giro) + "}]", "invalid_reference"},
        {"[]", "invalid_input"},
        {R"([{"kind":"other","id":1}])", "invalid_input"},
        {R"([{"kind":"current","id":"1"}])", "invalid_input"},
        {R"({"kind":"current","id":1})", "invalid_input"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.accounts);
        EXPECT_EQ(
            errorCode(call("POST", "/api/v1/auth/tokens", &stranger, start + c.accounts + "}")),
            c.code);
    }
    EXPECT_EQ(parse(get("/api/v1/auth/tokens", &stranger).body)["tokens"].size(), 0u);

    // With its last account gone, a limited token reaches no account, not every one.
    Login owner = sessionFor(bob);
    sql("DELETE FROM ztl_expenses WHERE id_account=?", {Json::Int64(cash)});
    ASSERT_EQ(call("DELETE", "/api/v1/accounts/current/" + std::to_string(cash), &owner).status,
              204);
    const std::string left = withToken("GET", "/api/v1/expenses", bobsCash).body;
    EXPECT_EQ(left.find("Miete"), std::string::npos) << left;
    EXPECT_EQ(parse(left)["total"].asInt64(), 0);
}

// The pages, the own account (with its tokens), sign-in and the import belong to a browser:
// a good token is refused there, and no answer to a token carries a cookie. A cookie sent
// with a token is not looked at.
TEST_F(AccessTokensTest, ATokenReachesNoPageAndNothingOfABrowser) {
    const std::string token = "Bearer " + makeToken(bob, true);
    struct Case {
        std::string method, path, body;
    };
    const std::vector<Case> cases = {
        {"GET", "/", ""},
        {"GET", "/my-account", ""},
        {"GET", "/api/v1/auth/me", ""},
        {"GET", "/api/v1/auth/tokens", ""},
        {"POST", "/api/v1/auth/tokens", R"({"name":"more","may_write":true,"days":30})"},
        {"POST", "/api/v1/auth/password", R"({"current":"x","password":"a new password"})"},
        {"POST", "/api/v1/auth/login", R"({"username":"bob","password":"x"})"},
        {"POST", "/login", R"({"username":"bob","password":"x"})"},
        {"POST", "/api/v1/import/preview", R"({"dataset":"expenses","rows":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        Response answer = withToken(c.method, c.path, token, c.body);
        EXPECT_EQ(answer.status, 403) << answer.body;
        EXPECT_EQ(answer.cookie, "");
    }
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_access_tokens")[0]["n"].asInt64(), 1);

    // The browser's session does not stand in for a wrong token.
    Login browser = sessionFor(bob);
    Request both;
    both.method = "GET";
    both.path = "/api/v1/expenses";
    both.cookie = browser.cookie;
    both.authorization = "Bearer ztl_000000000000_" + std::string(64, '0');
    EXPECT_EQ(errorCode(send(both)), "unauthorized");
    // With the stranger's good token, the stranger is who asks, whoever's cookie came along.
    both.authorization = "Bearer " + makeToken(stranger, false);
    Response asStranger = send(both);
    EXPECT_EQ(asStranger.status, 200);
    EXPECT_EQ(asStranger.body.find("Miete"), std::string::npos);
    EXPECT_EQ(asStranger.cookie, "");
}

// A lowered role narrows the token at once; a removed user's tokens are gone with him.
TEST_F(AccessTokensTest, ARoleChangeNarrowsTheTokensAndARemovalEndsThem) {
    const std::string token = "Bearer " + makeToken(partner, true);
    Login admin = sessionFor(adminId);
    ASSERT_EQ(call("PATCH", "/api/v1/users/" + std::to_string(partner), &admin, R"({"id_role":3})")
                  .status,
              200);
    const std::int64_t before = expenses();
    EXPECT_EQ(withToken("POST", "/api/v1/expenses", token, booking("Bread")).status, 403);
    EXPECT_EQ(expenses(), before);
    EXPECT_EQ(withToken("GET", "/api/v1/expenses", token).status, 200);

    ASSERT_EQ(call("DELETE", "/api/v1/users/" + std::to_string(partner), &admin).status, 204);
    EXPECT_EQ(errorCode(withToken("GET", "/api/v1/expenses", token)), "unauthorized");
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_access_tokens")[0]["n"].asInt64(), 0);
}

// A new password ends the user's tokens, whoever sets it: he himself, an administrator, or
// another program on the file.
TEST_F(AccessTokensTest, ANewPasswordEndsTheTokens) {
    Login admin = sessionFor(adminId);
    const auto changes = std::vector<std::function<void()>>{
        [&] {
            Login own = sessionFor(bob);
            Response changed = call("POST", "/api/v1/auth/password", &own,
                                    R"({"current":")" + std::string(testPassword) +
                                        R"(","password":"a new password"})");
            ASSERT_EQ(changed.status, 200) << changed.body;
        },
        [&] {
            ASSERT_EQ(call("PATCH", "/api/v1/users/" + std::to_string(bob), &admin,
                           R"({"password":"another new password"})")
                          .status,
                      200);
        },
        [&] {
            sql("UPDATE ztl_users SET password=? WHERE id=?",
                {Json::Value(testPasswordHash), Json::Int64(bob)});
        },
    };
    for (std::size_t at = 0; at < changes.size(); ++at) {
        SCOPED_TRACE(at);
        const std::string token = "Bearer " + makeToken(bob, true);
        const std::string other = "Bearer " + makeToken(partner, true);
        ASSERT_EQ(withToken("GET", "/api/v1/expenses", token).status, 200);
        changes[at]();
        EXPECT_EQ(errorCode(withToken("GET", "/api/v1/expenses", token)), "unauthorized");
        EXPECT_EQ(withToken("GET", "/api/v1/expenses", other).status, 200);
        Login own = sessionFor(bob);
        EXPECT_EQ(parse(get("/api/v1/auth/tokens", &own).body)["tokens"].size(), 0u);
    }
}

// A restored ledger keeps none of the tokens: those of the backup would include tokens
// revoked since.
TEST_F(AccessTokensTest, ARestoreEndsEveryToken) {
    const std::string token = "Bearer " + makeToken(bob, true);
    Login admin = sessionFor(adminId);
    Response backup = get("/api/v1/settings/backup", &admin);
    ASSERT_EQ(backup.status, 200);
    Request restore;
    restore.method = "POST";
    restore.path = "/api/v1/settings/restore";
    restore.contentType = "application/octet-stream";
    restore.body = backup.body;
    restore.cookie = admin.cookie;
    restore.csrf = admin.csrf;
    ASSERT_EQ(send(restore).status, 204);
    EXPECT_EQ(errorCode(withToken("GET", "/api/v1/expenses", token)), "unauthorized");
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_access_tokens")[0]["n"].asInt64(), 0);
    // Nor can a token restore one.
    const std::string again = "Bearer " + makeToken(adminId, true);
    restore.cookie.clear();
    restore.csrf.clear();
    restore.authorization = again;
    EXPECT_EQ(errorCode(send(restore)), "forbidden");
}

// Wrong tokens count against the client's sign-in limit as wrong passwords do: once it is
// used up, even a good token from that client waits, while other clients go on.
TEST_F(AccessTokensTest, WrongTokensUseUpTheClientsSignInLimit) {
    const std::string good = "Bearer " + makeToken(bob, false);
    const std::string guesser = "198.51.100.4";
    for (int attempt = 0; attempt < 3; ++attempt)
        ASSERT_EQ(withToken("GET", "/api/v1/expenses", good, "", guesser).status, 200);
    EXPECT_EQ(ApplicationPeer::clientFailures(*app, guesser), 0u);
    for (int attempt = 0; attempt < 12; ++attempt) {
        const std::string guess = "Bearer ztl_" + std::string(12, 'a') + "_" + std::string(64, 'b');
        ASSERT_EQ(errorCode(withToken("GET", "/api/v1/expenses", guess, "", guesser)),
                  "unauthorized");
    }
    EXPECT_EQ(ApplicationPeer::clientFailures(*app, guesser), 12u);
    EXPECT_EQ(errorCode(withToken("GET", "/api/v1/expenses", good, "", guesser)), "rate_limit");
    EXPECT_EQ(errorCode(withToken("GET", "/api/v1/expenses", "Bearer nonsense", "", guesser)),
              "rate_limit");
    EXPECT_EQ(withToken("GET", "/api/v1/expenses", good, "", "198.51.100.5").status, 200);
    // The same client's password guesses are refused as well: one limit for both.
    Json::Value body;
    body["username"] = "bob";
    body["password"] = testPassword;
    Request signIn;
    signIn.method = "POST";
    signIn.path = "/api/v1/auth/login";
    signIn.contentType = "application/json";
    signIn.csrf = "login";
    signIn.body = json(body);
    signIn.client = guesser;
    signIn.loopback = false;
    EXPECT_EQ(errorCode(send(signIn)), "rate_limit");
    ApplicationPeer::age(*app, std::chrono::seconds(300));
    EXPECT_EQ(withToken("GET", "/api/v1/expenses", good, "", guesser).status, 200);
}

// Making, listing and revoking: the whole token is told once, only its digest is stored, and
// a user reaches his own tokens alone.
TEST_F(AccessTokensTest, TokensAreMadeListedAndRevokedByTheirUserAlone) {
    Login owner = sessionFor(bob);
    struct Case {
        std::string body;
        int status;
    };
    const std::vector<Case> refused = {
        {R"({"may_write":true,"days":30})", 422},
        {R"({"name":" ","may_write":true,"days":30})", 422},
        {R"({"name":")" + std::string(121, 'x') + R"(","may_write":true,"days":30})", 422},
        {R"({"name":"a","may_write":"true","days":30})", 422},
        {R"({"name":"a","may_write":true,"days":31})", 422},
        {R"({"name":"a","may_write":true,"days":"30"})", 422},
        {R"({"name":"a","may_write":true})", 422},
        {"[]", 400},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(call("POST", "/api/v1/auth/tokens", &owner, c.body).status, c.status);
    }
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_access_tokens")[0]["n"].asInt64(), 0);
    EXPECT_EQ(errorCode(call("POST", "/api/v1/auth/tokens", &owner,
                             R"({"name":"a","may_write":true,"days":30})", "application/json")),
              "");
    Request noCsrf;
    noCsrf.method = "POST";
    noCsrf.path = "/api/v1/auth/tokens";
    noCsrf.cookie = owner.cookie;
    noCsrf.contentType = "application/json";
    noCsrf.body = R"({"name":"b","may_write":true,"days":30})";
    EXPECT_EQ(errorCode(send(noCsrf)), "csrf");

    Response made = call("POST", "/api/v1/auth/tokens", &owner,
                         R"({"name":"Nightly export","may_write":false,"days":90})");
    ASSERT_EQ(made.status, 201);
    const Json::Value token = parse(made.body);
    EXPECT_EQ(token["expires"].asInt64() - token["created"].asInt64(), 90 * 86400);
    EXPECT_TRUE(token["last_used"].isNull());
    const std::string secret = token["token"].asString().substr(17);
    const Json::Value stored = sql("SELECT * FROM ztl_access_tokens WHERE id=?", {token["id"]})[0];
    EXPECT_EQ(stored["prefix"], token["token"].asString().substr(4, 12));
    for (const std::string& column : stored.getMemberNames())
        EXPECT_EQ(stored[column].asString().find(secret), std::string::npos) << column;
    EXPECT_EQ(stored["secret"].asString().size(), 64u);

    Response list = get("/api/v1/auth/tokens", &owner);
    EXPECT_EQ(list.body.find(secret), std::string::npos);
    const Json::Value answer = parse(list.body);
    EXPECT_EQ(answer["lifetimes"], parse("[30,90,365]"));
    ASSERT_EQ(answer["tokens"].size(), 2u);
    EXPECT_EQ(answer["tokens"][0]["name"], "Nightly export");
    EXPECT_EQ(answer["tokens"][0]["may_write"], false);
    withToken("GET", "/api/v1/expenses", "Bearer " + token["token"].asString());
    EXPECT_TRUE(parse(get("/api/v1/auth/tokens", &owner).body)["tokens"][0]["last_used"].isInt());

    // Another user's token is not found for him, and stays.
    Login other = sessionFor(partner);
    const std::string revoke = "/api/v1/auth/tokens/" + token["id"].asString();
    EXPECT_EQ(errorCode(call("DELETE", revoke, &other)), "not_found");
    EXPECT_EQ(parse(get("/api/v1/auth/tokens", &other).body)["tokens"].size(), 0u);
    EXPECT_EQ(errorCode(call("DELETE", "/api/v1/auth/tokens/abc", &owner)), "invalid_input");
    EXPECT_EQ(errorCode(call("PATCH", revoke, &owner)), "method");
    EXPECT_EQ(withToken("GET", "/api/v1/expenses", "Bearer " + token["token"].asString()).status,
              200);
    EXPECT_EQ(call("DELETE", revoke, &owner).status, 200);
    EXPECT_EQ(
        errorCode(withToken("GET", "/api/v1/expenses", "Bearer " + token["token"].asString())),
        "unauthorized");
    EXPECT_EQ(errorCode(call("DELETE", revoke, &owner)), "not_found");
}

}  // namespace
}  // namespace ztl
