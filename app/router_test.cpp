#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/test_support.h"
#include "core/file.h"
#include "core/gzip.h"
#include "core/json.h"
#include "core/version.h"

namespace ztl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct RouteCase {
    const char* method;
    const char* path;
    int status;
    const char* code;      // error code of a JSON envelope, or "" for other answers
    const char* location;  // of a redirect, else ""
};

class RouterTest : public AppTest {
protected:
    // Sends the cases in order to the same application, so what one of them writes is there for
    // the next. A null login means no session. The checks are EXPECT, so one wrong route does not
    // hide the others, and method and path are printed with each failure.
    void expectRoutes(const std::vector<RouteCase>& cases, const Login* login) {
        for (const RouteCase& test : cases) {
            Response answer = call(test.method, test.path, login);
            EXPECT_EQ(answer.status, test.status) << test.method << " " << test.path;
            EXPECT_EQ(errorCode(answer), test.code) << test.method << " " << test.path;
            EXPECT_EQ(answer.location, test.location) << test.method << " " << test.path;
        }
    }

    // An account of `userId` in euros with a balance, for the record routes.
    std::int64_t account(std::int64_t userId, const char* table = "ztl_accounts_current") {
        // The table name is joined into the text because SQL parameters can stand for values but
        // not for names; the user id is bound. The return value serves the tests as the id of the
        // new account.
        return app->database().execute(
            std::string("INSERT INTO ") + table +
                "(id_user,id_currency,name,amount) VALUES(?,(SELECT id FROM ztl_currencies "
                "WHERE iso='EUR'),'Main',100)",
            {Json::Int64(userId)});
    }
};

// During setup there is no session gate, so /login and the record API answer 404 and not 401. The
// redirect from "/" is for GET; a POST there is a 404. The restore call has no token and stops
// with 403.
TEST_F(RouterTest, BeforeInstallation) {
    start();
    expectRoutes(
        {
            {"GET", "/", 303, "", "/setup"},
            {"GET", "/setup", 200, "", ""},
            {"GET", "/login", 404, "", ""},
            {"GET", "/api/v1/auth/me", 404, "not_found", ""},
            {"POST", "/api/v1/auth/login", 404, "not_found", ""},
            {"GET", "/api/v1/system/health", 200, "", ""},
            {"GET", "/api/v1/system/version", 200, "", ""},
            {"GET", "/assets/js/menu.js", 200, "", ""},
            {"GET", "/assets/js/app.js", 200, "", ""},
            {"GET", "/assets/js/workflows.js", 200, "", ""},
            {"GET", "/assets/js/import-file.js", 200, "", ""},
            {"GET", "/assets/theme.css", 200, "", ""},
            {"GET", "/assets/js/other.js", 404, "", ""},
            {"POST", "/", 404, "", ""},
            {"POST", "/assets/theme.css", 404, "", ""},
            {"PUT", "/setup", 405, "", ""},
            {"DELETE", "/setup", 405, "", ""},
            {"GET", "/setup/", 404, "", ""},
            {"GET", "/api/v1/income", 404, "not_found", ""},
            {"POST", "/api/v1/setup/restore", 403, "csrf", ""},
        },
        nullptr);
    EXPECT_EQ(parse(get("/api/v1/system/health").body)["status"].asString(), "setup");
    // Compared as a whole string, so an additional member or a trailing newline would fail too.
    EXPECT_EQ(get("/api/v1/system/version").body,
              std::string(R"({"version":")") + programVersion + R"("})");
    EXPECT_EQ(get("/assets/js/app.js").contentType, "text/javascript; charset=utf-8");
    // The script is delivered byte for byte as it lies in the share folder, without passing
    // through the template renderer.
    EXPECT_EQ(get("/assets/js/app.js").body, readFile(share / "js/app.js"));
    EXPECT_EQ(get("/assets/theme.css").contentType, "text/css; charset=utf-8");
}

TEST_F(RouterTest, AfterInstallation) {
    install();
    expectRoutes(
        {
            {"GET", "/setup", 404, "", ""},
            {"POST", "/setup", 404, "", ""},
            {"GET", "/setup/anything", 404, "", ""},
            {"POST", "/api/v1/setup/restore", 404, "not_found", ""},
            {"GET", "/", 303, "", "/login"},
            {"GET", "/income", 303, "", "/login"},
            {"GET", "/nowhere", 303, "", "/login"},
            {"GET", "/login", 200, "", ""},
            {"GET", "/api/v1/system/health", 200, "", ""},
            {"GET", "/assets/theme.css", 200, "", ""},
            {"GET", "/api/v1/auth/me", 401, "unauthorized", ""},
            {"GET", "/api/v1/nowhere", 401, "unauthorized", ""},
            // Every path under /api/ answers JSON, also outside the versioned API.
            {"GET", "/api/foo", 401, "unauthorized", ""},
            {"POST", "/income", 401, "", ""},
            {"POST", "/api/v1/income", 401, "unauthorized", ""},
        },
        nullptr);
    EXPECT_EQ(parse(get("/api/v1/system/health").body)["status"].asString(), "ready");
}

TEST_F(RouterTest, UnauthorizedPageIsAnHtmlErrorPage) {
    install();
    // A POST is used because a GET would be redirected to /login and show no error page.
    Response answer = call("POST", "/income", nullptr);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    EXPECT_NE(answer.body.find("<h1>Please sign in.</h1><p><a href=\"/\">Zentally</a></p>"),
              std::string::npos)
        << answer.body;
    // The error page sets nothing but the language, title and content.
    EXPECT_NE(answer.body.find("<html lang=\"en-US\">"), std::string::npos);
    EXPECT_NE(answer.body.find("<title>Please sign in.</title>"), std::string::npos);
    // Class and brand are empty because handle() gives the layout just a language, a title and the
    // content.
    EXPECT_NE(answer.body.find("<body class=\"\">"), std::string::npos);
    EXPECT_NE(answer.body.find("<a class=\"brand\" href=\"/\"></a>"), std::string::npos);
}

TEST_F(RouterTest, SignedInRoutes) {
    install();
    Login admin = sessionFor(adminId);
    std::int64_t mine = account(adminId);
    std::string id = std::to_string(mine);
    expectRoutes(
        {
            {"GET", "/", 200, "", ""},
            {"GET", "/api/v1/dashboard", 200, "", ""},
            {"GET", "/income", 200, "", ""},
            {"POST", "/income", 405, "", ""},
            {"GET", "/api/v1/income/abc", 422, "invalid_input", ""},
            {"GET", "/api/v1/income/", 422, "invalid_input", ""},
            {"GET", "/api/v1/income/0", 404, "not_found", ""},
            {"GET", "/api/v1/income/-3", 404, "not_found", ""},
            {"GET", "/api/v1/income/5/history", 404, "not_found", ""},
            {"GET", "/api/v1/accounts/credit/5/history", 404, "not_found", ""},
            {"GET", ("/api/v1/accounts/current/" + id + "/other").c_str(), 404, "not_found", ""},
            {"GET", ("/api/v1/accounts/current/" + id + "/history/x").c_str(), 404, "not_found",
             ""},
            {"POST", ("/api/v1/accounts/current/" + id + "/history").c_str(), 405, "method", ""},
            {"GET", ("/api/v1/accounts/current/" + id + "/history").c_str(), 200, "", ""},
            {"GET", ("/accounts/current/" + id + "/history").c_str(), 200, "", ""},
            {"GET", ("/accounts/current/" + id).c_str(), 200, "", ""},
            {"GET", "/accounts/current/999", 404, "", ""},
            {"GET", "/accounts/currentx", 404, "", ""},
            {"GET", "/accounts", 404, "", ""},
            {"GET", "/reports/spending", 200, "", ""},
            {"GET", "/reports/other", 404, "", ""},
            {"GET", "/reports/", 404, "", ""},
            {"GET", "/api/v1/reports/spending", 200, "", ""},
            {"GET", "/api/v1/reports/other", 404, "not_found", ""},
            {"GET", "/api/v1/reports/", 404, "not_found", ""},
            {"POST", "/api/v1/reports/spending", 404, "not_found", ""},
            {"POST", "/api/v1/export/preview", 422, "invalid_input", ""},
            {"GET", "/data/import", 200, "", ""},
            {"GET", "/data/export", 200, "", ""},
            {"GET", "/api/v1/lookups/currencies", 200, "", ""},
            {"GET", "/api/v1/lookups/expenses", 404, "not_found", ""},
            {"GET", "/nowhere", 404, "", ""},
            {"PUT", "/api/v1/nowhere", 404, "not_found", ""},
            {"GET", "/api/foo", 404, "not_found", ""},
            {"GET", "/api/", 404, "not_found", ""},
            {"GET", "/users", 200, "", ""},
            {"PUT", "/api/v1/income", 405, "method", ""},
        },
        &admin);
    Response page = get("/accounts/current/" + id, &admin);
    EXPECT_NE(page.body.find("data-route=\"accounts/current/" + id + "\""), std::string::npos);
    EXPECT_NE(page.body.find("<h1>Current accounts</h1>"), std::string::npos);
    EXPECT_NE(get("/reports/spending", &admin).body.find("data-route=\"reports/spending\""),
              std::string::npos);
    EXPECT_NE(get("/reports/spending", &admin).body.find("<h1>Spending timeline</h1>"),
              std::string::npos);
    EXPECT_NE(get("/accounts/current/00" + id, &admin)
                  .body.find("data-route=\"accounts/current/" + id + "\""),
              std::string::npos);
}

// A signed-in person who meets a page he may not see, or one that does not exist, keeps the
// frame of his pages: the scripts that draw the menu need the token and the signed-in class.
TEST_F(RouterTest, SignedInErrorPagesKeepTheFrame) {
    install();
    Login admin = sessionFor(adminId);
    // Role 3 is the one the import routes refuse.
    Login reader = sessionFor(addUser("reader", 3));
    struct Case {
        const Login* login;
        const char* path;
        int status;
        const char* heading;
    };
    // The three cases reach the error by different ways: a path that matches nothing, the role
    // check of the import page, and requireAdmin() for the settings.
    const std::vector<Case> cases = {
        {&admin, "/nowhere", 404, "<h1>The page or record was not found.</h1>"},
        {&reader, "/data/import", 403, "<h1>You are not allowed to do this.</h1>"},
        {&reader, "/settings", 403, "<h1>You are not allowed to do this.</h1>"},
    };
    for (const Case& c : cases) {
        Response answer = get(c.path, c.login);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_NE(answer.body.find(c.heading), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find("<body class=\"signed-in\">"), std::string::npos) << c.path;
        // Each page must carry the token of the session that asked, so the comparison uses the
        // login of the case.
        EXPECT_NE(answer.body.find("content=\"" + c.login->csrf + "\""), std::string::npos)
            << c.path;
        EXPECT_NE(answer.body.find("<a href=\"/\">Back to the dashboard</a>"), std::string::npos);
    }
    // An API answer stays JSON.
    EXPECT_EQ(get("/api/v1/nowhere", &admin).contentType, "application/json; charset=utf-8");
}

TEST_F(RouterTest, LookupPageIsChecked) {
    install();
    Login admin = sessionFor(adminId);
    // One value below the range, one above it and one that is no number; all three end in the same
    // error code.
    for (const char* page : {"0", "1000001", "x"})
        EXPECT_EQ(errorCode(get("/api/v1/lookups/currencies", &admin, {{"page", page}})),
                  "invalid_input")
            << page;
    // The last page allowed is 1000000. It is valid but far behind the data, so the answer is an
    // empty list and not an error.
    EXPECT_EQ(get("/api/v1/lookups/currencies", &admin, {{"page", "1000000"}}).body, "[]");
}

// The report route hands over the query parameters and who is asking: a user sees only
// his own account, the administrator every account, and a filter the report does not take
// is refused.
TEST_F(RouterTest, ReportsReceiveQueryRoleAndUser) {
    install();
    std::int64_t userId = addUser("user", 2);
    Login admin = sessionFor(adminId);
    Login user = sessionFor(userId);
    // One account for each of the two people, so that a report that forgot to filter by user would
    // show two rows instead of one.
    std::int64_t own = account(userId);
    account(adminId);
    // Returns the account ids in the order of the report's items, so the caller can compare both
    // which accounts are shown and how many.
    auto accounts = [&](const Login& login) {
        Response answer = get("/api/v1/reports/fund-distribution", &login);
        EXPECT_EQ(answer.status, 200) << answer.body;
        const Json::Value rows = parse(answer.body)["items"];
        std::vector<std::int64_t> ids;
        for (const Json::Value& row : rows) ids.push_back(row["id_account"].asInt64());
        return ids;
    };
    EXPECT_EQ(accounts(user), std::vector<std::int64_t>{own});
    EXPECT_EQ(accounts(admin).size(), 2u);
    // The refusal depends on the report: this one does not take "to", and the spending report
    // below does not take "page".
    Response refused = get("/api/v1/reports/fund-distribution", &user, {{"to", "100"}});
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(errorCode(refused), "invalid_input");
    EXPECT_EQ(get("/api/v1/reports/spending", &user, {{"page", "1"}}).status, 422);
}

// The request for "/api/v1/users/abc" shows the order of the checks: the role is judged before the
// id, so it is a 403 and not the 422 that an administrator gets for a malformed id. /income at the
// end shows that the same session is otherwise accepted.
TEST_F(RouterTest, UsersAndRolesAreForAdministratorsOnly) {
    install();
    Login user = sessionFor(addUser("user", 2));
    expectRoutes(
        {
            {"GET", "/users", 403, "", ""},
            {"GET", "/roles", 403, "", ""},
            {"GET", "/api/v1/users", 403, "forbidden", ""},
            {"GET", "/api/v1/roles/1", 403, "forbidden", ""},
            {"POST", "/api/v1/users", 403, "forbidden", ""},
            {"GET", "/api/v1/users/abc", 403, "forbidden", ""},
            {"GET", "/income", 200, "", ""},
        },
        &user);
}

// Follows one bank record through its life: 201 on creation, 200 on change, 204 on removal and 404
// afterwards. Each step uses the id from the first answer.
TEST_F(RouterTest, RecordWritesAnswerByMethod) {
    install();
    Login admin = sessionFor(adminId);
    Response created = call("POST", "/api/v1/banks", &admin, R"({"name":"Town bank"})");
    ASSERT_EQ(created.status, 201) << created.body;
    std::string id = parse(created.body)["id"].asString();
    // Sends the one member that changes; the name given at creation is not repeated.
    Response changed = call("PATCH", "/api/v1/banks/" + id, &admin, R"({"bic":"TOWNXX"})");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(parse(changed.body)["bic"].asString(), "TOWNXX");
    // The same route takes a form body, in which "+" stands for a space, so the stored name is
    // "City bank". A text/plain body is refused.
    Response form = call("PATCH", "/api/v1/banks/" + id, &admin, "name=City+bank",
                         "application/x-www-form-urlencoded");
    EXPECT_EQ(parse(form.body)["name"].asString(), "City bank");
    EXPECT_EQ(errorCode(call("PATCH", "/api/v1/banks/" + id, &admin, "x", "text/plain")),
              "invalid_input");
    Response removed = call("DELETE", "/api/v1/banks/" + id, &admin);
    EXPECT_EQ(removed.status, 204);
    // The empty answer has the plain type without a charset, unlike the JSON answers that carry a
    // body.
    EXPECT_EQ(removed.contentType, "application/json");
    EXPECT_EQ(removed.body, "");
    EXPECT_EQ(get("/api/v1/banks/" + id, &admin).status, 404);
}

// The body is decoded only once the write itself may go ahead, so a broken body never hides
// that the record is out of reach or the method wrong.
TEST_F(RouterTest, AWriteIsJudgedBeforeItsBody) {
    install();
    std::int64_t readerId = addUser("reader", 3);
    Login admin = sessionFor(adminId);
    Login reader = sessionFor(readerId);
    const struct {
        const char* method;
        const char* path;
        const Login* login;
        int status;
        const char* code;
    } cases[] = {
        {"POST", "/api/v1/banks", &reader, 403, "forbidden"},
        {"PATCH", "/api/v1/banks/999", &admin, 404, "not_found"},
        {"POST", "/api/v1/banks/1", &admin, 405, "method"},
        {"PATCH", "/api/v1/banks", &admin, 405, "method"},
        {"POST", "/api/v1/banks", &admin, 400, "invalid_input"},
    };
    for (const auto& c : cases) {
        Response answer = call(c.method, c.path, c.login, "{broken");
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(errorCode(answer), c.code) << c.method << " " << c.path;
    }
    EXPECT_TRUE(sql("SELECT id FROM ztl_banks").empty());
}

// The second body lacks the username and also has a password that is too short. It must answer
// invalid_input, not password_length, which shows that missing members are looked for first. The
// last body is complete, and there the short password is what gets reported.
TEST_F(RouterTest, AMissingMemberIsRefusedBeforeAnyValueIsJudged) {
    install();
    Login admin = sessionFor(adminId);
    const struct {
        const char* body;
        const char* contentType;
        const char* code;
    } cases[] = {
        {R"({"username":"zed","id_role":2})", "application/json", "invalid_input"},
        {R"({"id_role":2,"password":"short"})", "application/json", "invalid_input"},
        {"username=zed&id_role=2", "application/x-www-form-urlencoded", "invalid_input"},
        {R"({"username":"zed","id_role":2,"password":"short"})", "application/json",
         "password_length"},
    };
    for (const auto& c : cases) {
        Response answer = call("POST", "/api/v1/users", &admin, c.body, c.contentType);
        EXPECT_EQ(answer.status, 422) << c.body;
        EXPECT_EQ(errorCode(answer), c.code) << c.body;
    }
    // The one user left is the administrator, so none of the refused requests stored anything.
    EXPECT_EQ(sql("SELECT id FROM ztl_users").size(), 1u);
}

TEST_F(RouterTest, ReadOnlyUserMayNotImport) {
    install();
    Login reader = sessionFor(addUser("reader", 3));
    expectRoutes(
        {
            {"GET", "/data/import", 403, "", ""},
            {"POST", "/api/v1/import/preview", 403, "forbidden", ""},
            {"POST", "/api/v1/import/commit", 403, "forbidden", ""},
            {"GET", "/api/v1/import/rules", 403, "forbidden", ""},
            {"POST", "/api/v1/import/rules", 403, "forbidden", ""},
            {"PATCH", "/api/v1/import/rules/1", 403, "forbidden", ""},
            {"DELETE", "/api/v1/import/rules/1", 403, "forbidden", ""},
            {"GET", "/data/export", 200, "", ""},
        },
        &reader);
}

// Goes through the conditions of a commit one at a time: no preview, a wrong token, a confirmation
// that is a string, no confirmation, no token, and finally a preview that is too old.
TEST_F(RouterTest, ImportCommitNeedsAMatchingFreshPreview) {
    install();
    Login user = sessionFor(addUser("user", 2));
    auto commit = [&](const std::string& body) {
        return errorCode(call("POST", "/api/v1/import/commit", &user, body));
    };
    EXPECT_EQ(commit(R"({"confirm":true,"token":"t","rows":[]})"), "preview_needed");

    Json::Value preview;
    preview["token"] = "t0k3n";
    preview["rows"] = Json::arrayValue;
    // Places a preview straight into the session, so the checks can be tested without a real
    // import before them. Its token is the one the later bodies use.
    ApplicationPeer::setPendingImport(*app, user.token, preview);
    EXPECT_EQ(commit(R"({"confirm":true,"token":"other","rows":[]})"), "preview_needed");
    EXPECT_EQ(commit(R"({"confirm":"true","token":"t0k3n","rows":[]})"), "preview_needed");
    EXPECT_EQ(commit(R"({"token":"t0k3n","rows":[]})"), "preview_needed");
    EXPECT_EQ(commit(R"({"confirm":true,"rows":[]})"), "preview_needed");
    // A refused commit does not use the preview up; after four refusals it is still there
    // unchanged.
    EXPECT_EQ(ApplicationPeer::pendingImport(*app, user.token), preview);

    // One second more than the 600 a preview lasts. The answer is still preview_needed and not
    // unauthorized, so the session itself outlives the preview.
    ApplicationPeer::age(*app, 601s);
    EXPECT_EQ(errorCode(call("POST", "/api/v1/import/commit", &user,
                             R"({"confirm":true,"token":"t0k3n","rows":[]})")),
              "preview_needed");
    // A form body gets the same refusal as JSON; the preview is too old by now in any case.
    EXPECT_EQ(call("POST", "/api/v1/import/commit", &user, "confirm=true",
                   "application/x-www-form-urlencoded")
                  .status,
              409);
}

// The import's rules answer as the record API does: created 201, changed 200, deleted 204.
TEST_F(RouterTest, ImportRulesThroughTheRouter) {
    install();
    Login user = sessionFor(addUser("user", 2));
    sql("INSERT INTO ztl_expenses_categories(id,name) VALUES(1,'Food')");
    Response created =
        call("POST", "/api/v1/import/rules", &user, R"({"payee":"REWE","id_category":1})");
    EXPECT_EQ(created.status, 201) << created.body;
    EXPECT_EQ(created.body, R"({"category":"Food","id":1,"id_category":1,"payee":"REWE"})");
    Response changed = call("PATCH", "/api/v1/import/rules/1", &user, R"({"payee":"Aldi"})");
    EXPECT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(parseJson(get("/api/v1/import/rules", &user).body)["items"][0]["payee"], "Aldi");
    expectRoutes(
        {
            {"GET", "/api/v1/import/rules/1", 405, "method", ""},
            {"PUT", "/api/v1/import/rules/1", 405, "method", ""},
            {"POST", "/api/v1/import/rules/1", 405, "method", ""},
            {"DELETE", "/api/v1/import/rules", 405, "method", ""},
            {"DELETE", "/api/v1/import/rules/0", 404, "not_found", ""},
            {"DELETE", "/api/v1/import/rules/2", 404, "not_found", ""},
        },
        &user);
    EXPECT_EQ(call("DELETE", "/api/v1/import/rules/1", &user).status, 204);
    EXPECT_EQ(errorCode(call("DELETE", "/api/v1/import/rules/1", &user)), "not_found");
}

// A preview through the router can be committed once with its token.
TEST_F(RouterTest, ImportPreviewIsCommittedOnce) {
    install();
    std::int64_t id = addUser("user", 2);
    Login user = sessionFor(id);
    sql("INSERT INTO ztl_expenses_categories(name) VALUES('Food')");
    sql("INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(?,42,'Giro',100)",
        {Json::Int64(id)});
    Json::Value account = sql("SELECT max(id) AS id FROM ztl_accounts_current")[0]["id"];
    Json::Value category = sql("SELECT max(id) AS id FROM ztl_expenses_categories")[0]["id"];
    std::string body = R"({"dataset":"expenses","id_currency":42,"id_account":)" + json(account) +
                       R"(,"id_category":)" + json(category) +
                       R"(,"rows":[{"name":"Bakery","date":1704067200,"amount":4.5}]})";
    Response preview = call("POST", "/api/v1/import/preview", &user, body);
    ASSERT_EQ(preview.status, 200);
    Json::Value token = parseJson(preview.body)["token"];
    ASSERT_TRUE(token.isString());
    // The commit's categories reach the import: one that does not exist refuses it.
    EXPECT_EQ(errorCode(call(
                  "POST", "/api/v1/import/commit", &user,
                  R"({"confirm":true,"rows":[0],"categories":[99],"token":)" + json(token) + "}")),
              "invalid_reference");
    std::string commit = R"({"confirm":true,"rows":[0],"token":)" + json(token) + "}";
    EXPECT_EQ(call("POST", "/api/v1/import/commit", &user, commit).status, 200);
    EXPECT_EQ(errorCode(call("POST", "/api/v1/import/commit", &user, commit)), "preview_needed");
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_expenses")[0]["n"], 1);
    EXPECT_EQ(sql("SELECT amount FROM ztl_accounts_current WHERE id=?", {account})[0]["amount"],
              95.5);
}

// One preview is pending per session: an income preview replaces the expense preview before
// it, so the page commits each kind right after its own preview.
TEST_F(RouterTest, AnIncomePreviewReplacesThePendingExpensePreview) {
    install();
    std::int64_t id = addUser("user", 2);
    Login user = sessionFor(id);
    sql("INSERT INTO ztl_expenses_categories(name) VALUES('Food')");
    sql("INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(?,42,'Giro',100)",
        {Json::Int64(id)});
    Json::Value account = sql("SELECT max(id) AS id FROM ztl_accounts_current")[0]["id"];
    Json::Value category = sql("SELECT max(id) AS id FROM ztl_expenses_categories")[0]["id"];
    auto tokenOf = [&](const std::string& body) {
        Response preview = call("POST", "/api/v1/import/preview", &user, body);
        EXPECT_EQ(preview.status, 200) << preview.body;
        return parseJson(preview.body)["token"];
    };
    Json::Value expenses =
        tokenOf(R"({"dataset":"expenses","id_currency":42,"id_account":)" + json(account) +
                R"(,"id_category":)" + json(category) +
                R"(,"rows":[{"name":"Bakery","date":1704067200,"amount":4.5}]})");
    Json::Value income =
        tokenOf(R"({"dataset":"income","id_currency":42,"id_account":)" + json(account) +
                R"(,"rows":[{"name":"Salary","date":1704067200,"amount":50}]})");
    auto commit = [&](const Json::Value& token) {
        return call("POST", "/api/v1/import/commit", &user,
                    R"({"confirm":true,"rows":[0],"token":)" + json(token) + "}");
    };
    EXPECT_EQ(errorCode(commit(expenses)), "preview_needed");
    Response committed = commit(income);
    EXPECT_EQ(committed.status, 200) << committed.body;
    EXPECT_EQ(committed.body, R"({"failed":0,"imported":1,"skipped":0})");
    EXPECT_EQ(sql("SELECT name FROM ztl_income")[0]["name"], "Salary");
    EXPECT_EQ(sql("SELECT count(*) AS n FROM ztl_expenses")[0]["n"], 0);
    EXPECT_EQ(sql("SELECT amount FROM ztl_accounts_current WHERE id=?", {account})[0]["amount"],
              150.0);
}

// Shows the three ways a sheet is put together: the default alone, the default followed by dark,
// and the default again for a theme name that does not exist.
TEST_F(RouterTest, ThemeSheet) {
    install();
    std::string light = readFile(root / "themes/default/style.css");
    std::string dark = readFile(root / "themes/dark/style.css");
    EXPECT_EQ(get("/assets/theme.css").body, light);
    sql("UPDATE ztl_settings SET theme='dark'");
    EXPECT_EQ(get("/assets/theme.css").body, light + "\n" + dark);
    sql("UPDATE ztl_settings SET theme='neon'");
    EXPECT_EQ(get("/assets/theme.css").body, light);

    // A style sheet that has been replaced by a link out of the themes folder is not served.
    std::ofstream(root / "outside.css") << "body{}";
    // The file has to go first, because create_symlink() fails when the name is taken. The theme
    // is still "neon", so the request falls back to the default sheet, finds it leading out of the
    // folder and answers 404.
    fs::remove(root / "themes/default/style.css");
    fs::create_symlink(root / "outside.css", root / "themes/default/style.css");
    EXPECT_EQ(get("/assets/theme.css").status, 404);
}

// The parts the build splits off beside the named scripts are served as they were found at
// start-up, each with its copy compressed then; nothing else below the folder is.
TEST_F(RouterTest, ScriptsFoundAtStartUpAreServedWithTheirCompressedCopy) {
    fs::create_directories(share / "js/chunks");
    std::ofstream(share / "js/chunks/page-AB12_x.js") << "export const page = 1;";
    std::ofstream(share / "js/chunks/notes.txt") << "not a script";
    std::ofstream(share / "js/chunks/with space.js") << "no";
    std::ofstream(share / "js/chunks/later.js");
    fs::create_directories(share / "js/chunks/deeper");
    std::ofstream(share / "js/chunks/deeper/deep.js") << "no";
    std::ofstream(root / "outside.js") << "no";
    fs::create_symlink(root / "outside.js", share / "js/chunks/linked.js");
    start();
    // Added after the start: unknown until the next one.
    std::ofstream(share / "js/chunks/added.js") << "later";
    expectRoutes(
        {
            {"GET", "/assets/js/chunks/page-AB12_x.js", 200, "", ""},
            {"GET", "/assets/js/chunks/notes.txt", 404, "", ""},
            {"GET", "/assets/js/chunks/with%20space.js", 404, "", ""},
            {"GET", "/assets/js/chunks/deeper/deep.js", 404, "", ""},
            {"GET", "/assets/js/chunks/linked.js", 404, "", ""},
            {"GET", "/assets/js/chunks/added.js", 404, "", ""},
            {"GET", "/assets/js/chunks/../app.js", 404, "", ""},
            {"GET", "/assets/js/", 404, "", ""},
        },
        nullptr);
    for (const char* path : {"/assets/js/chunks/page-AB12_x.js", "/assets/js/app.js"}) {
        Response answer = get(path);
        EXPECT_EQ(answer.contentType, "text/javascript; charset=utf-8");
        ASSERT_TRUE(answer.gzipBody) << path;
        EXPECT_EQ(gunzip(*answer.gzipBody), answer.body) << path;
    }
    EXPECT_EQ(get("/assets/js/chunks/page-AB12_x.js").body, "export const page = 1;");
    Response sheet = get("/assets/theme.css");
    ASSERT_TRUE(sheet.gzipBody);
    EXPECT_EQ(gunzip(*sheet.gzipBody), sheet.body);
}

// The scripts are read once at start-up; one missing then is a broken installation.
TEST_F(RouterTest, MissingScriptIsAnInternalError) {
    fs::remove(share / "js/app.js");
    start();
    testing::internal::CaptureStderr();
    Response answer = get("/assets/js/app.js");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.status, 500);
    EXPECT_NE(answer.body.find("<h1>Something went wrong on the server.</h1>"), std::string::npos);
    EXPECT_EQ(log, "Request failed with an internal error\n");
}

TEST_F(RouterTest, MalformedTemplateIsAnInternalError) {
    // Written before install() because templates are read at start. The placeholder is never
    // closed, so rendering the page throws a std::logic_error. This is not an Error, so it passes
    // the signed-in error page and ends in handle() as a 500.
    std::ofstream(share / "templates/about.html") << "<p>{{app_version</p>";
    install();
    Login admin = sessionFor(adminId);
    testing::internal::CaptureStderr();
    Response answer = get("/about", &admin);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(log, "Request failed with an internal error\n");
}

TEST_F(RouterTest, TemplatesAreReadOnceAtStart) {
    install();
    Login admin = sessionFor(adminId);
    // Opening a stream empties the file, so each template on disk is now malformed. Any page that
    // read its template again would answer 500 instead of 200.
    for (const auto& entry : fs::directory_iterator(share / "templates"))
        std::ofstream(entry.path()) << "{{unclosed";
    for (const char* path : {"/settings", "/about", "/login", "/"}) {
        Response answer = get(path, &admin);
        EXPECT_EQ(answer.status, 200) << path;
        // Also shows that no placeholder of the real templates is left unfilled in these pages.
        EXPECT_EQ(answer.body.find("{{"), std::string::npos) << path;
    }
}

TEST_F(RouterTest, ErrorMessageComesFromTheConfiguredLocale) {
    // An en_US without error texts, and a second locale that has one.
    std::ofstream(root / "lang/en_US.yaml") << "meta:\n  locale: en_US\n  name: English\n";
    std::ofstream(root / "lang/de_DE.yaml")
        << "meta:\n  locale: de_DE\n  name: Deutsch\nerrors:\n  not_found: Nicht gefunden\n";
    install();
    Login admin = sessionFor(adminId);
    Json::Value envelope = parse(get("/api/v1/nowhere", &admin).body);
    EXPECT_EQ(envelope["error"]["code"].asString(), "not_found");
    // Neither locale in use has a text for the code, so errorMessage() falls back to the name of
    // the application.
    EXPECT_EQ(envelope["error"]["message"].asString(), "Zentally");

    sql("UPDATE ztl_settings SET lang='de_DE'");
    Response answer = get("/api/v1/nowhere", &admin);
    EXPECT_EQ(answer.body, R"({"error":{"code":"not_found","message":"Nicht gefunden"}})");
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    // The German file has a text for not_found but none for unauthorized, so this answer goes back
    // to the English locale and from there to the application's name.
    EXPECT_EQ(parse(get("/api/v1/auth/me").body)["error"]["message"].asString(), "Zentally");
}

// A request the HTTP front end refuses before it reaches the router gets the same error
// answer a handler's failure gets: the envelope under /api/, the error page elsewhere, in
// the language the request would have been answered in.
TEST_F(RouterTest, FrontEndRefusalsAreTheErrorAnswerInTheRequestsLanguage) {
    Request request;
    request.method = "POST";
    request.path = "/api/v1/expenses";
    request.acceptLanguage = "fr-FR,fr;q=0.9";
    // Before setup the browser's language.
    Response answer = start().refuse(request, errors::bodyLimit);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(answer.body, R"({"error":{"code":"body_limit","message":)"
                           R"("La requête est plus grande que ce que le serveur accepte."}})");

    install();
    sql("UPDATE ztl_settings SET lang='de_DE'");
    answer = application().refuse(request, errors::headerLimit);
    EXPECT_EQ(answer.status, 431);
    EXPECT_EQ(parse(answer.body)["error"]["message"].asString(),
              "Die Kopfzeilen der Anfrage sind zu groß. Das Löschen der Cookies dieser Seite "
              "kann helfen.");
    request.path = "/expenses";
    answer = application().refuse(request, errors::invalidLength);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
    EXPECT_NE(answer.body.find("<h1>Die Anfrage gibt die Länge ihres Inhalts falsch an.</h1>"),
              std::string::npos);
    EXPECT_TRUE(ApplicationPeer::mutexFree(application()));
}

// The same table check runs twice, first during setup without a login and then installed with one,
// because the source of the language changes between the two.
TEST_F(RouterTest, ErrorPagesSpeakTheLanguageOfTheirPages) {
    // One rule for pages and error pages: before setup the language asked for with ?lang,
    // afterwards the configured one, and English for a language that is not there.
    const std::string german = "Die Seite oder der Datensatz wurde nicht gefunden.";
    const std::string english = "The page or record was not found.";
    struct Case {
        const char* path;
        const char* lang;  // the ?lang query, or null
        const char* document;
        std::string message;
    };
    // Each answer is checked for what it can show: HTML for its lang attribute, a 404 for its
    // message, taken from the envelope if it is JSON. The document field is therefore empty for
    // the API cases, and the message for pages that succeed.
    auto check = [&](const std::vector<Case>& cases, const Login* login) {
        for (const Case& c : cases) {
            std::map<std::string, std::string> query;
            if (c.lang) query["lang"] = c.lang;
            const std::string label = std::string(c.path) + " lang=" + (c.lang ? c.lang : "-");
            Response answer = get(c.path, login, query);
            if (answer.contentType.starts_with("text/html")) {
                EXPECT_NE(answer.body.find(std::string("<html lang=\"") + c.document + "\">"),
                          std::string::npos)
                    << label;
            }
            if (answer.status == 404) {
                const std::string text = answer.contentType.starts_with("application/json")
                                             ? parse(answer.body)["error"]["message"].asString()
                                             : answer.body;
                EXPECT_NE(text.find(c.message), std::string::npos) << label;
            }
        }
    };
    start();
    check(
        {
            {"/setup", "de_DE", "de-DE", ""},
            {"/nowhere", "de_DE", "de-DE", german},
            {"/api/v1/nowhere", "de_DE", "", german},
            {"/nowhere", "xx_XX", "en-US", english},
            {"/nowhere", nullptr, "en-US", english},
        },
        nullptr);
    install();
    sql("UPDATE ztl_settings SET lang='de_DE'");
    Login admin = sessionFor(adminId);
    // Here ?lang=en_US has no effect: the configured German holds for pages and for error answers
    // alike.
    check(
        {
            {"/", nullptr, "de-DE", ""},
            {"/nowhere", nullptr, "de-DE", german},
            {"/nowhere", "en_US", "de-DE", german},
            {"/api/v1/nowhere", "en_US", "", german},
        },
        &admin);
}

// Four threads send 25 requests each with the same session, alternating between menu and
// dashboard, so they meet in the lock of handle() and share one session entry.
TEST_F(RouterTest, ConcurrentRequestsAreAllAnswered) {
    install();
    Login admin = sessionFor(adminId);
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes just its own element, so the counting needs no
    // lock, and the values are read after all threads have joined.
    std::vector<int> failures(4, 0);
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&, thread] {
            for (int round = 0; round < 25; ++round) {
                Request request;
                request.method = "GET";
                request.path = round % 2 ? "/api/v1/dashboard" : "/api/v1/ui/menu";
                request.cookie = admin.cookie;
                if (app->handle(request).status != 200) ++failures[thread];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace ztl
