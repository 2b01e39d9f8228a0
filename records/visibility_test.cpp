#include "records/visibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/json.h"
#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

class Visibility : public Ledger {
protected:
    Visibility() {
        stranger.id = db().execute(
            "INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES('stan',0,2,'x')", {});
        partner.id = db().execute(
            "INSERT INTO ztl_users(username,is_admin,id_role,password) VALUES('pat',0,2,'x')", {});
        // The user's current account 2 is shared with the reader to read and with the
        // partner to write; his savings account 2 with the partner to read.
        db().execute(
            "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
            "VALUES(2,?,0),(2,?,1)",
            {static_cast<Json::Int64>(reader.id), static_cast<Json::Int64>(partner.id)});
        db().execute(
            "INSERT INTO ztl_account_shares_savings(id_shared_account,id_user,may_write) "
            "VALUES(2,?,0)",
            {static_cast<Json::Int64>(partner.id)});
    }

    // The ids of the rows of `table` that `who` sees, read under `alias` (or the bare table),
    // joined by ",".
    std::string seen(const std::string& table, Who who, const std::string& alias,
                     bool toWrite = false) {
        const AccountCondition visible = toWrite ? writableAccounts(who.role, who.id, table, alias)
                                                 : visibleAccounts(who.role, who.id, table, alias);
        EXPECT_EQ(static_cast<std::size_t>(std::count(visible.sql.begin(), visible.sql.end(), '?')),
                  visible.params.size());
        const std::string prefix = alias.empty() ? "" : alias + ".";
        std::string ids;
        for (const Json::Value& row :
             db().query("SELECT " + prefix + "id AS id FROM " + table + " " + alias +
                            where({visible.sql}) + " ORDER BY " + prefix + "id",
                        visible.params)) {
            if (!ids.empty()) ids += ",";
            ids += std::to_string(row["id"].asInt64());
        }
        return ids;
    }

    Who stranger{2, 0, "stranger"};  // a user with no accounts; id set by the constructor
    Who partner{2, 0, "partner"};    // no accounts of his own, two shared with him
};

// Administrators see every account of every kind, everybody else exactly his own and those
// shared with him, and a user without either sees none. A share to read lets nobody book; a
// share to write lets its user book. The same under an alias and over the bare columns.
TEST_F(Visibility, EachUserSeesExactlyTheAccountsTheRuleGivesHim) {
    struct Case {
        const char* table;
        Who who;
        const char* visible;
        const char* writable;
    };
    const Case cases[] = {
        {"ztl_accounts_current", admin, "1,2,3,4,5,6", "1,2,3,4,5,6"},
        {"ztl_accounts_savings", admin, "1,2,3", "1,2,3"},
        {"ztl_accounts_credit", admin, "1", "1"},
        {"ztl_accounts_current", user, "2,3,5,6", "2,3,5,6"},
        {"ztl_accounts_savings", user, "2", "2"},
        {"ztl_accounts_credit", user, "1", "1"},
        {"ztl_accounts_current", reader, "2,4", ""},
        {"ztl_accounts_savings", reader, "3", ""},
        {"ztl_accounts_credit", reader, "", ""},
        {"ztl_accounts_current", partner, "2", "2"},
        {"ztl_accounts_savings", partner, "2", ""},
        {"ztl_accounts_credit", partner, "", ""},
        {"ztl_accounts_current", stranger, "", ""},
        {"ztl_accounts_savings", stranger, "", ""},
        {"ztl_accounts_credit", stranger, "", ""},
        // A number that names no role is nobody's administrator, and books nothing.
        {"ztl_accounts_current", Who{0, reader.id, "no role"}, "2,4", ""},
        {"ztl_accounts_current", Who{4, user.id, "no role"}, "2,3,5,6", ""},
    };
    // "2" is in "1,2,3" but not in "1,12".
    const auto listed = [](const std::string& ids, int id) {
        return ("," + ids + ",").find("," + std::to_string(id) + ",") != std::string::npos;
    };
    for (const Case& c : cases) {
        for (const std::string alias : {"", "a"}) {
            EXPECT_EQ(seen(c.table, c.who, alias), c.visible)
                << c.table << " " << c.who.name << " alias '" << alias << "'";
            EXPECT_EQ(seen(c.table, c.who, alias, true), c.writable)
                << c.table << " " << c.who.name << " alias '" << alias << "' to write";
        }
        // Asked account by account, the same rule: and an account that does not exist (7)
        // is reached by nobody.
        AccountRights rights(db(), c.who.role, c.who.id);
        for (int id = 1; id <= 7; ++id) {
            const AccountAccess expected = listed(c.writable, id)  ? AccountAccess::write
                                           : listed(c.visible, id) ? AccountAccess::read
                                                                   : AccountAccess::none;
            EXPECT_EQ(rights.access(c.table, Json::Int64(id)), expected)
                << c.table << " " << c.who.name << " account " << id;
            EXPECT_EQ(mayWriteAccount(db(), c.who.role, c.who.id, c.table, Json::Int64(id)),
                      expected == AccountAccess::write)
                << c.table << " " << c.who.name << " account " << id;
        }
    }
    EXPECT_THROW(visibleAccounts(admin.role, admin.id, "ztl_expenses", ""), std::logic_error);
    EXPECT_THROW(writableAccounts(user.role, user.id, "ztl_users", ""), std::logic_error);
    EXPECT_THROW(AccountRights(db(), admin.role, admin.id).access("ztl_expenses", 1),
                 std::logic_error);
}

// A row hanging off accounts is changeable only where every account it names may be booked on.
TEST_F(Visibility, AnEntryIsChangeableWhereEveryAccountItNamesIs) {
    const struct {
        Who who;
        const char* row;
        bool changeable;
    } cases[] = {
        {partner, R"({"id_account":2})", true},
        {partner, R"({"id_account":2,"id_to_savings":2})", false},  // savings shared to read
        {partner, R"({"id_account":2,"id_to_current":5,"id_to_credit":null})", false},  // hidden
        {partner, R"({"id_account":2,"id_to_savings":null,"id_to_credit":null})", true},
        {user, R"({"id_account":2,"id_to_savings":2})", true},
        {user, R"({"id_account":2,"id_to_current":4})", false},
        {user, R"({"id_account":"2"})", false},  // not an id
        {reader, R"({"id_account":4})", false},  // his own, but the role writes nothing
        {admin, R"({"id_account":4,"id_to_credit":1})", true},
        {stranger, R"({"name":"no account at all"})", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccountRights(db(), c.who.role, c.who.id).mayChangeEntry(parseJson(c.row)),
                  c.changeable)
            << c.who.name << " " << c.row;
}

// The user's id is bound, never written into the SQL text.
TEST_F(Visibility, TheConditionBindsTheUser) {
    const AccountCondition everything =
        visibleAccounts(admin.role, admin.id, "ztl_accounts_current", "a");
    EXPECT_TRUE(everything.everything());
    EXPECT_TRUE(everything.params.empty());
    const AccountCondition own =
        visibleAccounts(user.role, 987654, "ztl_accounts_savings", "account");
    EXPECT_EQ(own.sql.find("987654"), std::string::npos) << own.sql;
    ASSERT_EQ(own.params.size(), 2U);
    for (const Json::Value& param : own.params) EXPECT_EQ(param.asInt64(), 987654);
}

}  // namespace
}  // namespace ztl::ledger
