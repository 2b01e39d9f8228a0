// Several users at once on the real program over loopback: mixed writes and reads from
// many clients, then a check of everything the clients were told against what the server
// holds; and clients beyond the connection limit, which must be turned away cleanly.
// Every loop is bounded by a count; the seed of the random mix is printed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/testing.h"
#include "server/listener.h"
#include "server/test_support.h"

namespace ztl {
namespace {

using client::Browser;

// Shared by the administrator and every added user. It is pasted unescaped into JSON bodies, so it
// must hold no quote or backslash.
const std::string password = "a long test password";

// Integer arithmetic keeps the text exact: 101234 gives "1012" + "." + "34", and 123405 needs the
// padding zero to give "1234.05". Cents must not be negative, or the remainder would put a second
// minus sign after the point.
std::string amountText(std::int64_t cents) {
    return std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
           std::to_string(cents % 100);
}

// What one user's clients were told.
struct Account {
    std::string prefix;  // every record name of the user starts with it
    Browser browser;
    std::int64_t id = 0;
    std::int64_t openingCents = 0;
    std::mutex mutex;
    std::map<std::int64_t, std::int64_t> expenses;  // id -> cents, acknowledged
    std::map<std::int64_t, std::int64_t> income;
    std::string sharedPrefix;  // records of an account shared with him start with it; or ""
};

// Problems seen by the client threads, reported by the test's own thread.
class Problems {
public:
    void add(const std::string& text) {
        std::lock_guard lock(mutex);
        // Only the first 50 texts are kept, but the count goes on, so a flood of failures stays
        // readable and its size is still reported.
        if (texts.size() < 50) texts.push_back(text);
        ++count;
    }
    // Takes no lock, so it may run only after the threads that call add() have been joined.
    void report() {
        for (const auto& text : texts) ADD_FAILURE() << text;
        EXPECT_EQ(count, 0u);
    }

private:
    std::mutex mutex;
    std::vector<std::string> texts;
    std::size_t count = 0;
};

std::string describe(const std::string& what, const client::Reply& answer) {
    return what + ": " + (answer.answered ? std::to_string(answer.status) : "no answer") + " " +
           answer.body.substr(0, 200);
}

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<program::Server>(directory.path());
        ASSERT_TRUE(server->running());
        port = server->port;
        ASSERT_TRUE(client::setUp(port, password));
        admin = client::signIn(port, "admin", password);
        ASSERT_FALSE(admin.cookie.empty());
        const client::Reply currencies =
            client::call(port, &admin, "GET", "/api/v1/lookups/currencies?page=1");
        for (const Json::Value& row : currencies.json())
            if (row["label"].asString() == "Euro (EUR)") euro = row["id"].asInt64();
        ASSERT_NE(euro, 0);
    }

    Browser addUser(const std::string& name, int role) {
        const client::Reply made =
            client::call(port, &admin, "POST", "/api/v1/users",
                         R"({"username":")" + name + R"(","password":")" + password +
                             R"(","id_role":)" + std::to_string(role) + "}");
        EXPECT_EQ(made.status, 201) << made.body;
        return client::signIn(port, name, password);
    }

    fixtures::TemporaryDirectory directory;
    std::unique_ptr<program::Server> server;
    std::uint16_t port = 0;
    Browser admin;
    std::int64_t euro = 0;
};

TEST_F(LoadTest, ManyClientsOfSeveralUsersLoseAndMixUpNothing) {
    // Under the sanitizers each request and each sign-in costs several times as much.
#ifdef ZENTALLY_SANITIZED
    constexpr int users = 3, threadsPerUser = 3, rounds = 12;
#else
    constexpr int users = 4, threadsPerUser = 4, rounds = 30;
#endif
    const unsigned seed = std::random_device{}();
    std::cout << "load seed " << seed << std::endl;

    std::vector<std::unique_ptr<Account>> accounts;
    for (int u = 0; u < users; ++u) {
        auto account = std::make_unique<Account>();
        account->prefix = "user" + std::to_string(u) + " ";
        account->browser = addUser("user" + std::to_string(u), 2);
        ASSERT_FALSE(account->browser.cookie.empty());
        account->openingCents = 100000 + 1234 * u;
        const client::Reply made =
            client::call(port, &account->browser, "POST", "/api/v1/accounts/current",
                         R"({"name":")" + account->prefix + R"(account","amount":)" +
                             amountText(account->openingCents) + R"(,"id_currency":)" +
                             std::to_string(euro) + "}");
        ASSERT_EQ(made.status, 201) << made.body;
        account->id = made.json()["id"].asInt64();
        accounts.push_back(std::move(account));
    }
    const Browser reader = addUser("reader", 3);
    ASSERT_FALSE(reader.cookie.empty());
    // The first user shares his account to read with the second user and the reader: they see
    // its records, and nobody else's, while nobody but the first user books on it.
    const auto idOf = [&](const Browser& browser) {
        return client::call(port, &browser, "GET", "/api/v1/auth/me").json()["id"].asInt64();
    };
    const client::Reply shared =
        client::call(port, &accounts[0]->browser, "PUT",
                     "/api/v1/accounts/current/" + std::to_string(accounts[0]->id) + "/shares",
                     R"({"shares":[{"id_user":)" + std::to_string(idOf(accounts[1]->browser)) +
                         R"(,"may_write":false},{"id_user":)" + std::to_string(idOf(reader)) +
                         R"(,"may_write":false}]})");
    ASSERT_EQ(shared.status, 200) << shared.body;
    accounts[1]->sharedPrefix = accounts[0]->prefix;

    Problems problems;
    auto expectOk = [&](const std::string& what, const client::Reply& answer, int status) {
        if (answer.status != status || (answer.json().isNull() && status != 204)) {
            problems.add(describe(what, answer));
            return false;
        }
        return true;
    };
    // Every listed record of a user's own listing is his, or of the account shared with him.
    auto expectOwn = [&](const std::string& what, const client::Reply& answer,
                         const Account& account) {
        if (!expectOk(what, answer, 200)) return;
        for (const Json::Value& item : answer.json()["items"]) {
            const std::string name = item["name"].asString();
            if (!name.starts_with(account.prefix) &&
                (account.sharedPrefix.empty() || !name.starts_with(account.sharedPrefix)))
                problems.add(what + " shows another user's record " + name);
        }
    };

    auto client = [&](Account& account, int thread) {
        std::mt19937 random(seed + 1000 * thread + static_cast<unsigned>(account.id));
        const std::string base = account.prefix + std::to_string(thread) + "-";
        for (int round = 0; round < rounds; ++round) {
            const std::int64_t cents =
                std::uniform_int_distribution<std::int64_t>(1, 99999)(random);
            const std::string name = base + std::to_string(round);
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
                case 0:
                case 1:
                case 2:
                case 3: {
                    const client::Reply made = client::call(
                        port, &account.browser, "POST", "/api/v1/expenses",
                        R"({"name":")" + name + R"(","amount":)" + amountText(cents) +
                            R"(,"date":1700000000,"id_account":)" + std::to_string(account.id) +
                            R"(,"id_currency":)" + std::to_string(euro) + "}");
                    if (!expectOk("expense " + name, made, 201)) break;
                    if (made.json()["name"].asString() != name ||
                        std::llround(made.json()["amount"].asDouble() * 100) != cents)
                        problems.add(describe("expense answer " + name, made));
                    std::lock_guard lock(account.mutex);
                    account.expenses[made.json()["id"].asInt64()] = cents;
                    break;
                }
                case 4:
                case 5: {
                    const client::Reply made =
                        client::call(port, &account.browser, "POST", "/api/v1/income",
                                     R"({"name":")" + name + R"(","amount":)" + amountText(cents) +
                                         R"(,"date":1700000000,"id_account":)" +
                                         std::to_string(account.id) + "}");
                    if (!expectOk("income " + name, made, 201)) break;
                    std::lock_guard lock(account.mutex);
                    account.income[made.json()["id"].asInt64()] = cents;
                    break;
                }
                case 6:
                    expectOwn("expense listing",
                              client::call(port, &account.browser, "GET",
                                           "/api/v1/expenses?page=1&sort=-id"),
                              account);
                    break;
                case 7:
                    expectOk("dashboard",
                             client::call(port, &account.browser, "GET", "/api/v1/dashboard"), 200);
                    break;
                case 8:
                    expectOk(
                        "spending report",
                        client::call(port, &account.browser, "GET", "/api/v1/reports/spending"),
                        200);
                    break;
                default:
                    expectOwn("income listing",
                              client::call(port, &account.browser, "GET", "/api/v1/income?page=1"),
                              account);
                    break;
            }
        }
    };

    std::vector<std::thread> threads;
    for (auto& account : accounts)
        for (int t = 0; t < threadsPerUser; ++t)
            threads.emplace_back(client, std::ref(*account), t);
    // A read-only user reads alongside and sees the shared account's records alone; the user
    // it is shared with to read cannot book on it.
    threads.emplace_back([&] {
        Account& shared = *accounts[0];
        for (int round = 0; round < rounds; ++round) {
            const client::Reply listing =
                client::call(port, &reader, "GET", "/api/v1/expenses?page=1");
            if (expectOk("reader listing", listing, 200))
                for (const Json::Value& item : listing.json()["items"])
                    if (!item["name"].asString().starts_with(shared.prefix))
                        problems.add("the reader sees " + item["name"].asString());
            const client::Reply booked = client::call(
                port, &accounts[1]->browser, "POST", "/api/v1/expenses",
                R"({"name":"intruder","amount":1,"date":1700000000,"id_account":)" +
                    std::to_string(shared.id) + R"(,"id_currency":)" + std::to_string(euro) + "}");
            if (booked.status != 403) problems.add(describe("booking on a read share", booked));
            expectOk("reader dashboard", client::call(port, &reader, "GET", "/api/v1/dashboard"),
                     200);
        }
    });
    for (auto& thread : threads) thread.join();
    problems.report();
    // The shared account's records are all there for the reader.
    const client::Reply seen = client::call(port, &reader, "GET", "/api/v1/expenses?page=1");
    ASSERT_EQ(seen.status, 200) << seen.body;
    EXPECT_EQ(seen.json()["total"].asUInt64(), accounts[0]->expenses.size());

    // Every acknowledged write is there, nothing else is, and each balance adds up.
    for (auto& account : accounts) {
        SCOPED_TRACE(account->prefix);
        for (const auto& [resource, acknowledged] :
             {std::pair{"expenses", &account->expenses}, std::pair{"income", &account->income}}) {
            std::map<std::int64_t, std::int64_t> stored;
            for (int page = 1; page <= 20; ++page) {
                const client::Reply listing =
                    client::call(port, &account->browser, "GET",
                                 std::string("/api/v1/") + resource +
                                     "?page_size=100&page=" + std::to_string(page));
                ASSERT_EQ(listing.status, 200) << listing.body;
                for (const Json::Value& item : listing.json()["items"])
                    if (item["id_account"].asInt64() == account->id)
                        stored[item["id"].asInt64()] =
                            std::llround(item["amount"].asDouble() * 100);
                if (listing.json()["items"].size() < 100) break;
            }
            EXPECT_EQ(stored, *acknowledged) << resource;
        }
        std::int64_t expected = account->openingCents;
        for (const auto& [id, cents] : account->income) expected += cents;
        for (const auto& [id, cents] : account->expenses) expected -= cents;
        const client::Reply stored =
            client::call(port, &account->browser, "GET",
                         "/api/v1/accounts/current/" + std::to_string(account->id));
        ASSERT_EQ(stored.status, 200) << stored.body;
        EXPECT_EQ(std::llround(stored.json()["amount"].asDouble() * 100), expected);
    }
    EXPECT_EQ(server->stop(), 0);
}

// What became of a request on `connection`, waiting at most its patience: "answered",
// "closed" (by the server, also by a reset) or "hung".
std::string outcome(client::Connection& connection) {
    const client::Received received = connection.receive();
    if (received.timedOut) return "hung";
    if (received.bytes.starts_with("HTTP/1.1 200")) return "answered";
    return received.bytes.empty() ? "closed" : "other: " + received.bytes.substr(0, 40);
}

// A connection that waits for the server to answer or close, at most 20 seconds.
std::unique_ptr<client::Connection> connect(std::uint16_t port) {
    return std::make_unique<client::Connection>("127.0.0.1", port, std::chrono::seconds(20));
}

// "Connection: close" asks the server to end the stream after its answer; otherwise outcome()
// would wait for its timeout and report "hung".
std::string health(std::uint16_t port) {
    return "GET /api/v1/system/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

TEST_F(LoadTest, ClientsBeyondTheConnectionLimitAreTurnedAwayNotLeftHanging) {
    // The limit taken up by clients that connect and say nothing.
    std::vector<std::unique_ptr<client::Connection>> idle;
    for (unsigned i = 0; i < Listener::connectionLimit; ++i) {
        idle.push_back(connect(port));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto beyond = connect(port);
    ASSERT_TRUE(beyond->connected());
    beyond->send(health(port));
    EXPECT_EQ(outcome(*beyond), "closed");

    // Once they leave, the server serves again.
    idle.clear();
    std::string served;
    for (int attempt = 0; attempt < 100 && served != "answered"; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto again = connect(port);
        again->send(health(port));
        served = outcome(*again);
    }
    EXPECT_EQ(served, "answered");

    // A burst of more clients than the limit at once: each is answered or turned away.
    constexpr int burst = 150;
    std::vector<std::string> outcomes(burst);
    std::vector<std::thread> threads;
    std::atomic<int> ready = 0;
    for (int i = 0; i < burst; ++i) {
        threads.emplace_back([&, i] {
            const auto connection = connect(port);
            ++ready;
            for (int spin = 0; spin < 2000 && ready < burst; ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            connection->send(health(port));
            outcomes[i] = outcome(*connection);
        });
    }
    for (auto& thread : threads) thread.join();
    std::map<std::string, int> tally;
    for (const auto& outcome : outcomes) ++tally[outcome];
    EXPECT_EQ(tally["answered"] + tally["closed"], burst) << ::testing::PrintToString(tally);
    EXPECT_GT(tally["answered"], 0);
    EXPECT_EQ(server->stop(), 0);
}

}  // namespace
}  // namespace ztl
