#include "records/ledger_fixture.h"

#include "core/json.h"
#include "core/password.h"
#include "storage/storage.h"
#include "storage/testing.h"

namespace ztl::ledger {
namespace {

using fixtures::storedPassword;

void populate(Repository& db) {
    const std::vector<Json::Value> none;
    for (const char* row : {"'admin','Ada','Ada','Admin',1,1", "'bob','Bob','Bob','User',0,2",
                            "'rita','  ','Rita','Reader',0,3"})
        db.execute(std::string("INSERT INTO ztl_users(username,displayname,firstname,lastname,"
                               "is_admin,id_role,password) VALUES(") +
                       row + ",?)",
                   {storedPassword()});
    db.execute("INSERT INTO ztl_expenses_categories(name) VALUES('Food'),('Rent')", none);
    db.execute("INSERT INTO ztl_banks(name,id_country) VALUES('First Bank',57)", none);
    db.execute(
        "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) VALUES"
        "(1,42,'Admin EUR',1000),(2,42,'Bob EUR',500),(2,140,'Bob USD',NULL),"
        "(3,42,'Rita EUR',100),(2,42,'Bob second EUR',200),(2,140,'Bob dollars',10)",
        none);
    db.execute(
        "INSERT INTO ztl_accounts_savings(id_user,id_currency,name,amount) VALUES"
        "(1,42,'Admin savings',50),(2,140,'Bob savings',70),(3,42,'Rita savings',5)",
        none);
    db.execute(
        "INSERT INTO ztl_accounts_credit(id_user,id_currency,id_current_account,name,amount) "
        "VALUES(2,42,2,'Bob card',0)",
        none);
    // The posting triggers move the balances: see the account constants.
    db.execute(
        "INSERT INTO ztl_income(id_account,name,amount,date) VALUES"
        "(1,'Salary',300,1704067200),(2,'Wage',200,1704153600),(4,'Gift',20,1704240000),"
        "(2,'Bonus',50,1704326400)",
        none);
    db.execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,id_category,name,amount,date) VALUES"
        "(1,42,1,'Groceries',40,1704067200),(2,42,1,'Lunch',12.5,1704153600),"
        "(2,42,2,'Rent',100,1704240000),(4,42,1,'Coffee',3,1704326400),"
        "(5,42,1,'Books',30,1704412800)",
        none);
    db.execute(
        "INSERT INTO ztl_income_planned(id_account,name,amount,date,status) VALUES"
        "(2,'Refund',15,1706745600,0),(1,'Dividend',80,1706832000,2)",
        none);
    db.execute(
        "INSERT INTO ztl_expenses_planned(id_account,id_currency,name,amount,date) VALUES"
        "(2,42,'Holiday',400,1709251200)",
        none);
    db.execute(
        "INSERT INTO ztl_expenses_recurring(id_account,name,amount,interval_count,interval_unit,"
        "date) VALUES(2,'Phone',20,1,'month',1704067200)",
        none);
    db.execute(
        "INSERT INTO ztl_income_recurring(id_account,name,amount,interval_count,interval_unit,"
        "date) VALUES(2,'Wage',200,1,'month',1704153600)",
        none);
    db.execute(
        "INSERT INTO ztl_debts(id_account,name,amount,date,status) VALUES"
        "(2,'Car loan',5000,1704067200,1)",
        none);
    db.execute(
        "INSERT INTO ztl_taxes(id_account,name,amount,date) VALUES(1,'Property tax',250,"
        "1704067200)",
        none);
}

}  // namespace

Ledger::Ledger() {
    db_ = openDatabase(directory_ / "ledger.sqlite");
    prepareDatabase(*db_, fixtures::schemaPath());
    populate(*db_);
}

Ledger::~Ledger() = default;

Json::Value Ledger::list(const std::string& path, Who who,
                         const std::map<std::string, std::string>& query) {
    Request request;
    request.method = "GET";
    request.query = query;
    Json::Value page = browse(*db_, resourceFor(path), request, who.role, who.id, 0);
    // The router answers a listing with the text written straight from the rows: every page a
    // test lists must come out of it byte for byte as the value's text.
    EXPECT_EQ(browsePage(*db_, resourceFor(path), request, who.role, who.id), json(page))
        << path << " as " << who.name;
    return page;
}

Json::Value Ledger::read(const std::string& path, Who who, std::int64_t id) {
    Request request;
    request.method = "GET";
    return browse(*db_, resourceFor(path), request, who.role, who.id, id);
}

Json::Value Ledger::write(const std::string& method, const std::string& path, Who who,
                          std::int64_t id, const std::string& body) {
    const Resource& resource = resourceFor(path);
    checkWrite(*db_, resource, method, who.role, who.id, id);
    Json::Value decoded = method == "DELETE" ? Json::Value() : parseJson(body);
    bool deleted = false;
    Json::Value result =
        writeResource(*db_, resource, method, decoded, who.role, who.id, id, deleted);
    EXPECT_EQ(deleted, method == "DELETE");
    return result;
}

std::string Ledger::tryWrite(const std::string& method, const std::string& path, Who who,
                             std::int64_t id, const std::string& body) {
    return outcome([&] { write(method, path, who, id, body); });
}

// Returned as JSON so that a NULL balance stays distinct from 0.
Json::Value Ledger::balance(std::int64_t account) {
    return single(
        db_->query("SELECT amount FROM ztl_accounts_current WHERE id=?", {account}))["amount"];
}

// A table name cannot be bound as a parameter, so it is joined into the SQL and must be a plain
// table name.
std::int64_t Ledger::count(const std::string& table) {
    return single(db_->query("SELECT count(*) AS n FROM " + table, {}))["n"].asInt64();
}

// Rows 5, 2 and 3 give "5,2,3", so one comparison checks both choice and order; an empty page
// gives an empty string.
std::string Ledger::ids(const Json::Value& page) {
    std::string text;
    for (const Json::Value& item : page["items"]) {
        if (!text.empty()) text += ",";
        text += std::to_string(item["id"].asInt64());
    }
    return text;
}

}  // namespace ztl::ledger
