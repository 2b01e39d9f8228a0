// Shared accounts through every read path of the application (lists, lookups, dashboard,
// history, reports, export preview and download, import), for a user with a share to write,
// one with a share to read, a read-only user with a share to read, and one without any.
#include <gtest/gtest.h>

#include <string>

#include "app/test_support.h"
#include "core/json.h"

namespace ztl {
namespace {

class SharesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        install();
        bob = addUser("bob", 2);
        partner = addUser("pat", 2);
        viewer = addUser("vera", 2);
        reader = addUser("rita", 3);
        stranger = addUser("stan", 2);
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
                     R"(,"may_write":false},{"id_user":)" + std::to_string(reader) +
                     R"(,"may_write":false}]})");
        ASSERT_EQ(shared.status, 200) << shared.body;
    }

    std::string importBody() const {
        return R"({"dataset":"expenses","id_currency":)" + std::to_string(eur) +
               R"(,"id_account":)" + std::to_string(giro) + R"(,"id_category":)" +
               std::to_string(category) +
               R"(,"rows":[{"name":"Bakery","date":1704153600,"amount":4.5}]})";
    }
    std::string incomeBody() const {
        return R"({"dataset":"income","id_currency":)" + std::to_string(eur) + R"(,"id_account":)" +
               std::to_string(giro) +
               R"(,"rows":[{"name":"Salary","date":1704153600,"amount":1500}]})";
    }

    std::int64_t bob = 0, partner = 0, viewer = 0, reader = 0, stranger = 0;
    std::int64_t eur = 0, giro = 0, category = 0;
};

TEST_F(SharesTest, EveryReadPathShowsASharedAccountToItsUsersOnly) {
    const std::string history = "/api/v1/accounts/current/" + std::to_string(giro) + "/history";
    const std::string exportBody = R"({"dataset":"expenses","format":"csv"})";
    for (const auto& [who, sees] : {std::pair{partner, true}, std::pair{viewer, true},
                                    std::pair{reader, true}, std::pair{stranger, false}}) {
        SCOPED_TRACE(who);
        Login login = sessionFor(who);
        const auto shows = [&](const Response& answer, const char* what) {
            EXPECT_EQ(answer.status, 200) << what << ": " << answer.body;
            return answer.body.find("Miete") != std::string::npos ||
                   answer.body.find("Joint giro") != std::string::npos;
        };
        EXPECT_EQ(shows(get("/api/v1/expenses", &login), "list"), sees);
        EXPECT_EQ(shows(get("/api/v1/lookups/accounts/current", &login), "lookup"), sees);
        EXPECT_EQ(shows(get("/api/v1/dashboard", &login), "dashboard"), sees);
        EXPECT_EQ(shows(get("/api/v1/reports/balances", &login), "balances report"), sees);
        EXPECT_EQ(shows(call("POST", "/api/v1/export/preview", &login, exportBody), "preview"),
                  sees);
        EXPECT_EQ(shows(call("POST", "/api/v1/export/download", &login, exportBody), "download"),
                  sees);
        const Json::Value categories =
            parse(get("/api/v1/reports/expense-categories", &login).body);
        EXPECT_EQ(json(categories).find("800") != std::string::npos, sees) << json(categories);
        EXPECT_EQ(get(history, &login).status, sees ? 200 : 404);
    }
}

// What the listing and the lookup of accounts tell the pages is what the server then does: the
// joint account is named bookable exactly to those whose booking and import on it it accepts.
TEST_F(SharesTest, TheAccountsSaidToBeBookableAreThoseTheServerBooksOn) {
    const std::string id = std::to_string(giro);
    const std::string expense = R"({"id_account":)" + id + R"(,"id_currency":)" +
                                std::to_string(eur) +
                                R"(,"name":"Market","amount":5,"date":1704067200})";
    const struct {
        std::int64_t who;
        const char* listed;  // the joint account in the listing's "bookable", "-" when unseen
        const char* looked;  // its lookup row's "bookable", "-" when unseen
        int booking;
        int preview;
    } cases[] = {
        {partner, "yes", "true", 201, 200}, {viewer, "no", "false", 403, 403},
        {reader, "no", "false", 403, 403},  {stranger, "-", "-", 422, 422},
        {bob, "yes", "true", 201, 200},     {adminId, "yes", "true", 201, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        Login login = sessionFor(c.who);
        const Json::Value listing = parse(get("/api/v1/accounts/current", &login).body);
        std::string listed = "-";
        for (const Json::Value& row : listing["items"])
            if (row["id"].asInt64() == giro) listed = "no";
        for (const Json::Value& bookable : listing["bookable"])
            if (bookable.asInt64() == giro) listed = "yes";
        EXPECT_EQ(listed, c.listed);
        std::string looked = "-";
        for (const Json::Value& row : parse(get("/api/v1/lookups/accounts/current", &login).body))
            if (row["id"].asInt64() == giro) looked = json(row["bookable"]);
        EXPECT_EQ(looked, c.looked);
        EXPECT_EQ(call("POST", "/api/v1/expenses", &login, expense).status, c.booking);
        EXPECT_EQ(call("POST", "/api/v1/import/preview", &login, importBody()).status, c.preview);
    }
}

TEST_F(SharesTest, OnlyAShareToWriteImportsAndTheOwnerManagesTheShares) {
    const std::string shares = "/api/v1/accounts/current/" + std::to_string(giro) + "/shares";
    const struct {
        std::int64_t who;
        int preview;
        int sharesRead;
        int sharesWrite;
    } cases[] = {
        {partner, 200, 403, 403},  {viewer, 403, 403, 403}, {reader, 403, 403, 403},
        {stranger, 422, 404, 404}, {bob, 200, 200, 200},    {adminId, 200, 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        Login login = sessionFor(c.who);
        for (const std::string& body : {importBody(), incomeBody()}) {
            Response preview = call("POST", "/api/v1/import/preview", &login, body);
            EXPECT_EQ(preview.status, c.preview) << body << ": " << preview.body;
            if (c.preview != 200) {
                EXPECT_EQ(errorCode(preview), c.preview == 422 ? "invalid_reference" : "forbidden");
            }
        }
        EXPECT_EQ(get(shares, &login).status, c.sharesRead);
        Response replaced = call("PUT", shares, &login,
                                 R"({"shares":[{"id_user":)" + std::to_string(partner) +
                                     R"(,"may_write":true},{"id_user":)" + std::to_string(viewer) +
                                     R"(,"may_write":false},{"id_user":)" + std::to_string(reader) +
                                     R"(,"may_write":false}]})");
        EXPECT_EQ(replaced.status, c.sharesWrite) << replaced.body;
    }
    Login owner = sessionFor(bob);
    EXPECT_EQ(call("POST", shares, &owner, "{}").status, 405);
    EXPECT_EQ(call("PUT", shares, &owner, "{broken").status, 400);
    EXPECT_EQ(get("/api/v1/accounts/credit/1/history", &owner).status, 404);
    EXPECT_EQ(parse(get(shares, &owner).body)["shares"].size(), 3u);
}

}  // namespace
}  // namespace ztl
