// Text that comes in must be UTF-8, wherever it comes in: JSON bodies (after decoding their
// escapes), form bodies (after percent-decoding), query values, and the rows of an import.
// What a ledger already holds from before that check is shown as U+FFFD in every answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "core/json.h"
#include "core/text.h"
#include "storage/testing.h"

namespace ztl {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

class TextInputTest : public AppTest {
protected:
    // A current account of the admin in euros, with an opening balance.
    std::int64_t account() {
        return application().database().execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(?,(SELECT "
            "id FROM ztl_currencies WHERE iso='EUR'),'Giro',100)",
            {Json::Int64(adminId)});
    }
};

TEST_F(TextInputTest, TextThatIsNotUtf8IsRefusedAndNothingIsStored) {
    install();
    Login admin = sessionFor(adminId);
    const std::int64_t giro = account();
    const std::int64_t category = application().database().execute(
        "INSERT INTO ztl_expenses_categories(name) VALUES('Obst')", {});
    const std::string categories = "/api/v1/expense-categories";
    const std::string one = categories + "/" + std::to_string(category);
    const std::string form = "application/x-www-form-urlencoded";
    const std::string importRows =
        R"({"dataset":"expenses","id_currency":)" +
        json(sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"]) + R"(,"id_account":)" +
        std::to_string(giro) + R"(,"id_category":)" + std::to_string(category) +
        R"(,"rows":[{"name":")";
    const std::string importEnd = R"(","date":1704067200,"amount":4.5}]})";

    struct Case {
        const char* what;
        std::string method, path, body, contentType;
        std::map<std::string, std::string> query = {};
    };
    const std::vector<Case> cases = {
        {"JSON, a byte that is never UTF-8", "POST", categories, "{\"name\":\"Obst\xFF\"}",
         "application/json"},
        {"JSON, a raw lone surrogate", "POST", categories, "{\"name\":\"\xED\xB0\x80\"}",
         "application/json"},
        {"JSON, an escaped lone surrogate", "POST", categories, R"({"name":"Obst\udc00"})",
         "application/json"},
        {"JSON, an escaped surrogate pair the wrong way round", "POST", categories,
         R"({"name":"\udc00\ud83d"})", "application/json"},
        {"JSON, an overlong form", "POST", categories, "{\"name\":\"\xC0\xAF\"}",
         "application/json"},
        {"JSON, above U+10FFFF", "POST", categories, "{\"name\":\"\xF4\x90\x80\x80\"}",
         "application/json"},
        {"JSON, a truncated sequence", "POST", categories, "{\"name\":\"Obst\xE2\x82\"}",
         "application/json"},
        {"JSON, a malformed member name", "POST", categories, "{\"name\":\"Obst\",\"\xFF\":\"x\"}",
         "application/json"},
        {"JSON, a change", "PATCH", one, "{\"name\":\"Obst\xFF\"}", "application/json"},
        {"form, an escaped byte", "POST", categories, "name=Obst%FF", form},
        {"form, an escaped surrogate", "POST", categories, "name=%ED%B0%80", form},
        {"form, an escaped overlong form", "POST", categories, "name=%C0%AF", form},
        {"form, an escaped truncated sequence", "POST", categories, "name=Obst%E2%82", form},
        {"form, a raw byte", "POST", categories, "name=Obst\xFF", form},
        {"form, a malformed key", "POST", categories, "name=Obst&n%FF=x", form},
        {"form, a change", "PATCH", one, "name=%F4%90%80%80", form},
        {"query, an escaped byte", "GET", categories, "", "", {{"sort", "name%FF"}}},
        {"query, a raw surrogate", "GET", categories, "", "", {{"sort", "\xED\xB0\x80"}}},
        {"query, on a write",
         "POST",
         categories,
         "{\"name\":\"Fine\"}",
         "application/json",
         {{"lang", "%C0%AF"}}},
        {"import row, a raw byte", "POST", "/api/v1/import/preview",
         importRows + "Markt\xFF" + importEnd, "application/json"},
        {"import row, an escaped lone surrogate", "POST", "/api/v1/import/preview",
         importRows + "Markt\\ud800" + importEnd, "application/json"},
        {"import row, an escaped low surrogate", "POST", "/api/v1/import/preview",
         importRows + "Markt\\udfff" + importEnd, "application/json"},
    };

    // A well-formed import of the same rows passes, so the refusals below are the text's.
    Response fine = call("POST", "/api/v1/import/preview", &admin,
                         importRows + "Markt \xE2\x82\xAC" + importEnd);
    ASSERT_EQ(fine.status, 200) << fine.body;
    ApplicationPeer::setPendingImport(application(), admin.token, Json::Value());

    const Json::Value before = fixtures::dump(application().database());
    for (const Case& c : cases) {
        Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = c.body;
        request.contentType = c.contentType;
        request.query = c.query;
        request.cookie = admin.cookie;
        request.csrf = admin.csrf;
        Response answer = send(request);
        EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.body;
        EXPECT_EQ(errorCode(answer), "invalid_input") << c.what;
    }
    EXPECT_EQ(fixtures::dump(application().database()), before) << "nothing is stored";
    EXPECT_TRUE(ApplicationPeer::pendingImport(application(), admin.token).isNull());
}

// A ledger written before the check may hold such bytes. Its answers are still UTF-8, each
// malformed sequence shown as U+FFFD, and its exports succeed in every format.
TEST_F(TextInputTest, TextStoredBeforeTheCheckIsShownAsReplacementCharacters) {
    install();
    Login admin = sessionFor(adminId);
    const std::int64_t giro = account();
    // Straight into the database, as an older program version could have stored it.
    sql("INSERT INTO ztl_expenses_categories(name) VALUES(CAST(X'4F627374FF' AS TEXT))");
    sql("INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,description,amount,"
        "date) SELECT id,id_currency,(SELECT max(id) FROM ztl_expenses_categories),"
        "CAST(X'4D61726B74EDB080' AS TEXT),CAST(X'F4908080' AS TEXT),4.5,1704067200 "
        "FROM ztl_accounts_current WHERE id=?",
        {Json::Int64(giro)});
    const std::string category = "Obst" + replacement;
    const std::string name = "Markt" + replacement + replacement + replacement;

    struct Case {
        std::string method, path, body, expected;
    };
    const std::string exportBody = R"({"dataset":"expenses","format":")";
    const std::vector<Case> cases = {
        {"GET", "/api/v1/expense-categories", "", "\"" + category + "\""},
        {"GET", "/api/v1/expenses", "", "\"" + name + "\""},
        {"GET", "/api/v1/lookups/expense-categories", "", "\"" + category + "\""},
        {"POST", "/api/v1/export/preview", exportBody + "csv\"}", "\"" + category + "\""},
        {"POST", "/api/v1/export/preview", exportBody + "ofx\"}", "\"" + name + "\""},
        {"GET", "/api/v1/reports/expense-categories", "", "\"" + category + "\""},
        {"POST", "/api/v1/export/download", exportBody + "csv\"}", "\"" + category + "\""},
        {"POST", "/api/v1/export/download", exportBody + "qif\"}", "P" + name + "\r\n"},
        {"POST", "/api/v1/export/download", exportBody + "ofx\"}", "<NAME>" + name + "</NAME>"},
        {"POST", "/api/v1/export/download", exportBody + "xlsx\"}", ""},
        {"POST", "/api/v1/export/download", exportBody + "ods\"}", ""},
    };
    for (const Case& c : cases) {
        Response answer =
            c.method == "GET" ? get(c.path, &admin) : call("POST", c.path, &admin, c.body);
        EXPECT_EQ(answer.status, 200) << c.path << " " << c.body << ": " << answer.body;
        if (c.expected.empty())
            continue;  // a zip archive: its sheet is checked in the export tests
        EXPECT_TRUE(wellFormedUtf8(answer.body)) << c.path << " " << c.body;
        EXPECT_NE(answer.body.find(c.expected), std::string::npos)
            << c.path << " " << c.body << ": " << answer.body;
    }
}

}  // namespace
}  // namespace ztl
