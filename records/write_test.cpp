#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/password.h"
#include "records/ledger_fixture.h"
#include "records/records.h"

namespace ztl::ledger {
namespace {

// Adds to the ledger fixture a way to compare the stored data before and after a request. The
// comparison covers the tables of all resources, not just the one written to, because an entry can
// also move the balance of an account.
class Write : public Ledger {
protected:
    // Everything a refused write could have touched.
    Json::Value snapshot() {
        // Rows are filed under their table's name, and the balance history is added by a query of
        // its own. A posting that was undone only halfway would therefore show up as a changed
        // balance or as an extra history row.
        Json::Value all(Json::objectValue);
        for (const Resource& r : resources)
            all[r.table] = db().query("SELECT * FROM " + r.table + " ORDER BY id", {});
        all["history"] = db().query("SELECT * FROM ztl_account_history_current", {});
        return all;
    }
};

// Which record types each role writes, by the one rule every writer and listing asks. A
// number that names no role writes nothing, whatever the type.
TEST_F(Write, EachRoleWritesTheTypesItsRuleGives) {
    const Who nobody{4, 2, "nobody"};
    struct Case {
        const char* path;
        bool admin, user, reader, nobody;
    };
    const Case cases[] = {
        {"expenses", true, true, false, false},   {"accounts/current", true, true, false, false},
        {"banks", true, true, false, false},      {"expense-categories", true, true, false, false},
        {"countries", true, false, false, false}, {"currencies", true, false, false, false},
        {"users", true, false, false, false},     {"roles", false, false, false, false},
    };
    for (const Case& c : cases) {
        const Resource& resource = resourceFor(c.path);
        const std::pair<Who, bool> people[] = {
            {admin, c.admin}, {user, c.user}, {reader, c.reader}, {nobody, c.nobody}};
        for (const auto& [who, writes] : people) {
            EXPECT_EQ(mayWriteType(resource, who.role), writes) << c.path << " " << who.name;
            // The listing says so, and a write is refused before its body is looked at.
            EXPECT_EQ(list(c.path, who)["writable"].asBool(), writes) << c.path << " " << who.name;
            const std::string refused =
                outcome([&] { checkWrite(db(), resource, "POST", who.role, who.id, 0); });
            EXPECT_EQ(refused, writes ? "ok" : "forbidden 403") << c.path << " " << who.name;
        }
    }
}

// Pins the order of the checks by requests that break more than one rule. A POST to roles with id
// 1 is wrong in access and in method, and must answer forbidden. A user who names somebody else's
// expense gets not_found, the same answer an administrator gets for the missing id 99.
TEST_F(Write, AccessMethodAndVisibilityComeFirst) {
    struct Case {
        const char* method;
        const char* path;
        Who who;
        // Zero means that the request names no record.
        std::int64_t id;
        const char* body;
        const char* expected;
    };
    // Role and resource both count: roles are closed even to the administrator, countries and
    // currencies are closed to the user, and the reader may write nothing, not even to his own
    // account. Methods are compared exactly, so "post" in lower case is not a create.
    const std::vector<Case> cases = {
        {"POST", "roles", admin, 0, R"({"name":"x"})", "forbidden 403"},
        {"PATCH", "roles", admin, 1, R"({"name":"x"})", "forbidden 403"},
        {"POST", "roles", admin, 1, R"({"name":"x"})", "forbidden 403"},
        {"POST", "countries", user, 0, R"({"name":"Atlantis"})", "forbidden 403"},
        {"POST", "currencies", user, 0, R"({"name":"Shells"})", "forbidden 403"},
        {"DELETE", "users", user, 2, "", "forbidden 403"},
        {"POST", "expense-categories", reader, 0, R"({"name":"Fun"})", "forbidden 403"},
        {"DELETE", "expenses", reader, 4, "", "forbidden 403"},
        {"PATCH", "accounts/current", reader, readerAccount, R"({"name":"x"})", "forbidden 403"},
        {"POST", "expenses", admin, 1, R"({"name":"x"})", "method 405"},
        {"PATCH", "expenses", admin, 0, R"({"name":"x"})", "method 405"},
        {"DELETE", "expenses", admin, 0, "", "method 405"},
        {"PUT", "expenses", admin, 1, R"({"name":"x"})", "method 405"},
        {"GET", "expenses", admin, 1, "", "method 405"},
        {"post", "expenses", admin, 0, R"({"name":"x"})", "method 405"},
        {"PATCH", "expenses", user, 1, R"({"name":"x"})", "not_found 404"},
        {"DELETE", "expenses", user, 1, "", "not_found 404"},
        {"PATCH", "expenses", admin, 99, R"({"name":"x"})", "not_found 404"},
        {"DELETE", "accounts/current", user, readerAccount, "", "not_found 404"},
        // The body is decoded only after the record was found.
        {"PATCH", "expenses", user, 1, "not json", "not_found 404"},
        {"PATCH", "expenses", user, 2, "not json", "invalid_input 400"},
        {"POST", "countries", admin, 0, R"({"name":"Atlantis"})", "ok"},
        {"POST", "expense-categories", user, 0, R"({"name":"Fun"})", "ok"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since the accepted ones add rows.
        Json::Value before = snapshot();
        std::string got = tryWrite(c.method, c.path, c.who, c.id, c.body);
        EXPECT_EQ(got, c.expected)
            << c.method << " " << c.path << "/" << c.id << " as " << c.who.name;
        if (got != "ok") {
            EXPECT_EQ(snapshot(), before) << c.method << " " << c.path;
        }
    }
}

TEST_F(Write, ValuesAreCheckedByDeclaredTypeAndNothingOfARefusalRemains) {
    struct Case {
        const char* path;
        std::int64_t id;
        std::string body;
        const char* expected;
    };
    const std::string longest(4096, 'x');
    const std::vector<Case> cases = {
        {"expenses", 2, "{}", "invalid_input 422"},
        {"expenses", 2, R"({"nope":1})", "invalid_input 422"},
        {"expenses", 2, R"({"name":"Changed","nope":1})", "invalid_input 422"},
        {"expenses", 2, R"({"id":2})", "invalid_input 422"},
        {"expenses", 2, R"({"currency":"EUR"})", "invalid_input 422"},
        {"users", 2, R"({"is_admin":1})", "invalid_input 422"},
        {"expenses", 2, R"({"amount":"12.5"})", "invalid_input 422"},
        {"expenses", 2, R"({"amount":true})", "invalid_input 422"},
        {"expenses", 2, R"({"amount":[1]})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":2.0})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":0})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":-1})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":"2x"})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":true})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":9223372036854775808})", "invalid_input 422"},
        {"expenses", 2, R"({"id_category":77})", "constraint 409"},
        {"expenses", 2, R"({"name":null})", "invalid_input 422"},
        {"expenses", 2, R"({"name":" \t\r\n"})", "invalid_input 422"},
        {"expenses", 2, R"({"name":5})", "invalid_input 422"},
        {"expenses", 2, R"({"name":"a\u0000b"})", "invalid_input 422"},
        {"expenses", 2, R"({"name":")" + longest + R"(x"})", "invalid_input 422"},
        {"expenses", 2, R"({"description":{}})", "invalid_input 422"},
        {"expenses", 2, R"({"date":253402300800})", "invalid_input 422"},
        {"expenses", 2, R"({"date":"-62135596801"})", "invalid_input 422"},
        {"expenses", 2, R"({"date":"2024-01-01"})", "invalid_input 422"},
        {"expenses", 2, R"({"date":null})", "invalid_input 422"},
        {"planned-income", 1, R"({"status":4})", "invalid_input 422"},
        {"planned-income", 1, R"({"status":-1})", "invalid_input 422"},
        {"planned-income", 1, R"({"status":null})", "invalid_input 422"},
        {"debts", 1, R"({"billing_date":253402300800})", "invalid_input 422"},
        {"recurring-expenses", 1, R"({"interval_unit":"hour"})", "constraint 409"},
        {"recurring-expenses", 1, R"({"interval_count":0})", "constraint 409"},
        {"recurring-income", 1, R"({"interval_unit":"fortnight"})", "constraint 409"},
        {"recurring-income", 1, R"({"interval_count":0})", "constraint 409"},
        {"users", 2, R"({"id_role":4})", "invalid_input 422"},
        {"users", 2, R"({"id_role":0})", "invalid_input 422"},
        {"users", 2, R"({"username":null})", "invalid_input 422"},
        {"users", 2, R"({"username":""})", "invalid_input 422"},
        {"users", 2, R"({"username":"rita"})", "constraint 409"},
        {"users", 2, R"({"password":null})", "invalid_input 422"},
        {"users", 2, R"({"password":"   \t        "})", "invalid_input 422"},
        {"users", 2, R"({"password":"short pass!"})", "password_length 422"},
        {"users", 2, R"({"password":")" + std::string(1025, 'p') + R"("})", "invalid_input 422"},
        {"users", 2, R"({"displayname":"Bobby","password":12345678901234})", "invalid_input 422"},
    };
    for (const Case& c : cases) {
        Json::Value before = snapshot();
        EXPECT_EQ(tryWrite("PATCH", c.path, admin, c.id, c.body), c.expected)
            << c.path << " " << c.body.substr(0, 60);
        EXPECT_EQ(snapshot(), before) << c.path << " " << c.body.substr(0, 60);
    }
}

// The counterpart of the refusals: values at the edge of what is allowed, and values whose JSON
// type differs from the stored one. Each is looked at twice, in the answer and in the table row.
TEST_F(Write, AcceptedValuesAreStoredAsTheirColumnsDeclare) {
    struct Case {
        const char* path;
        std::int64_t id;
        std::string body;
        const char* column;
        std::string stored;  // compact JSON of the stored value
    };
    const std::string longest(4096, 'x');
    // An integer sent for a REAL column is stored as a real, 20 becoming 20.0, and a numeric
    // string sent for an INTEGER column becomes a number. Text is kept as it came, including the
    // spaces around "padded". An empty description stays an empty string and does not turn into
    // null; a name, being required, could not be empty.
    const std::vector<Case> cases = {
        {"expenses", 2, R"({"amount":12.5})", "amount", "12.5"},
        {"expenses", 2, R"({"amount":20})", "amount", "20.0"},
        {"expenses", 2, R"({"id_category":"2"})", "id_category", "2"},
        {"expenses", 2, R"({"id_category":null})", "id_category", "null"},
        {"expenses", 2, R"({"description":null})", "description", "null"},
        {"expenses", 2, R"({"description":""})", "description", R"("")"},
        {"expenses", 2, R"({"name":"  padded  "})", "name", R"("  padded  ")"},
        {"expenses", 2, R"({"name":")" + longest + R"("})", "name", "\"" + longest + "\""},
        {"expenses", 2, R"({"name":"Grüße"})", "name", R"("Grüße")"},
        {"expenses", 2, R"({"date":253402300799})", "date", "253402300799"},
        {"expenses", 2, R"({"date":"-62135596800"})", "date", "-62135596800"},
        {"planned-income", 1, R"({"status":3})", "status", "3"},
        {"planned-income", 1, R"({"status":"0"})", "status", "0"},
        {"debts", 1, R"({"billing_date":null})", "billing_date", "null"},
        {"accounts/savings", 2, R"({"interest_rate":-0.25})", "interest_rate", "-0.25"},
        {"users", 2, R"({"displayname":null})", "displayname", "null"},
    };
    for (const Case& c : cases) {
        Json::Value result = write("PATCH", c.path, admin, c.id, c.body);
        // Comparing JSON text tells 20 from 20.0 and null from an empty string.
        EXPECT_EQ(json(result[c.column]), c.stored) << c.path << " " << c.body.substr(0, 60);
        // The table is read directly, so the check does not depend on how the answer was put
        // together.
        Json::Value row = single(
            db().query("SELECT * FROM " + resourceFor(c.path).table + " WHERE id=?", {c.id}));
        EXPECT_EQ(json(row[c.column]), c.stored) << c.path << " " << c.column;
    }
}

// A create must name each required column itself. Leaving a member out and sending it as null are
// stopped at different points, the first by the check for missing members and the second by the
// conversion, with the same error.
TEST_F(Write, CreatingNeedsEveryNotNullColumn) {
    // The closing brace is left off on purpose, so that a case can either end the object or add
    // another member first.
    const std::string expense =
        R"({"id_account":1,"id_currency":42,"name":"Tea","amount":2,"date":1704067200)";
    struct Case {
        const char* path;
        std::string body;
        const char* expected;
    };
    // The current account without an owner is refused because the request comes from an
    // administrator: the owner is filled in only for other users. A recurring expense is accepted
    // without an amount, which shows that this column may be null. The password is asked for even
    // though the error for a short one is never reached.
    const std::vector<Case> cases = {
        {"expenses", expense + "}", "ok"},
        {"expenses", R"({"id_account":1,"id_currency":42,"amount":2,"date":1704067200})",
         "invalid_input 422"},
        {"expenses", R"({"id_account":1,"id_currency":42,"name":"Tea","amount":2})",
         "invalid_input 422"},
        {"expenses", R"({"id_account":1,"name":"Tea","amount":2,"date":1704067200})",
         "invalid_input 422"},
        {"expenses", expense + R"(,"id":7})", "invalid_input 422"},
        // A default in the schema does not exempt a NOT NULL column.
        {"recurring-expenses",
         R"({"id_account":1,"name":"Gym","interval_unit":"month","date":1704067200})",
         "invalid_input 422"},
        {"recurring-expenses",
         R"({"id_account":1,"name":"Gym","interval_count":1,"interval_unit":"month",)"
         R"("date":1704067200})",
         "ok"},
        {"planned-income", R"({"id_account":1,"name":"Tip","date":1704067200})",
         "invalid_input 422"},
        {"planned-income", R"({"id_account":1,"name":"Tip","date":1704067200,"status":0})", "ok"},
        {"accounts/current", R"({"id_currency":42,"name":"Nobody's"})", "invalid_input 422"},
        {"users", R"({"username":"zed","id_role":2})", "invalid_input 422"},
        {"users", R"({"username":"zed","id_role":2,"password":null})", "invalid_input 422"},
        {"users", R"({"password":"long enough pw","id_role":2})", "invalid_input 422"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tryWrite("POST", c.path, admin, 0, c.body), c.expected)
            << c.path << " " << c.body;
}

// The answer to a create or change must equal what the same user gets by reading the record
// afterwards, including members that come from other tables.
TEST_F(Write, TheAnswerIsTheRecordAsTheWriterSeesIt) {
    Json::Value created =
        write("POST", "expenses", user, 0,
              R"({"id_account":2,"id_currency":42,"name":"Tea","amount":2,"date":1704067200})");
    // The request sent only the currency's id; its name is supplied by the reading query.
    EXPECT_EQ(created["currency"].asString(), "EUR");
    EXPECT_EQ(created, read("expenses", user, created["id"].asInt64()));
    Json::Value changed = write("PATCH", "income", user, 2, R"({"description":"June"})");
    EXPECT_EQ(changed["account_currency"].asString(), "EUR");
    EXPECT_EQ(changed["description"].asString(), "June");
    EXPECT_EQ(changed, read("income", user, 2));
    // After a delete there is no record left to show, so the answer is null.
    EXPECT_TRUE(write("DELETE", "expenses", user, created["id"].asInt64()).isNull());
}

// These requests come from an ordinary user with id 2. They test both ownership rules: the owner
// named in the body must be himself, and an account named in it must be one of his own.
TEST_F(Write, OtherUsersWriteOnlyForThemselves) {
    struct Case {
        const char* method;
        const char* path;
        std::int64_t id;
        std::string body;
        const char* expected;
    };
    // The owner may be left out, or sent as 2 or as "2", with the same result. A null owner is not
    // a number and gives invalid_input, not forbidden. Account 1 exists and account 99 does not,
    // yet both give invalid_reference, so the answer does not tell them apart. The account "x"
    // fails while being read as a number, before it is looked up. Changes are checked like
    // creates: expense 2 cannot be moved to account 4.
    const std::vector<Case> cases = {
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"Mine"})", "ok"},
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"Mine","id_user":2})", "ok"},
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"Mine","id_user":"2"})", "ok"},
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"His","id_user":1})",
         "forbidden 403"},
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"His","id_user":null})",
         "invalid_input 422"},
        {"PATCH", "accounts/current", userAccount, R"({"id_user":1})", "forbidden 403"},
        {"PATCH", "accounts/current", userAccount, R"({"id_user":2,"name":"Renamed"})", "ok"},
        {"POST", "expenses", 0,
         R"({"id_account":1,"id_currency":42,"name":"x","amount":1,"date":0})",
         "invalid_reference 422"},
        {"POST", "expenses", 0,
         R"({"id_account":99,"id_currency":42,"name":"x","amount":1,"date":0})",
         "invalid_reference 422"},
        {"POST", "expenses", 0,
         R"({"id_account":"x","id_currency":42,"name":"x","amount":1,"date":0})",
         "invalid_input 422"},
        {"POST", "expenses", 0,
         R"({"id_account":5,"id_currency":42,"name":"x","amount":1,"date":0})", "ok"},
        {"PATCH", "expenses", 2, R"({"id_account":4})", "invalid_reference 422"},
        {"POST", "accounts/credit", 0, R"({"id_currency":42,"name":"Card","id_current_account":1})",
         "invalid_reference 422"},
        {"POST", "accounts/credit", 0, R"({"id_currency":42,"name":"Card","id_current_account":2})",
         "ok"},
        {"POST", "income", 0, R"({"id_account":4,"name":"x","amount":1,"date":0})",
         "invalid_reference 422"},
    };
    for (const Case& c : cases) {
        std::string got = tryWrite(c.method, c.path, user, c.id, c.body);
        EXPECT_EQ(got, c.expected) << c.method << " " << c.path << " " << c.body;
    }
    // New accounts belong to the writer.
    Json::Value mine = list("accounts/current", user, {{"sort", "-id"}})["items"][0];
    EXPECT_EQ(mine["id_user"].asInt(), user.id);
    // An administrator may write for anyone.
    EXPECT_EQ(tryWrite("POST", "expenses", admin, 0,
                       R"({"id_account":2,"id_currency":42,"name":"x","amount":1,"date":0})"),
              "ok");
    // The owner is somebody other than the writer, which would be forbidden to an ordinary user;
    // for an administrator the ownership check is skipped.
    EXPECT_EQ(tryWrite("POST", "accounts/current", admin, 0,
                       R"({"id_currency":42,"name":"For Rita","id_user":3})"),
              "ok");
}

// A user other than an administrator could not unlink his credit card from its current
// account: the null the form sends for "none" was taken for an account he does not own.
TEST_F(Write, ClearingTheCurrentAccountOfACreditAccountWasRefusedToOrdinaryUsers) {
    const std::int64_t card = 1;  // Bob's card, paid from his current account
    // The two roles take different paths, since only the user passes through the ownership check.
    // The account is set to 2 before it is cleared, so that the null has something to remove in
    // each round.
    for (Who who : {user, admin}) {
        EXPECT_EQ(tryWrite("PATCH", "accounts/credit", who, card, R"({"id_current_account":2})"),
                  "ok")
            << who.name;
        EXPECT_EQ(tryWrite("PATCH", "accounts/credit", who, card, R"({"id_current_account":null})"),
                  "ok")
            << who.name;
        EXPECT_TRUE(read("accounts/credit", who, card)["id_current_account"].isNull()) << who.name;
    }
    // A required account stays required, with or without the ownership check.
    EXPECT_EQ(tryWrite("PATCH", "expenses", user, 2, R"({"id_account":null})"),
              "invalid_input 422");
    // The same null on a create: the column may be empty, so the card is stored without a current
    // account.
    EXPECT_EQ(tryWrite("POST", "accounts/credit", user, 0,
                       R"({"id_currency":42,"name":"Card","id_current_account":null})"),
              "ok");
}

// Follows a user from creation through several role changes. The stored password and the flag are
// read from the table itself.
TEST_F(Write, PasswordsAreHashedAndTheAdminFlagFollowsTheRole) {
    Json::Value created = write("POST", "users", admin, 0,
                                R"({"username":"zed","password":"twelve bytes","id_role":1})");
    // The answer leaves the password out, so the hash has to be fetched by a query.
    EXPECT_FALSE(created.isMember("password"));
    std::int64_t id = created["id"].asInt64();
    Json::Value row =
        single(db().query("SELECT password,is_admin FROM ztl_users WHERE id=?", {id}));
    // Length and prefix fix the stored format; verifying the plain text against it then shows that
    // the hash belongs to this password. "twelve bytes" is twelve bytes long, the shortest length
    // accepted.
    EXPECT_EQ(row["password"].asString().size(), 143u);
    EXPECT_EQ(row["password"].asString().rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(verifyPassword("twelve bytes", row["password"].asString()));
    EXPECT_EQ(row["is_admin"].asInt(), 1);

    // The parameter `user` is an id and hides the fixture's user of the same name inside the
    // lambda.
    auto isAdmin = [&](std::int64_t user) {
        return single(db().query("SELECT is_admin FROM ztl_users WHERE id=?", {user}))["is_admin"]
            .asInt();
    };
    write("PATCH", "users", admin, id, R"({"id_role":2})");
    EXPECT_EQ(isAdmin(id), 0);
    // The role is sent as a string. It is stored as the integer 1, so the comparison that derives
    // the flag still holds.
    write("PATCH", "users", admin, user.id, R"({"id_role":"1"})");
    EXPECT_EQ(isAdmin(user.id), 1);
    write("PATCH", "users", admin, user.id, R"({"id_role":3})");
    EXPECT_EQ(isAdmin(user.id), 0);
    // A flag out of step with the role is mended by any write to the user.
    db().execute("UPDATE ztl_users SET is_admin=1 WHERE id=3", {});
    // The body does not mention the role, so the flag can only come from the role already stored.
    write("PATCH", "users", admin, reader.id, R"({"lastname":"Reader"})");
    EXPECT_EQ(isAdmin(reader.id), 0);

    EXPECT_EQ(tryWrite("POST", "users", admin, 0,
                       R"({"username":"amy","password":"eleven byte","id_role":2})"),
              "password_length 422");
    // The three users present at the start and the one created above; the refused one, a byte
    // short in its password, added no row.
    EXPECT_EQ(count("ztl_users"), 4);
}

// An administrator may neither delete his own user nor give himself another role, while he may do
// the latter to others.
TEST_F(Write, AnAdministratorCannotDemoteOrDeleteHimself) {
    struct Case {
        const char* method;
        std::int64_t id;
        const char* body;
        const char* expected;
    };
    // The rule looks at the resulting role, not at whether `id_role` was sent: 1 and "1" are
    // accepted for his own user, 2 and "3" are not. In the case with a displayname, that member
    // has already been converted when the role is refused, and must not be stored either.
    const std::vector<Case> cases = {
        {"DELETE", admin.id, "", "self_admin 409"},
        {"PATCH", admin.id, R"({"id_role":2})", "self_admin 409"},
        {"PATCH", admin.id, R"({"id_role":"3"})", "self_admin 409"},
        {"PATCH", admin.id, R"({"displayname":"Boss","id_role":2})", "self_admin 409"},
        {"PATCH", admin.id, R"({"id_role":1})", "ok"},
        {"PATCH", admin.id, R"({"id_role":"1"})", "ok"},
        {"PATCH", user.id, R"({"id_role":2})", "ok"},
    };
    for (const Case& c : cases) {
        Json::Value before = snapshot();
        std::string got = tryWrite(c.method, "users", admin, c.id, c.body);
        EXPECT_EQ(got, c.expected) << c.method << " " << c.body;
        if (got != "ok") {
            EXPECT_EQ(snapshot(), before);
        }
    }
    // The accepted cases must not have changed his role.
    EXPECT_EQ(read("users", admin, admin.id)["id_role"].asInt(), 1);
}

// A row that others refer to stays, and the refusal comes from the database when the DELETE runs.
// By then the posting step of the delete has been called, so the snapshot also shows that its work
// is undone.
TEST_F(Write, DeletingReferencedRowsIsAConstraint) {
    struct Case {
        const char* path;
        std::int64_t id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"accounts/current", userAccount, "constraint 409"},  // entries refer to it
        {"expense-categories", 1, "constraint 409"},
        {"users", reader.id, "constraint 409"},
        {"currencies", eur, "constraint 409"},
        {"banks", 1, "ok"},
        {"planned-expenses", 1, "ok"},
        {"taxes", 1, "ok"},
    };
    // A successful delete is confirmed by reading the same id again, which must report that
    // nothing is there.
    for (const Case& c : cases) {
        Json::Value before = snapshot();
        std::string got = tryWrite("DELETE", c.path, admin, c.id);
        EXPECT_EQ(got, c.expected) << c.path << "/" << c.id;
        if (got != "ok") {
            EXPECT_EQ(snapshot(), before) << c.path;
        } else {
            EXPECT_EQ(outcome([&] { read(c.path, admin, c.id); }), "not_found 404");
        }
    }
}

// Creating an income raises the balance of its account and creating an expense lowers it, each
// leaving a history row. A posting that cannot be applied takes its own entry with it.
TEST_F(Write, PostingTriggersMoveBalancesOrRefuseWithNothingWritten) {
    // The sums below start from these balances. A null balance is not zero: an account without one
    // cannot take postings until it is given an opening balance.
    EXPECT_EQ(balance(adminAccount).asDouble(), 1260);
    EXPECT_EQ(balance(userAccount).asDouble(), 637.5);
    EXPECT_TRUE(balance(userNoBalance).isNull());
    EXPECT_EQ(balance(readerAccount).asDouble(), 117);
    EXPECT_EQ(balance(userSecond).asDouble(), 170);

    // 637.5 plus the income of 100 gives 737.5, and the expense of 37.5 then brings it down to
    // 700.
    write("POST", "income", user, 0, R"({"id_account":2,"name":"Tip","amount":100,"date":0})");
    EXPECT_EQ(balance(userAccount).asDouble(), 737.5);
    write("POST", "expenses", user, 0,
          R"({"id_account":2,"id_currency":42,"name":"Shoes","amount":37.5,"date":0})");
    EXPECT_EQ(balance(userAccount).asDouble(), 700);
    Json::Value history = db().query(
        "SELECT amount FROM ztl_account_history_current WHERE id_account=2 ORDER BY id", {});
    // Stops the test if there are fewer than two rows, as the unsigned index size minus 2 below
    // would wrap around.
    ASSERT_GE(history.size(), 2u);
    // The history holds the balance reached after each posting, not the amount that was moved.
    EXPECT_EQ(history[history.size() - 2]["amount"].asDouble(), 737.5);
    EXPECT_EQ(history[history.size() - 1]["amount"].asDouble(), 700);

    // Brings the balance close to the limit, so that an amount well within the limit can still
    // carry it over: 9e11 plus 2e11 is 1.1e12. The expense of -2e11 has the same effect, because
    // subtracting a negative amount adds it.
    write("PATCH", "accounts/current", admin, adminAccount, R"({"amount":9e11})");
    struct Case {
        const char* path;
        std::string body;
        const char* expected;
    };
    // Account 3 is tried with two different currencies. At most one can be its own, yet both cases
    // report the missing opening balance, so that is checked before the currency. An amount left
    // out and an amount of null give the same error. Account 99 ends in a database constraint
    // here, whereas an ordinary user would be stopped by the ownership check with
    // invalid_reference.
    const std::vector<Case> cases = {
        {"expenses", R"({"id_account":3,"id_currency":140,"name":"x","amount":1,"date":0})",
         "opening_balance_required 422"},
        {"expenses", R"({"id_account":3,"id_currency":42,"name":"x","amount":1,"date":0})",
         "opening_balance_required 422"},
        {"expenses", R"({"id_account":2,"id_currency":140,"name":"x","amount":1,"date":0})",
         "posting_currency_mismatch 422"},
        {"expenses", R"({"id_account":2,"id_currency":42,"name":"x","date":0})",
         "posting_amount_required 422"},
        {"expenses", R"({"id_account":2,"id_currency":42,"name":"x","amount":null,"date":0})",
         "posting_amount_required 422"},
        {"expenses", R"({"id_account":1,"id_currency":42,"name":"x","amount":-2e11,"date":0})",
         "invalid_balance 422"},
        {"income", R"({"id_account":3,"name":"x","amount":1,"date":0})",
         "opening_balance_required 422"},
        {"income", R"({"id_account":2,"name":"x","date":0})", "posting_amount_required 422"},
        {"income", R"({"id_account":1,"name":"x","amount":2e11,"date":0})", "invalid_balance 422"},
        {"income", R"({"id_account":99,"name":"x","amount":1,"date":0})", "constraint 409"},
    };
    for (const Case& c : cases) {
        // The entry is inserted before its balance is checked, so this comparison shows that the
        // insertion was undone as well.
        Json::Value before = snapshot();
        EXPECT_EQ(tryWrite("POST", c.path, admin, 0, c.body), c.expected)
            << c.path << " " << c.body;
        EXPECT_EQ(snapshot(), before) << c.body;
    }
}

// A double holds an amount to the cent only up to moneyLimit: larger money values are refused
// at the field, and a posting that would carry a balance past it is refused as a whole.
TEST_F(Write, MoneyBeyondTheLimitIsRefusedWithNothingWritten) {
    // Both errors have status 422 but arise at different moments: invalid_input while the member
    // is converted, before any statement runs, and invalid_balance once the entry meets the
    // account's balance.
    struct Case {
        const char* method;
        const char* path;
        std::int64_t id;
        std::string body;
        const char* expected;
    };
    // Both texts end just after the colon of the amount, so each case appends a number and the
    // closing brace.
    const std::string expense = R"({"id_account":2,"id_currency":42,"name":"x","date":0,"amount":)";
    const std::string income = R"({"id_account":2,"name":"x","date":0,"amount":)";
    // The order counts: the refused cases come first, so the balance is still 637.5 when the
    // accepted expense is posted. That leaves 637.5 minus 999999999999.99, which is
    // -999999999362.49 and within the limit. The last two cases set the balance to the limit
    // itself, positive and negative, and show that the bound is included, while one cent beyond it
    // is refused above. A credit limit is bound in the same way as an amount.
    const std::vector<Case> cases = {
        {"POST", "expenses", 0, expense + "99999999999999999999}", "invalid_input 422"},
        {"POST", "expenses", 0, expense + "-1000000000000.01}", "invalid_input 422"},
        {"POST", "income", 0, income + "1e13}", "invalid_input 422"},
        {"POST", "accounts/current", 0, R"({"id_currency":42,"name":"Big","amount":1.5e12})",
         "invalid_input 422"},
        {"PATCH", "accounts/savings", 1, R"({"amount":-2e12})", "invalid_input 422"},
        {"PATCH", "debts", 1, R"({"amount":1e15})", "invalid_input 422"},
        {"PATCH", "accounts/credit", 1, R"({"credit_limit":1e300})", "invalid_input 422"},
        // Within the limit itself, but the balance (637.5) would leave it.
        {"POST", "income", 0, income + "1000000000000}", "invalid_balance 422"},
        {"PATCH", "income", 2, R"({"amount":999999999999})", "invalid_balance 422"},
        {"PATCH", "expenses", 2, R"({"amount":-999999999999})", "invalid_balance 422"},
        {"POST", "expenses", 0, expense + "999999999999.99}", "ok"},
        {"PATCH", "accounts/current", userAccount, R"({"amount":1000000000000})", "ok"},
        {"PATCH", "accounts/current", userAccount, R"({"amount":-1000000000000})", "ok"},
    };
    for (const Case& c : cases) {
        // For the changes to existing entries this also shows that the old amount and the old
        // balance are still in place after the refusal.
        Json::Value before = snapshot();
        std::string got = tryWrite(c.method, c.path, admin, c.id, c.body);
        EXPECT_EQ(got, c.expected) << c.method << " " << c.path << " " << c.body;
        if (got != "ok") {
            EXPECT_EQ(snapshot(), before) << c.body;
        }
    }
}

}  // namespace
}  // namespace ztl::ledger
