// The real program killed with SIGKILL at random moments while it writes records, commits
// an import and restores a backup, and started again each time. After every kill the
// ledger must pass SQLite's integrity and foreign-key checks, hold every write the client
// was told about, hold an import whole or not at all, and hold either the old or the
// restored ledger. The kill moments come from a printed seed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "core/json.h"
#include "core/testing.h"
#include "server/test_support.h"
#include "storage/sqlite.h"

namespace ztl {
namespace {

using client::Browser;

const std::string password = "a long test password";

// Kills per part. Under the sanitizers every restart costs several seconds (the sign-in's
// key derivation allocates on each of its rounds), so that build kills fewer times.
#ifdef ZENTALLY_SANITIZED
constexpr int writeKills = 4, importKills = 3, restoreKills = 3;
#else
constexpr int writeKills = 12, importKills = 9, restoreKills = 9;
#endif

std::string amountText(std::int64_t cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
           std::to_string(cents % 100);
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        seed = std::random_device{}();
        std::cout << "crash seed " << seed << std::endl;
        random.seed(seed);
        ASSERT_TRUE(start());
        ASSERT_TRUE(client::setUp(server->port, password));
        ASSERT_TRUE(signIn());
        const client::Reply currencies =
            client::call(server->port, &admin, "GET", "/api/v1/lookups/currencies?page=1");
        for (const Json::Value& row : currencies.json())
            if (row["label"].asString() == "Euro (EUR)") euro = row["id"].asInt64();
        ASSERT_NE(euro, 0);
        const std::string adminId =
            client::call(server->port, &admin, "GET", "/api/v1/auth/me").json()["id"].asString();
        const client::Reply account =
            client::call(server->port, &admin, "POST", "/api/v1/accounts/current",
                         R"({"name":"Main","amount":)" + amountText(opening) + R"(,"id_user":)" +
                             adminId + R"(,"id_currency":)" + std::to_string(euro) + "}");
        ASSERT_EQ(account.status, 201) << account.body;
        accountId = account.json()["id"].asInt64();
        const client::Reply category = client::call(
            server->port, &admin, "POST", "/api/v1/expense-categories", R"({"name":"Imported"})");
        ASSERT_EQ(category.status, 201) << category.body;
        categoryId = category.json()["id"].asInt64();
    }

    bool start() {
        server = std::make_unique<program::Server>(directory.path());
        return server->running();
    }
    bool signIn() {
        admin = client::signIn(server->port, "admin", password);
        return !admin.cookie.empty();
    }

    // Runs `request` on a thread of its own and kills the program a random moment
    // (up to `window`) after it was sent; gives the answer, if one came.
    client::Reply killDuring(const std::function<client::Reply()>& request,
                             std::chrono::milliseconds window) {
        client::Reply answer;
        std::thread client([&] { answer = request(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(
            std::uniform_int_distribution<std::int64_t>(0, window.count())(random)));
        server->kill();
        client.join();
        ++kills;
        return answer;
    }

    // The checks on the files as the killed program left them, then a restart. The
    // connection that checks replays an interrupted transaction's journal first, as the
    // program does when it starts.
    Json::Value checkAndRestart(const std::string& query) {
        Json::Value rows;
        {
            storage::Sqlite ledger(directory.path() / "data/zentally.sqlite");
            EXPECT_EQ(ledger.query("PRAGMA integrity_check", {})[0]["integrity_check"], "ok");
            EXPECT_TRUE(ledger.query("PRAGMA foreign_key_check", {}).empty());
            // The balance is the opening balance with every posting that is stored.
            const Json::Value balance = ledger.query(
                "SELECT a.amount AS amount,"
                " (SELECT coalesce(sum(amount),0) FROM ztl_expenses WHERE id_account=a.id) AS spent"
                " FROM ztl_accounts_current AS a WHERE a.id=?",
                {Json::Int64(accountId)});
            if (!balance.empty()) {
                EXPECT_EQ(std::llround(balance[0]["amount"].asDouble() * 100),
                          opening - std::llround(balance[0]["spent"].asDouble() * 100));
            }
            rows = ledger.query(query, {});
        }
        EXPECT_TRUE(start()) << "the program does not start after kill " << kills;
        EXPECT_TRUE(signIn());
        return rows;
    }

    std::string expense(const std::string& name, std::int64_t cents) const {
        return R"({"name":")" + name + R"(","amount":)" + amountText(cents) +
               R"(,"date":1700000000,"id_account":)" + std::to_string(accountId) +
               R"(,"id_currency":)" + std::to_string(euro) + "}";
    }

    fixtures::TemporaryDirectory directory;
    std::unique_ptr<program::Server> server;
    Browser admin;
    std::int64_t euro = 0;
    std::int64_t accountId = 0;
    std::int64_t categoryId = 0;
    const std::int64_t opening = 10000000;
    unsigned seed = 0;
    std::mt19937 random;
    int kills = 0;
};

TEST_F(CrashTest, NoAcknowledgedWriteHalfImportOrHalfRestoreSurvivesAKill) {
    // Record writes: a client writes expenses one after the other until the program dies.
    std::map<std::int64_t, std::int64_t> acknowledged;  // id -> cents
    for (int round = 0; round < writeKills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("writes, round " + std::to_string(round));
        std::optional<std::pair<std::string, std::int64_t>> unanswered;
        killDuring(
            [&] {
                for (int i = 0; i < 500; ++i) {
                    const std::string name =
                        "write " + std::to_string(round) + "-" + std::to_string(i);
                    const std::int64_t cents = 1 + (round * 500 + i) % 9999;
                    const client::Reply made = client::call(
                        server->port, &admin, "POST", "/api/v1/expenses", expense(name, cents));
                    if (made.status != 201) {
                        unanswered.emplace(name, cents);
                        return made;
                    }
                    acknowledged[made.json()["id"].asInt64()] = cents;
                }
                return client::Reply();
            },
            std::chrono::milliseconds(400));
        const Json::Value rows =
            checkAndRestart("SELECT id,name,amount FROM ztl_expenses WHERE name LIKE 'write %'");
        std::map<std::int64_t, std::int64_t> stored;
        for (const Json::Value& row : rows) {
            const std::int64_t cents = std::llround(row["amount"].asDouble() * 100);
            // The write in flight at the kill may have landed; nothing else unacknowledged.
            if (!acknowledged.count(row["id"].asInt64())) {
                ASSERT_TRUE(unanswered && row["name"].asString() == unanswered->first)
                    << "an expense nobody was told about: " << row["name"].asString();
                acknowledged[row["id"].asInt64()] = cents;
            }
            stored[row["id"].asInt64()] = cents;
        }
        EXPECT_EQ(stored, acknowledged);
    }

    // An import commit of 400 rows: all of them or none.
    for (int round = 0; round < importKills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("import, round " + std::to_string(round));
        const std::string marker = "import " + std::to_string(round);
        Json::Value input;
        input["dataset"] = "expenses";
        input["id_account"] = Json::Int64(accountId);
        input["id_currency"] = Json::Int64(euro);
        input["id_category"] = Json::Int64(categoryId);
        Json::Value chosen(Json::arrayValue);
        for (int i = 0; i < 400; ++i) {
            Json::Value row;
            row["name"] = marker;
            row["description"] = Json::Value();
            row["date"] = 1700000000 + i;
            row["amount"] = 1.25;
            row["source_id"] = Json::Value();
            row["currency"] = "EUR";
            row["error"] = Json::Value();
            input["rows"].append(row);
            chosen.append(i);
        }
        const client::Reply preview =
            client::call(server->port, &admin, "POST", "/api/v1/import/preview", json(input));
        ASSERT_EQ(preview.status, 200) << preview.body;
        Json::Value commit;
        commit["confirm"] = true;
        commit["token"] = preview.json()["token"];
        commit["rows"] = chosen;
        const client::Reply answer = killDuring(
            [&] {
                return client::call(server->port, &admin, "POST", "/api/v1/import/commit",
                                    json(commit));
            },
            std::chrono::milliseconds(300));
        const Json::Value count = checkAndRestart(
            "SELECT (SELECT count(*) FROM ztl_expenses WHERE name='" + marker +
            "') AS n, (SELECT count(*) FROM ztl_expenses WHERE name LIKE 'write %') AS writes");
        const int stored = count[0]["n"].asInt();
        std::cout << "import " << round << ": " << stored << " rows stored, "
                  << (answer.answered ? "answered" : "not answered") << std::endl;
        EXPECT_TRUE(stored == 0 || stored == 400) << stored << " of 400 rows";
        if (answer.status == 200) {
            EXPECT_EQ(stored, 400);
        }
        // The writes of the first part are untouched by what came after.
        EXPECT_EQ(count[0]["writes"].asUInt64(), acknowledged.size());
    }

    // A restore: the ledger afterwards is the old one or the restored one, whole.
    for (int round = 0; round < restoreKills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("restore, round " + std::to_string(round));
        const client::Reply backup =
            client::call(server->port, &admin, "GET", "/api/v1/settings/backup");
        ASSERT_EQ(backup.status, 200);
        const std::string marker = "after backup " + std::to_string(round);
        ASSERT_EQ(
            client::call(server->port, &admin, "POST", "/api/v1/expenses", expense(marker, 100))
                .status,
            201);
        const client::Reply before =
            client::call(server->port, &admin, "GET", "/api/v1/expenses?page_size=1");
        ASSERT_EQ(before.status, 200);
        const client::Reply answer = killDuring(
            [&] {
                return client::call(server->port, &admin, "POST", "/api/v1/settings/restore",
                                    backup.body, "application/octet-stream");
            },
            std::chrono::milliseconds(600));
        const Json::Value after = checkAndRestart("SELECT count(*) AS n, sum(name='" + marker +
                                                  "') AS marked FROM ztl_expenses");
        const bool restored = after[0]["marked"].asInt() == 0;
        std::cout << "restore " << round << ": " << (restored ? "restored" : "old ledger") << ", "
                  << (answer.answered ? "answered" : "not answered") << std::endl;
        EXPECT_EQ(after[0]["n"].asInt(), before.json()["total"].asInt() - (restored ? 1 : 0));
        if (answer.status == 204) {
            EXPECT_TRUE(restored) << "an acknowledged restore was lost";
        }
    }
    std::cout << kills << " kills" << std::endl;
}

}  // namespace
}  // namespace ztl
