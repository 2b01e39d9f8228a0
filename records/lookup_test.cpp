#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

class Lookup : public Ledger {
protected:
    // The labels of a lookup page, joined by "|".
    std::string labels(const std::string& name, Who who, std::int64_t page = 1) {
        std::string text;
        for (const Json::Value& row : lookup(db(), name, who.role, who.id, page)) {
            if (!text.empty()) text += "|";
            text += row["label"].asString();
        }
        return text;
    }
};

TEST_F(Lookup, OffersOnlyReferenceTypesToTheRolesAllowed) {
    struct Case {
        const char* name;
        Who who;
        const char* expected;  // labels, or the error
    };
    // A type that is never offered gives 404 whatever the role, because that check comes before
    // the one for access: income is 404 for the user, not 403. Users are open to all roles, but
    // outside role 1 the list shrinks to the person asking.
    const std::vector<Case> cases = {
        {"expenses", admin, "not_found 404"},
        {"income", user, "not_found 404"},
        {"nope", admin, "not_found 404"},
        {"Accounts/Current", admin, "not_found 404"},
        {"roles", user, "forbidden 403"},
        {"roles", reader, "forbidden 403"},
        {"roles", admin, "Administrator|Read-only user|User"},
        {"users", admin, "Ada|Bob|rita"},
        {"users", user, "Bob"},
        {"users", reader, "rita"},  // a blank display name gives way to the user name
        {"accounts/current", user, "Bob dollars|Bob EUR|Bob second EUR|Bob USD"},
        {"accounts/current", reader, "Rita EUR"},
        {"accounts/savings", admin, "Admin savings|Bob savings|Rita savings"},
        {"accounts/savings", user, "Bob savings"},
        {"accounts/credit", reader, ""},
        {"expense-categories", reader, "Food|Rent"},
        {"banks", user, "First Bank"},
    };
    for (const Case& c : cases) {
        // The string is filled only when the lookup succeeds, and "ok" tells an empty list, as for
        // the reader's credit accounts, from an error.
        std::string got;
        std::string error = outcome([&] { got = labels(c.name, c.who); });
        EXPECT_EQ(error == "ok" ? got : error, c.expected) << c.name << " as " << c.who.name;
    }
    EXPECT_EQ(lookup(db(), "users", user.role, user.id, 1)[0]["id"].asInt(), user.id);
}

// Labels sort as a person reads them: case and accents do not push a name to the end of the
// list. The fixture already holds Food and Rent.
TEST_F(Lookup, LabelsIgnoreCaseAndAccentsInTheirOrder) {
    db().execute(
        "INSERT INTO ztl_expenses_categories(name) VALUES('Wochenmarkt'),('dm Drogerie'),"
        "('Zoo'),('\xC3\x84rzte'),('Stra\xC3\x9F"
        "e'),('Apotheke'),('\xC3\x96l'),('strom'),"
        "('\xC3\x89"
        "clair'),('Obst'),('Eis'),('apotheke')",
        {});
    EXPECT_EQ(labels("expense-categories", user),
              "Apotheke|apotheke|\xC3\x84rzte|dm Drogerie|\xC3\x89"
              "clair|Eis|Food|Obst|"
              "\xC3\x96l|Rent|Stra\xC3\x9F"
              "e|strom|Wochenmarkt|Zoo");
}

TEST_F(Lookup, LabelsNameCountriesAndCurrenciesWithTheirCodes) {
    // With one name NULL and the other blank, both fall away and the label is built from the id.
    db().execute("UPDATE ztl_users SET displayname=NULL,username='  ' WHERE id=2", {});
    // Row 900 has neither name nor code, so its label falls through to "#900" without a code in
    // brackets.
    db().execute("INSERT INTO ztl_currencies(id,name,iso) VALUES(900,'',NULL),(901,'','XTS')", {});
    db().execute("INSERT INTO ztl_currencies(id,name,iso) VALUES(902,'Shells',NULL)", {});
    struct Case {
        const char* name;
        std::int64_t id;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"currencies", eur, "Euro (EUR)"},
        {"currencies", 902, "Shells"},
        // An empty name is not NULL: the code stands in for it and is still added.
        {"currencies", 901, "XTS (XTS)"},
        {"currencies", 900, "#900"},
        {"countries", 57, "Germany (DE)"},
        {"users", 2, "User #2"},
        {"users", 1, "Ada"},
    };
    for (const Case& c : cases) {
        std::string label = "(missing)";
        // Three pages of 100 are enough to reach all 249 countries; a row not found leaves
        // "(missing)" and fails.
        for (std::int64_t page = 1; page <= 3; ++page)
            for (const Json::Value& row : lookup(db(), c.name, 1, 1, page))
                if (row["id"].asInt64() == c.id) label = row["label"].asString();
        EXPECT_EQ(label, c.label) << c.name << " " << c.id;
    }
    // Tables without a rule of their own use the name column under the given alias, with no
    // fallback.
    EXPECT_EQ(labelFor("ztl_banks", "ref_id_bank"), "ref_id_bank.name");
}

TEST_F(Lookup, PagesHoldAHundredRowsSortedRegardlessOfCase) {
    db().execute("INSERT INTO ztl_banks(name) VALUES('beta'),('Alpha'),('alpha'),('Gamma')", {});
    EXPECT_EQ(labels("banks", user), "Alpha|alpha|beta|First Bank|Gamma");

    // 249 seeded countries: pages of 100, 100 and 49, then nothing.
    Json::Value all =
        db().query("SELECT id FROM ztl_countries e ORDER BY " + labelFor("ztl_countries", "e") +
                       " COLLATE " + nameCollation + ",e.id",
                   {});
    ASSERT_EQ(all.size(), 249u);
    Json::Value second = lookup(db(), "countries", reader.role, reader.id, 2);
    ASSERT_EQ(second.size(), 100u);
    EXPECT_EQ(second[0]["id"], all[100]["id"]);
    EXPECT_EQ(lookup(db(), "countries", 1, 1, 3).size(), 49u);
    EXPECT_EQ(lookup(db(), "countries", 1, 1, 4).size(), 0u);
    EXPECT_EQ(lookup(db(), "countries", 1, 1, 1000000).size(), 0u);
    EXPECT_EQ(outcome([&] { lookup(db(), "countries", 1, 1, 0); }), "invalid_input 422");
}

}  // namespace
}  // namespace ztl::ledger
