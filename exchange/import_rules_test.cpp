// The import's category rules: who reads and writes them, what a rule may say, and which
// rule a payee matches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "exchange/exchange.h"
#include "exchange/import_rules.h"
#include "records/ledger_fixture.h"

namespace ztl::ledger {
namespace {

class ImportRules : public Ledger {
protected:
    ImportRules() {
        // A role-2 user who only reads Bob's account, and one who books on it.
        for (Who* who : {&viewer, &partner})
            who->id = db().execute(
                "INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES(?,0,2,'x')",
                {std::string(who->name)});
        db().execute(
            "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
            "VALUES(2,?,0),(2,?,1)",
            {Json::Int64(viewer.id), Json::Int64(partner.id)});
    }

    Json::Value write(const std::string& method, std::int64_t id, const std::string& body,
                      Who who = user) {
        return writeImportRule(db(), method, body.empty() ? Json::Value() : parseJson(body),
                               who.role, id);
    }
    std::string tryWrite(const std::string& method, std::int64_t id, const std::string& body,
                         Who who = user) {
        return outcome([&] { write(method, id, body, who); });
    }
    std::string rules() { return json(db().query("SELECT * FROM ztl_import_rules", {})); }

    Who viewer{2, 0, "vera"};
    Who partner{2, 0, "pat"};
};

// The rules are the household's: everyone who may import reads and writes every rule,
// whoever wrote it; the read-only user reaches none of them.
TEST_F(ImportRules, EveryoneWhoImportsSharesTheRules) {
    const Json::Value first = write("POST", 0, R"({"payee":"  REWE ","id_category":1})", admin);
    EXPECT_EQ(json(first), R"({"category":"Food","id":1,"id_category":1,"payee":"REWE"})");
    for (Who who : {admin, user, viewer, partner}) {
        SCOPED_TRACE(who.name);
        const std::string payee = std::string("Shop of ") + who.name;
        const Json::Value created =
            write("POST", 0, R"({"payee":")" + payee + R"(","id_category":2})", who);
        EXPECT_EQ(created["payee"], payee);
        EXPECT_EQ(created["category"], "Rent");
        EXPECT_EQ(importRules(db(), who.role)["items"][0], first);
        EXPECT_EQ(tryWrite("PATCH", created["id"].asInt64(), R"({"id_category":1})", who), "ok");
    }
    EXPECT_EQ(tryWrite("PATCH", 1, R"({"payee":"Rewe Markt"})", partner), "ok");

    const std::string before = rules();
    EXPECT_EQ(outcome([&] { importRules(db(), reader.role); }), "forbidden 403");
    EXPECT_EQ(tryWrite("POST", 0, R"({"payee":"Aldi","id_category":1})", reader), "forbidden 403");
    EXPECT_EQ(tryWrite("PATCH", 1, R"({"payee":"Aldi"})", reader), "forbidden 403");
    EXPECT_EQ(tryWrite("DELETE", 1, "", reader), "forbidden 403");
    EXPECT_EQ(rules(), before);

    EXPECT_EQ(tryWrite("DELETE", 1, "", viewer), "ok");
    EXPECT_EQ(importRules(db(), user.role)["items"].size(), 4u);
}

TEST_F(ImportRules, RefusalsChangeNothing) {
    write("POST", 0, R"({"payee":"Straße","id_category":1})");
    write("POST", 0, R"({"payee":"Kiosk","id_category":2})");
    struct Case {
        const char* method;
        std::int64_t id;
        std::string body;
        const char* expected;
    };
    const std::string longest(longestSearch, 'x');
    const std::vector<Case> cases = {
        {"POST", 0, R"({"payee":"Aldi"})", "invalid_input 422"},
        {"POST", 0, R"({"id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"","id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":" \t\n","id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"a\u0000b","id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":")" + longest + R"(x","id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":7,"id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"Aldi","id_category":"1"})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"Aldi","id_category":0})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"Aldi","id_category":1,"id":5})", "invalid_input 422"},
        {"POST", 0, R"({"payee":["Aldi"],"id_category":1})", "invalid_input 422"},
        {"POST", 0, R"({"payee":"Aldi","id_category":99})", "invalid_reference 422"},
        // Texts that fold alike compete for the same payees.
        {"POST", 0, R"({"payee":"STRASSE","id_category":2})", "import_rule_exists 409"},
        {"POST", 0, R"({"payee":" kiosk ","id_category":1})", "import_rule_exists 409"},
        {"PATCH", 2, R"({"payee":"strasse"})", "import_rule_exists 409"},
        {"PATCH", 2, R"({})", "invalid_input 422"},
        {"PATCH", 2, R"({"id_category":99})", "invalid_reference 422"},
        {"PATCH", 3, R"({"payee":"Aldi"})", "not_found 404"},
        {"DELETE", 3, "", "not_found 404"},
        {"POST", 1, R"({"payee":"Aldi","id_category":1})", "method 405"},
        {"PATCH", 0, R"({"payee":"Aldi"})", "method 405"},
        {"PUT", 1, R"({"payee":"Aldi"})", "method 405"},
    };
    const std::string before = rules();
    for (const Case& c : cases)
        EXPECT_EQ(tryWrite(c.method, c.id, c.body), c.expected) << c.method << " " << c.body;
    EXPECT_EQ(rules(), before);

    // The longest text the listings search for is a rule's longest too; a rule may change
    // the case of its own text.
    EXPECT_EQ(tryWrite("POST", 0, R"({"payee":")" + longest + R"(","id_category":1})"), "ok");
    EXPECT_EQ(json(write("PATCH", 2, R"({"payee":"KIOSK","id_category":1})")),
              R"({"category":"Food","id":2,"id_category":1,"payee":"KIOSK"})");
}

TEST_F(ImportRules, AreListedByTextAndGoWithTheirCategory) {
    for (const char* payee : {"zoo", "Apotheke", "Äpfel", "bäcker"})
        write("POST", 0, std::string(R"({"payee":")") + payee + R"(","id_category":2})");
    write("POST", 0, R"({"payee":"Kiosk","id_category":1})");
    std::string order;
    const Json::Value listing = importRules(db(), user.role);
    for (const Json::Value& rule : listing["items"]) order += rule["payee"].asString() + ",";
    EXPECT_EQ(order, "Äpfel,Apotheke,bäcker,Kiosk,zoo,");

    db().execute("DELETE FROM ztl_expenses_planned", {});
    db().execute("DELETE FROM ztl_expenses_recurring", {});
    db().execute("DELETE FROM ztl_expenses WHERE id_category=2", {});
    db().execute("DELETE FROM ztl_expenses_categories WHERE id=2", {});
    EXPECT_EQ(json(importRules(db(), user.role)),
              R"({"items":[{"category":"Food","id":5,"id_category":1,"payee":"Kiosk"}]})");
}

TEST_F(ImportRules, APayeeMatchesTheLongestRuleItContains) {
    for (const char* rule :
         {R"({"payee":"rewe","id_category":1})", R"({"payee":"REWE Markt","id_category":2})",
          R"({"payee":"Straße","id_category":1})", R"({"payee":"ΣΊΣΥΦΟΣ","id_category":2})",
          R"({"payee":"Café","id_category":2})", R"({"payee":"Kiosk","id_category":1})",
          R"({"payee":"KIOSK AM","id_category":2})"})
        write("POST", 0, rule);
    const CategoryRules matcher(db());
    struct Case {
        Json::Value name;
        std::int64_t rule;  // 0: none
    };
    const std::vector<Case> cases = {
        {"REWE Markt GmbH", 2},
        {"Rewe City", 1},
        {"Hauptstrasse 5", 3},
        {"HAUPTSTRASSE 5", 3},
        {"σίσυφος Bar", 4},
        {"CAFÉ Central", 5},
        {"Cafe Central", 0},
        {"Bäckerei", 0},
        {"kiosk am Markt", 7},
        {"Zeitungskiosk", 6},
        {"", 0},
        {Json::Value(), 0},
        {Json::Value(12), 0},
    };
    for (const Case& c : cases) {
        const Json::Value found = matcher.match(c.name);
        EXPECT_EQ(found.isNull() ? 0 : found["id"].asInt64(), c.rule) << json(c.name);
    }
    EXPECT_TRUE(CategoryRules().match("Rewe").isNull());
}

// Of two rules as long as each other that a payee both contains, the older one wins, so a
// new rule never takes payees from one as long that the household already has. The older text
// sorts after the newer one and stands in either place in the payee, so neither the text
// nor where it stands decides.
TEST_F(ImportRules, OfTwoRulesAsLongTheOlderWins) {
    write("POST", 0, R"({"payee":"Zebra","id_category":1})");
    write("POST", 0, R"({"payee":"apfel","id_category":2})");
    const CategoryRules matcher(db());
    for (const char* name : {"Apfel Zebra", "ZEBRA apfel", "Zebrapfel"})
        EXPECT_EQ(json(matcher.match(name)), R"({"id":1,"id_category":1,"payee":"Zebra"})") << name;
    EXPECT_EQ(matcher.match("Apfelmus")["id"].asInt64(), 2);
}

}  // namespace
}  // namespace ztl::ledger
