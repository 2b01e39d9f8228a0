// The import preview and commit on a small ledger: any request is either refused with an
// expected error or previewed; committing every row the preview accepts posts each of them
// once, so the account's balance stays its opening balance minus the imported expenses plus
// the imported income.
#include <cmath>

#include "core/error.h"
#include "core/json.h"
#include "exchange/exchange.h"
#include "fuzz/fuzz.h"
#include "storage/storage.h"
#include "storage/testing.h"

namespace {

// Used to create the account, to check its balance and to reset it, so the three cannot drift
// apart.
constexpr double opening = 1000;

ztl::Repository& ledger() {
    using namespace ztl;
    static const fuzz::Scratch folder;
    static const std::unique_ptr<Repository> database = [] {
        auto opened = openDatabase(folder.path() / "ledger.sqlite");
        prepareDatabase(*opened, fuzz::share() / "db" / "zentally.sql");
        fixtures::install(*opened);
        opened->execute(
            "INSERT INTO ztl_accounts_current(id,id_user,id_currency,name,amount) "
            "VALUES(1,1,42,'Giro',?)",
            {opening});
        opened->execute("INSERT INTO ztl_expenses_categories(id,name) VALUES(1,'Food')", {});
        opened->execute("INSERT INTO ztl_import_rules(payee,id_category) VALUES('bak',1)", {});
        return opened;
    }();
    return *database;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    Repository& database = ledger();
    Json::Value input;
    try {
        input = parseJson(fuzz::bytes(data, size));
    } catch (const Error&) {
        return 0;
    }
    try {
        const Json::Value preview = previewExpenses(database, input, 1, 1);
        Json::Value chosen(Json::arrayValue);
        for (Json::ArrayIndex i = 0; i < preview["rows"].size(); ++i)
            if (preview["rows"][i]["error"].isNull()) chosen.append(i);
        if (!chosen.empty())
            commitExpenses(database, preview, chosen, 1, 1, input.get("categories", Json::Value()));
    } catch (const Error& error) {
        fuzz::require(error.status == 409 || error.status == 422, "an expected refusal");
    }
    const Json::Value totals = database.query(
        "SELECT (SELECT amount FROM ztl_accounts_current WHERE id=1) AS balance,"
        " (SELECT coalesce(sum(amount),0) FROM ztl_expenses) AS spent,"
        " (SELECT coalesce(sum(amount),0) FROM ztl_income) AS earned",
        {});
    const double balance = totals[0]["balance"].asDouble();
    const double spent = totals[0]["spent"].asDouble();
    const double earned = totals[0]["earned"].asDouble();
    fuzz::require(std::fabs(balance - (opening - spent + earned)) <
                      0.005 * (1 + (std::fabs(spent) + std::fabs(earned)) / 1e6),
                  "the balance is the opening balance minus the imported expenses plus the "
                  "imported income");
    database.execute("DELETE FROM ztl_expenses", {});
    database.execute("DELETE FROM ztl_income", {});
    database.execute("UPDATE ztl_accounts_current SET amount=? WHERE id=1", {opening});
    database.execute("DELETE FROM ztl_account_history_current", {});
    return 0;
}
