// How much listing expenses through browsePage costs over the bare page query.
//
// Builds a ledger of 100,000 expenses over 20 current accounts (two of them in dollars) in a
// temporary database, then times listings through ztl::browsePage (the answer's text, as the
// router sends it) and, side by side, the same
// work done bare on a second SQLite connection: the statement that counts the matching rows
// and sums them per currency (the "totals" of the answer) and the page SELECT that browse
// runs. A search ("q") calls the same SQL function on the bare side, which the bare
// connection gets as every connection of the program does: what is measured is what browse adds
// around the statements. Prints a line of the summary table per case (see bench/timing.h), then
// what browse spends on each of its steps (field metadata, totals, page query through the
// repository), what the same answer costs built as a JSON value and then written, what the
// totals cost over a bare count and over a GROUP BY, and what the search costs over SQLite's
// ASCII-only LIKE, so a ratio above the target shows why.
//
// Usage: records_browse [schema file]   (default: the source tree's schema file)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "core/json.h"
#include "core/testing.h"
#include "records/json_rows.h"
#include "records/records.h"
#include "storage/storage.h"

namespace {

using ztl::bench::Clock;

constexpr int accountCount = 20;
// Accounts from this one on keep dollars, and so do their expenses.
constexpr int firstDollarAccount = 19;
constexpr int expenseCount = 100000;
constexpr int runs = 31;
constexpr double target = 1.5;
// 2024-01-01 00:00:00 UTC; expenses are spread one per 5 minutes from there.
constexpr std::int64_t firstDate = 1704067200;
constexpr std::int64_t dateStep = 300;

double medianMicroseconds(const std::function<void()>& work) {
    return ztl::bench::medianMicroseconds(runs, work);
}

void populate(ztl::Repository& repository) {
    const Json::Value euro =
        ztl::single(repository.query("SELECT id FROM ztl_currencies WHERE iso='EUR'", {}))["id"];
    const Json::Value dollar =
        ztl::single(repository.query("SELECT id FROM ztl_currencies WHERE iso='USD'", {}))["id"];
    auto currencyOf = [&](int account) { return account >= firstDollarAccount ? dollar : euro; };
    repository.begin();
    repository.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,id_role) "
        "VALUES('bench',?,'Bench','','',1,1)",
        {std::string(64, '0')});
    repository.execute("INSERT INTO ztl_expenses_categories(name) VALUES('General')", {});
    for (int a = 1; a <= accountCount; ++a)
        repository.execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES(1,?,?,?)",
            {currencyOf(a), "Account " + std::to_string(a), 1000000.0});
    for (int i = 0; i < expenseCount; ++i) {
        // Amounts repeat in a long cycle so that sorting by amount has real work to do.
        double amount = static_cast<double>((i * 7919) % 100000) / 100.0 + 0.01;
        const int account = i % accountCount + 1;
        // Every seventh expense has a description, with letters beyond ASCII.
        Json::Value description =
            i % 7 == 0 ? Json::Value("Wochenmarkt am M\xC3\xBCnsterplatz") : Json::Value();
        repository.execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,description,"
            "amount,date) VALUES(?,?,1,?,?,?,?)",
            {account, currencyOf(account), "Expense " + std::to_string(i), description, amount,
             static_cast<Json::Int64>(firstDate + i * dateStep)});
    }
    repository.commit();
}

struct Case {
    const char* name;
    std::map<std::string, std::string> query;
    std::string clause;  // the filters' WHERE clause, "" for none
    std::vector<Json::Value> filterParams;
    std::string order;
    std::int64_t offset;
};

const std::string select =
    "SELECT *,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE "
    "id=ztl_entry.id_currency) AS currency FROM ztl_expenses AS ztl_entry";
// The matching rows counted and summed per currency: the total and the totals of a page, in
// one pass (ztl_totals, records/sql_functions.h).
const std::string totals =
    "SELECT ztl_totals(id_currency,amount) AS totals FROM ztl_expenses AS ztl_entry";
// For the breakdown: what a listing without totals counted, and the same sums by GROUP BY.
const std::string count = "SELECT count(*) AS count FROM ztl_expenses AS ztl_entry";
const std::string grouped =
    "SELECT id_currency,total(amount),count(*) FROM ztl_expenses AS ztl_entry";

// The bare work of one listing: the total and totals of the matching rows and the page of 50.
int bareListing(ztl::bench::Bare& bare, const Case& c) {
    bare.run(totals + c.clause, c.filterParams);
    std::vector<Json::Value> params = c.filterParams;
    params.emplace_back(Json::Int64(50));
    params.emplace_back(static_cast<Json::Int64>(c.offset));
    return bare.run(select + c.clause + " ORDER BY " + c.order + " LIMIT ? OFFSET ?", params);
}

// Times every case through browse and bare, side by side, prints their line of the summary
// table and where browse's time goes. Returns whether every case met the target.
bool measure(ztl::Repository& repository, ztl::bench::Bare& bare, const ztl::Resource& expenses,
             const std::vector<Case>& cases) {
    bool allMet = true;
    std::vector<std::string> notes;
    for (const Case& c : cases) {
        ztl::Request request;
        request.method = "GET";
        request.query = c.query;
        Json::Value page = ztl::browse(repository, expenses, request, 1, 1, 0);
        int bareRows = bareListing(bare, c);
        if (static_cast<int>(page["items"].size()) != bareRows)
            throw std::runtime_error(std::string("Row counts differ for ") + c.name);
        if (ztl::browsePage(repository, expenses, request, 1, 1) != ztl::json(page))
            throw std::runtime_error(std::string("The answer's texts differ for ") + c.name);

        const auto [browsed, direct] = ztl::bench::sideBySide(
            runs, [&] { ztl::browsePage(repository, expenses, request, 1, 1); },
            [&] { bareListing(bare, c); });
        allMet = allMet && browsed / direct <= target;
        ztl::bench::timeRow(std::string("listing: ") + c.name, browsed, direct, target);

        // Where browse's time goes: its statements, each through the repository.
        std::vector<Json::Value> pageParams = c.filterParams;
        pageParams.emplace_back(Json::Int64(50));
        pageParams.emplace_back(static_cast<Json::Int64>(c.offset));
        double metadata = medianMicroseconds([&] { ztl::fields(repository, expenses); });
        double summed =
            medianMicroseconds([&] { repository.query(totals + c.clause, c.filterParams); });
        double counted = medianMicroseconds([&] { bare.run(count + c.clause, c.filterParams); });
        double groupedBy = medianMicroseconds(
            [&] { bare.run(grouped + c.clause + " GROUP BY 1 ORDER BY 1", c.filterParams); });
        double rows = medianMicroseconds([&] {
            repository.query(select + c.clause + " ORDER BY " + c.order + " LIMIT ? OFFSET ?",
                             pageParams);
        });
        // The page's rows as text: written while the statement steps, and as values first.
        const std::string pageSql =
            select + c.clause + " ORDER BY " + c.order + " LIMIT ? OFFSET ?";
        double straight = medianMicroseconds([&] {
            ztl::JsonRows text;
            repository.eachRow(pageSql, pageParams,
                               [&](const ztl::RowView& row) { text.add(row); });
        });
        double valued =
            medianMicroseconds([&] { ztl::json(repository.query(pageSql, pageParams)); });
        char line[400];
        std::snprintf(line, sizeof line,
                      "%-30s fields %.1f us, totals %.1f us (bare: a count alone %.1f us, GROUP "
                      "BY with total() %.1f us), page via repository %.1f us; the page's rows "
                      "as text written straight %.1f us, as values then written %.1f us",
                      c.name, metadata, summed, counted, groupedBy, rows, straight, valued);
        notes.emplace_back(line);
    }
    std::printf("Breakdown of browse (medians):\n");
    for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
    return allMet;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::filesystem::path schema = argc > 1 ? argv[1] : ZENTALLY_SCHEMA_FILE;
        const ztl::fixtures::TemporaryDirectory directory;
        std::filesystem::path file = directory / "ledger.sqlite";

        auto repository = ztl::openDatabase(file);
        ztl::prepareDatabase(*repository, schema);
        auto built = Clock::now();
        populate(*repository);
        std::printf("Ledger of %d expenses over %d accounts built in %.1f s\n", expenseCount,
                    accountCount, std::chrono::duration<double>(Clock::now() - built).count());

        const ztl::Resource& expenses = ztl::resourceFor("expenses");
        const std::int64_t from = firstDate + 20000 * dateStep;
        const std::int64_t to = firstDate + 60000 * dateStep;
        // A search is sent raw, as it comes in the address, and bound decoded.
        const std::string search = " WHERE (ztl_contains(name,?) OR ztl_contains(description,?))";
        const std::vector<Case> cases = {
            {"first page", {}, "", {}, "id,id", 0},
            {"page at offset 50,000", {{"page", "1001"}}, "", {}, "id,id", 50000},
            {"sorted by amount", {{"sort", "amount"}}, "", {}, "amount ASC,id", 0},
            {"account and date range",
             {{"id_account", "7"}, {"from", std::to_string(from)}, {"to", std::to_string(to)}},
             " WHERE date>=? AND id_account=? AND date<=?",
             {Json::Int64(from), 7, Json::Int64(to)},
             "id,id",
             0},
            {"totals of an amount range",
             {{"amount_from", "100"}, {"amount_to", "500.5"}},
             " WHERE amount>=? AND amount<=?",
             {100.0, 500.5},
             "id,id",
             0},
            {"search q, 11,111 rows match",
             {{"q", "EXPENSE+4"}},
             search,
             {"expense 4", "expense 4"},
             "id,id",
             0},
            {"search q beyond ASCII",
             {{"q", "M%C3%9CNSTER"}},
             search,
             {"m\xC3\xBCnster", "m\xC3\xBCnster"},
             "id,id",
             0},
            {"search q, nothing matches",
             {{"q", "nowhere"}},
             search,
             {"nowhere", "nowhere"},
             "id,id",
             0},
            {"search q and date range",
             {{"q", "expense"}, {"from", std::to_string(from)}, {"to", std::to_string(to)}},
             " WHERE date>=? AND date<=? AND (ztl_contains(name,?) OR "
             "ztl_contains(description,?))",
             {Json::Int64(from), Json::Int64(to), "expense", "expense"},
             "id,id",
             0},
        };

        ztl::bench::Bare bare(file);
        bool allMet = measure(*repository, bare, expenses, cases);

        // What the Unicode case fold costs over SQLite's own LIKE, which folds ASCII only and
        // reads % and _ as wildcards: the same scan, bare, both ways.
        const auto [folded, liked] = ztl::bench::sideBySide(
            runs,
            [&] {
                bare.run(totals + search, {"expense 4", "expense 4"});
            },
            [&] {
                bare.run(totals + " WHERE (name LIKE ? OR description LIKE ?)",
                         {"%expense 4%", "%expense 4%"});
            });
        std::printf("Search over 100,000 rows, bare: ztl_contains %.1f us, LIKE %.1f us (%.2fx)\n",
                    folded, liked, folded / liked);

        std::printf("\n%s\n", allMet ? "Every case within 1.5x of the bare query"
                                     : "Some cases miss 1.5x of the bare query");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "records_browse: %s\n", e.what());
        return 1;
    }
}
