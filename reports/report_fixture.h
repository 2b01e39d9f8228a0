// A small ledger for the report tests: an administrator, a role-2 user and a role-3
// reader with current, savings and credit accounts in three currencies (one without an ISO
// code), entries on fixed past days and planned entries around today, and balance
// histories on fixed days. The ledger is described by the tables below, so that a test
// works out what a report must say from the same data it was built from, never by running
// the report's own SQL. Every test gets its own database, removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing.h"
#include "records/limited_rows.h"
#include "records/test_people.h"
#include "storage/repository.h"

namespace ztl::reporting {

using fixtures::admin;
using fixtures::day;
using fixtures::day0;
using fixtures::eur;
using fixtures::outcome;
using fixtures::reader;
using fixtures::usd;
using fixtures::user;
using fixtures::Who;

// A currency of the fixture's own without ISO code: the reports label it by its name.
inline constexpr std::int64_t shells = 9001;

struct Account {
    std::string kind;  // "current", "savings" or "credit"
    std::int64_t id;
    std::int64_t owner;
    std::int64_t currency;
    std::string name;
};

enum class Kind { income, expense, plannedIncome, plannedExpense };

struct Entry {
    Kind kind;
    std::int64_t account;  // a current account
    std::int64_t category;
    std::optional<double> amount;
    std::int64_t date;
    std::optional<int> status;  // planned entries only; none stores NULL (expenses)
    std::int64_t currency = 0;  // expenses: their own; 0 means the account's
};

// An account shared with a user who does not own it (to read or to book on: both see it).
struct Share {
    std::string kind;  // "current", "savings" or "credit"
    std::int64_t account;
    std::int64_t user;
};

struct HistoryRow {
    std::string kind;  // "current" or "savings"
    std::int64_t account;
    std::int64_t date;
    double amount;
};

class ReportLedger : public ::testing::Test {
protected:
    ReportLedger();
    ~ReportLedger() override;

    Repository& db() { return *db_; }
    // `readersToday`: the start of the reader's calendar day, when it is not the UTC one.
    Json::Value run(const std::string& name, Who who, const Filters& filters = {},
                    std::optional<std::int64_t> readersToday = std::nullopt);
    std::string tryRun(const std::string& name, Who who, const Filters& filters = {});

    // The account of that kind and id.
    const Account& account(const std::string& kind, std::int64_t id) const;
    bool visible(Who who, const Account& account) const {
        if (Role(who.role).administrator() || account.owner == who.id) return true;
        for (const Share& share : shares)
            if (share.kind == account.kind && share.account == account.id && share.user == who.id)
                return true;
        return false;
    }
    // The currency id of an entry: its own for expenses, its account's otherwise.
    std::int64_t currencyOf(const Entry& entry) const;
    // The stored balance of an account (the posting triggers have moved the openings).
    double balance(const Account& account);

    std::int64_t today = 0;  // start of the current UTC day
    std::vector<Account> accounts;
    std::vector<Entry> entries;
    std::vector<HistoryRow> history;
    std::vector<Share> shares;  // none in the ledger itself; a test may add some

private:
    fixtures::TemporaryDirectory directory_;  // outlives the connection to its database
    std::unique_ptr<Repository> db_;
};

// A number as the tests compare it: integers and reals alike, without trailing zeros.
std::string number(const Json::Value& value);
std::string number(double value);
// The label of a currency id as the reports give it.
std::string currencyLabel(std::int64_t currency);

}  // namespace ztl::reporting
