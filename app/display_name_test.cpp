// One rule for display names on every path that sets one (first-run setup, the
// administrator's user records, a person's own account): what the others read must say who
// it is, so a name that shows nothing, hides characters or turns the writing direction is
// refused, and so is one that looks like another user's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/test_support.h"
#include "core/json.h"
#include "core/role.h"

namespace ztl {
namespace {

// "code status" of an answer, "" for a success.
std::string outcome(const Response& answer) {
    if (answer.status < 300) return "";
    return errorCode(answer) + " " + std::to_string(answer.status);
}

Json::Value withName(const std::string& name) {
    Json::Value body;
    body["displayname"] = name;
    return body;
}

class DisplayNameTest : public AppTest {
protected:
    Json::Value displayNameOf(std::int64_t id) {
        return sql("SELECT displayname FROM ztl_users WHERE id=?",
                   {Json::Int64(id)})[0]["displayname"];
    }

    Response ownRename(std::int64_t id, const std::string& name) {
        Login login = sessionFor(id);
        return call("POST", "/api/v1/auth/displayname", &login, json(withName(name)));
    }

    Response adminRename(std::int64_t id, Json::Value body) {
        Login admin = sessionFor(adminId);
        return call("PATCH", "/api/v1/users/" + std::to_string(id), &admin, json(body));
    }

    Response adminCreate(const std::string& username, const std::string& name) {
        Json::Value body = withName(name);
        body["username"] = username;
        body["password"] = testPassword;
        body["id_role"] = Role::userNumber;
        Login admin = sessionFor(adminId);
        return call("POST", "/api/v1/users", &admin, json(body));
    }
};

struct RuleCase {
    std::string name;
    std::string refused;  // "code status", "" when stored
};

const std::vector<RuleCase>& ruleCases() {
    static const std::vector<RuleCase> table = {
        {"Rita R\xC3\xB6mer", ""},
        {"", ""},
        {std::string(160, 'r'), ""},
        {std::string(161, 'r'), "invalid_input 422"},
        {"  ", "display_name_blank 422"},
        {"\xC2\xA0", "display_name_blank 422"},
        {"Ri\xE2\x80\x8Bta", "display_name_invisible 422"},
        {"Rita\xE2\x80\x8D", "display_name_invisible 422"},
        {"\xEF\xBB\xBFRita", "display_name_invisible 422"},
        {"Ri\nta", "display_name_invisible 422"},
        {"\xE2\x80\xAERita", "display_name_direction 422"},
        {"Rita\xE2\x81\xA6", "display_name_direction 422"},
        {"Rita\xE2\x80\x8F", "display_name_direction 422"},
    };
    return table;
}

TEST_F(DisplayNameTest, SetupRefusesANameThatHidesWhatItSays) {
    int run = 0;
    for (const RuleCase& c : ruleCases()) {
        config.database = root / ("setup-" + std::to_string(++run) + ".sqlite");
        start();
        Json::Value form = withName(c.name);
        form["csrf"] = ApplicationPeer::setupToken(*app);
        form["lang"] = "en_US";
        form["theme"] = "default";
        form["username"] = "admin";
        form["password"] = testPassword;
        Response answer = call("POST", "/setup", nullptr, json(form));
        Json::Value users = sql("SELECT displayname FROM ztl_users");
        if (c.refused.empty()) {
            EXPECT_EQ(answer.status, 303) << c.name;
            ASSERT_EQ(users.size(), 1u) << c.name;
            EXPECT_EQ(users[0]["displayname"].asString(), c.name);
        } else {
            // Setup answers with an HTML page, whose status is the error's.
            EXPECT_EQ(std::to_string(answer.status), c.refused.substr(c.refused.size() - 3))
                << c.name;
            EXPECT_TRUE(users.empty()) << c.name;
            EXPECT_TRUE(sql("SELECT id FROM ztl_settings").empty()) << c.name;
        }
    }
}

TEST_F(DisplayNameTest, RecordsAndOwnAccountRefuseANameThatHidesWhatItSays) {
    install();
    const std::int64_t rita = addUser("rita", Role::userNumber);
    struct Path {
        const char* what;
        std::function<Response(const std::string&)> set;
    };
    int created = 0;
    const std::vector<Path> paths = {
        {"own account", [&](const std::string& name) { return ownRename(rita, name); }},
        {"administrator's change",
         [&](const std::string& name) { return adminRename(rita, withName(name)); }},
        {"administrator's new user",
         [&](const std::string& name) {
             Response answer = adminCreate("new" + std::to_string(++created), name);
             if (answer.status == 201)
                 sql("DELETE FROM ztl_users WHERE id=?", {parse(answer.body)["id"]});
             return answer;
         }},
    };
    for (const Path& path : paths) {
        for (const RuleCase& c : ruleCases()) {
            sql("UPDATE ztl_users SET displayname='before' WHERE id=?", {Json::Int64(rita)});
            const Json::Value users = sql("SELECT * FROM ztl_users ORDER BY id");
            Response answer = path.set(c.name);
            EXPECT_EQ(outcome(answer), c.refused) << path.what << ": " << c.name << answer.body;
            if (!c.refused.empty()) {
                EXPECT_EQ(sql("SELECT * FROM ztl_users ORDER BY id"), users)
                    << path.what << ": " << c.name;
            }
        }
    }
}

TEST_F(DisplayNameTest, NoTwoUsersAreShownAlike) {
    install();  // "admin", without a display name: shown as "admin"
    const std::int64_t carol = addUser("carol", Role::userNumber);  // displayed "carol"
    const std::int64_t mallory = addUser("mallory", Role::userNumber);
    const std::int64_t gross = addUser("gross", Role::readOnlyNumber);
    sql("UPDATE ztl_users SET displayname='Gro\xC3\x9F' WHERE id=?", {Json::Int64(gross)});
    sql("UPDATE ztl_users SET displayname='Carol' WHERE id=?", {Json::Int64(carol)});

    struct Case {
        std::string name;
        std::string refused;
    };
    const std::string taken = "display_name_taken 409";
    for (const Case& c : std::vector<Case>{
             {"Carol", taken},
             {"carol", taken},
             {" CAROL ", taken},
             {"Carol\xC2\xA0", taken},
             {"GROSS", taken},
             {"Admin", taken},  // a user without a display name is shown by his user name
             {"Caroline", ""},
             {"Mallory", ""},
             {"mallory", ""},  // her own user name, as it showed before
         }) {
        const Json::Value before = displayNameOf(mallory);
        Response own = ownRename(mallory, c.name);
        EXPECT_EQ(outcome(own), c.refused) << c.name << own.body;
        if (!c.refused.empty()) {
            EXPECT_EQ(displayNameOf(mallory), before) << c.name;
            EXPECT_EQ(outcome(adminRename(mallory, withName(c.name))), c.refused) << c.name;
            EXPECT_EQ(outcome(adminCreate("dave", c.name)), c.refused) << c.name;
            EXPECT_TRUE(sql("SELECT id FROM ztl_users WHERE username='dave'").empty()) << c.name;
            EXPECT_EQ(displayNameOf(mallory), before) << c.name;
        }
    }
    // A user may change the case of her own name.
    EXPECT_EQ(outcome(ownRename(carol, "CAROL")), "");
    EXPECT_EQ(outcome(adminRename(carol, withName("carol"))), "");
    EXPECT_EQ(displayNameOf(carol).asString(), "carol");
}

TEST_F(DisplayNameTest, NamesStoredAlikeStayUntilOneOfThemChanges) {
    install();
    const std::int64_t carol = addUser("carol", Role::userNumber);
    const std::int64_t mallory = addUser("mallory", Role::userNumber);
    // Stored before the rule, as an older version could.
    sql("UPDATE ztl_users SET displayname='Carol' WHERE id IN (?,?)",
        {Json::Int64(carol), Json::Int64(mallory)});
    const std::int64_t hidden = addUser("hidden", Role::userNumber);
    sql("UPDATE ztl_users SET displayname='Ca\xE2\x80\x8Brol' WHERE id=?", {Json::Int64(hidden)});

    Json::Value firstName;
    firstName["firstname"] = "Mal";
    EXPECT_EQ(outcome(adminRename(mallory, firstName)), "");
    // The user form sends every field again, the name unchanged among them.
    Json::Value whole = withName("Carol");
    whole["lastname"] = "Lory";
    EXPECT_EQ(outcome(adminRename(mallory, whole)), "");
    EXPECT_EQ(outcome(ownRename(mallory, "Carol")), "");
    Json::Value hiddenWhole = withName("Ca\xE2\x80\x8Brol");
    hiddenWhole["lastname"] = "Den";
    EXPECT_EQ(outcome(adminRename(hidden, hiddenWhole)), "");

    // A rename is checked, against the twin as against anybody.
    EXPECT_EQ(outcome(ownRename(mallory, "CAROL")), "display_name_taken 409");
    EXPECT_EQ(outcome(adminRename(carol, withName("carol"))), "display_name_taken 409");
    EXPECT_EQ(outcome(ownRename(hidden, "Ca\xE2\x80\x8Brol!")), "display_name_invisible 422");
    EXPECT_EQ(displayNameOf(mallory).asString(), "Carol");
    EXPECT_EQ(displayNameOf(carol).asString(), "Carol");

    // Once one of them is apart, the other keeps the name alone.
    EXPECT_EQ(outcome(ownRename(mallory, "Mallory")), "");
    EXPECT_EQ(outcome(adminRename(carol, withName("carol"))), "");
    EXPECT_EQ(outcome(ownRename(mallory, "Carol")), "display_name_taken 409");
}

}  // namespace
}  // namespace ztl
