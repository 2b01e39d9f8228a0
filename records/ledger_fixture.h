// A small ledger for the records tests: a new database prepared from the build tree's schema
// file, with an administrator, a role-2 user and a role-3 reader, each with accounts and
// entries. Every test gets its own database, removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/testing.h"
#include "records/records.h"
#include "records/test_people.h"
#include "storage/repository.h"

namespace ztl::ledger {

using fixtures::admin;
using fixtures::day;
using fixtures::day0;
using fixtures::eur;
using fixtures::outcome;
using fixtures::reader;
using fixtures::usd;
using fixtures::user;
using fixtures::Who;

// Current accounts, with their opening balances before the fixture's postings.
inline constexpr std::int64_t adminAccount = 1;   // EUR, 1000 → 1260 after postings
inline constexpr std::int64_t userAccount = 2;    // EUR, 500 → 637.5
inline constexpr std::int64_t userNoBalance = 3;  // USD, no opening balance
inline constexpr std::int64_t readerAccount = 4;  // EUR, 100 → 117
inline constexpr std::int64_t userSecond = 5;     // EUR, 200 → 170
inline constexpr std::int64_t userDollars = 6;    // USD, 10

class Ledger : public ::testing::Test {
protected:
    Ledger();
    ~Ledger() override;

    Repository& db() { return *db_; }

    Json::Value list(const std::string& path, Who who,
                     const std::map<std::string, std::string>& query = {});
    Json::Value read(const std::string& path, Who who, std::int64_t id);
    // Writes through writeResource with `body` as the JSON request body.
    Json::Value write(const std::string& method, const std::string& path, Who who, std::int64_t id,
                      const std::string& body = "");
    // The outcome of such a write ("ok" or "code status").
    std::string tryWrite(const std::string& method, const std::string& path, Who who,
                         std::int64_t id, const std::string& body = "");

    Json::Value balance(std::int64_t account);
    std::int64_t count(const std::string& table);
    // The ids of the rows of a listing's page, in order.
    static std::string ids(const Json::Value& page);

private:
    fixtures::TemporaryDirectory directory_;  // outlives the connection to its database
    std::unique_ptr<Repository> db_;
};

}  // namespace ztl::ledger
