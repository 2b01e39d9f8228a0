#include <json/value.h>

#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "records/json_rows.h"
#include "records/records.h"
#include "records/selection.h"
#include "records/sql_functions.h"
#include "records/visibility.h"

namespace ztl {

std::string currencyMemberOf(const Resource& resource) {
    if (resource.table == "ztl_users") return "";
    if (!resource.ownerColumn.empty() && resource.ownCurrency) return "currency";
    if (resource.ownerColumn == "id_account") return "account_currency";
    return "";
}
namespace {

// Pages of defaultPageSize rows unless asked otherwise, at most largestPageSize rows, at most
// lastPage pages deep.

const Json::Value* columnNamed(const Json::Value& columns, const std::string& name) {
    for (const Json::Value& column : columns)
        if (column["name"].asString() == name) return &column;
    return nullptr;
}

bool hasColumn(const Json::Value& columns, const std::string& name) {
    return columnNamed(columns, name) != nullptr;
}

// What a row shows: never the password hash or the admin flag of users, and the currency
// code of the record's own currency or of its current account's.
std::string selectList(const Resource& resource) {
    if (resource.table == "ztl_users") return "id,username,firstname,lastname,displayname,id_role";
    const std::string member = currencyMemberOf(resource);
    if (member == "currency")
        return "*,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE id=ztl_entry.id_currency) "
               "AS currency";
    if (member == "account_currency")
        return "*,(SELECT COALESCE(iso,name) FROM ztl_currencies WHERE id=(SELECT a.id_currency "
               "FROM ztl_accounts_current a WHERE a.id=ztl_entry.id_account)) AS account_currency";
    return "*";
}

// The rows a user may see: the accounts he sees and the rows that hang off them, chosen as
// every other reader chooses them (records/selection.h). Shared types (categories, banks, ...)
// and the users have no owner.
AccountCondition ownerCondition(const Resource& resource, Role role, std::int64_t userId) {
    if (resource.ownerColumn == "id_user") return visibleRows(role, userId, resource.table, "", "");
    if (resource.ownerColumn != "id_account") return {};
    return visibleRows(role, userId, "ztl_accounts_current", "", "id_account");
}

// What telling a row's changeability takes: its id, the column that names its owner (null
// when the type lacks it) and the accounts it names (its members of accountColumns).
struct RowOwner {
    Json::Value id;
    Json::Value user;                         // id_user
    Json::Value accounts{Json::objectValue};  // id_account, id_to_savings, ...
};

// What the user may do with each row of a page of an owner-scoped type, beyond reading it.
struct PageRights {
    // The ids of the rows he may not change: rows hanging off an account he may not book on
    // (shared with him to read, or a transfer's far end he may not book on), an account row
    // that stays its owner's, and every row for a role that writes nothing. The pages offer
    // no action on them.
    Json::Value readonly{Json::arrayValue};
    // Of an account type: the ids of the accounts he may book on (his own, those shared with
    // him to write, every one for an administrator), which the forms offer for a booking; an
    // account row he may not change may still be one. Null for other types.
    Json::Value bookable;
    // Of a type whose rows name a far end (a transfer's other account): the ids among
    // readonly of the rows he may book on at their own account but not at the far end, so
    // that a page can say why the row on his own account is not his to change. Null for
    // other types.
    Json::Value farEnd;
};

// Whether the rows of the type name a far end: an account besides their own.
bool namesFarEnd(const Resource& resource, const Json::Value& columns) {
    if (resource.ownerColumn != "id_account") return false;
    for (const AccountColumn& column : accountColumns)
        if (column.name != "id_account" && hasColumn(columns, std::string(column.name)))
            return true;
    return false;
}

PageRights pageRights(Repository& repository, const Resource& resource, const Json::Value& columns,
                      Role role, std::int64_t userId, const std::vector<RowOwner>& rows) {
    PageRights rights;
    const bool accounts = resource.ownerColumn == "id_user";
    if (accounts) rights.bookable = Json::Value(Json::arrayValue);
    if (namesFarEnd(resource, columns)) rights.farEnd = Json::Value(Json::arrayValue);
    AccountRights access(repository, role, userId);
    for (const RowOwner& row : rows) {
        if (accounts && (reachesEveryAccount(role) || access.mayWrite(resource.table, row.id)))
            rights.bookable.append(row.id);
        if (reachesEveryAccount(role)) continue;
        const bool changeable = accounts ? role.mayWrite() && ownsAccountOf(role, userId, row.user)
                                         : access.mayChangeEntry(row.accounts);
        if (changeable) continue;
        rights.readonly.append(row.id);
        const Json::Value& own = row.accounts["id_account"];
        if (!rights.farEnd.isNull() && role.mayWrite() &&
            (own.isNull() || access.mayWrite("ztl_accounts_current", own)))
            rights.farEnd.append(row.id);
    }
    return rights;
}

// The currency of a row's amount: its own, or its current account's. Empty for a type that
// holds no money (no amount, or no currency to count it in).
std::string currencyOf(const Json::Value& columns) {
    if (!hasColumn(columns, "amount")) return "";
    if (hasColumn(columns, "id_currency")) return "id_currency";
    if (hasColumn(columns, "id_account"))
        return "(SELECT a.id_currency FROM ztl_accounts_current a WHERE a.id=ztl_entry.id_account)";
    return "";
}

// An amount bound of a filter: plain decimal notation ("-12", "0.5"), as the pages send it,
// within the money limit. No exponent, no sign but a leading "-", no infinity.
double amountBound(std::string_view text) {
    std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view("0") : digits.substr(point + 1);
    auto decimal = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!decimal(whole) || !decimal(fraction)) throw Error(errors::invalidInput);
    double value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc() || end != text.data() + text.size() || !withinMoneyLimit(value))
        throw Error(errors::invalidInput);
    return value;
}

// "q": the rows whose name or description contains the text, whatever its case (see
// records/sql_functions.h). The raw query value is decoded here, since it is text, not a number
// or a column name. Adds nothing for the empty text, which every row contains.
void addSearch(const Request& request, const Json::Value& columns,
               std::vector<std::string>& conditions, std::vector<Json::Value>& params) {
    auto found = request.query.find("q");
    if (found == request.query.end()) return;
    std::vector<std::string> searched;
    for (const char* column : {"name", "description"})
        if (hasColumn(columns, column)) searched.push_back(containsCondition(column));
    if (searched.empty()) throw Error(errors::invalidInput);
    const std::string text = formDecoded(found->second);
    if (text.size() > longestSearch) throw Error(errors::invalidInput);
    if (text.empty()) return;
    std::string condition;
    for (const std::string& part : searched) {
        condition += condition.empty() ? "(" : " OR ";
        condition += part;
        params.emplace_back(text);
    }
    conditions.push_back(condition + ")");
}

// "sort" names a column, with a leading "-" for descending order.
std::string orderFor(const Resource& resource, const Request& request, const Json::Value& columns) {
    auto sort = request.query.find("sort");
    if (sort == request.query.end())
        return resource.table == "ztl_income" || resource.table == "ztl_income_planned"
                   ? "date DESC"
                   : "id";
    std::string column = sort->second;
    bool descending = !column.empty() && column.front() == '-';
    if (descending) column.erase(0, 1);
    const Json::Value* described = columnNamed(columns, column);
    if (column == "password" || column == "is_admin" || described == nullptr)
        throw Error(errors::invalidInput);
    // Text columns (names, descriptions, codes) sort as people read them, not by their bytes.
    const bool text = (*described)["type"].asString() == "TEXT";
    return column + (text ? std::string(" COLLATE ") + nameCollation : std::string()) +
           (descending ? " DESC" : " ASC");
}

// One listing's statements, worked out from the request before a row is read; for a page
// also its count and totals, already run.
struct Listing {
    Json::Value columns;
    std::string rowsSql;
    std::vector<Json::Value> params;  // of rowsSql
    std::int64_t page = 1;
    std::int64_t pageSize = defaultPageSize;
    Json::Value total;
    Json::Value totals;  // null for a type that holds no money
};

Listing prepare(Repository& repository, const Resource& resource, const Request& request, Role role,
                std::int64_t userId, std::int64_t id) {
    AccountCondition owner = ownerCondition(resource, role, userId);
    std::vector<std::string> conditions{owner.sql};
    std::vector<Json::Value> params = std::move(owner.params);
    Json::Value columns = fields(repository, resource);
    std::string order = "id";
    std::int64_t pageSize = defaultPageSize;
    std::int64_t page = 1;

    if (id != 0) {
        conditions.push_back("id=?");
        params.emplace_back(static_cast<Json::Int64>(id));
    } else {
        // What a filter's value is: a point in time, the id of a row it refers to, a plain
        // number, or an amount of money (which only types holding money have).
        enum class Value { time, reference, number, amount };
        struct Filter {
            const char* parameter;
            const char* column;
            const char* condition;
            Value value;
        };
        static constexpr Filter filters[] = {
            {"from", "date", "date>=?", Value::time},
            {"id_account", "id_account", "id_account=?", Value::reference},
            {"status", "status", "status=?", Value::number},
            {"to", "date", "date<=?", Value::time},
            {"id_category", "id_category", "id_category=?", Value::reference},
            {"id_currency", "id_currency", "id_currency=?", Value::reference},
            {"amount_from", "amount", "amount>=?", Value::amount},
            {"amount_to", "amount", "amount<=?", Value::amount},
        };
        for (const Filter& filter : filters) {
            auto found = request.query.find(filter.parameter);
            if (found == request.query.end()) continue;
            if (!hasColumn(columns, filter.column)) throw Error(errors::invalidInput);
            if (filter.value == Value::amount) {
                if (currencyOf(columns).empty()) throw Error(errors::invalidInput);
                conditions.push_back(filter.condition);
                params.emplace_back(amountBound(found->second));
                continue;
            }
            std::int64_t value = integer(found->second);
            if (filter.value == Value::time) checkTime(value);
            if (filter.value == Value::reference && value < 1) throw Error(errors::invalidInput);
            conditions.push_back(filter.condition);
            params.emplace_back(static_cast<Json::Int64>(value));
        }
        addSearch(request, columns, conditions, params);
        order = orderFor(resource, request, columns);
        page = queryInt(request, "page", 1);
        pageSize = queryInt(request, "page_size", defaultPageSize);
        if (page < 1 || page > lastPage || pageSize < 1 || pageSize > largestPageSize)
            throw Error(errors::invalidInput);
    }

    const std::string from = " FROM " + resource.table + " AS ztl_entry";
    const std::string clause = where(conditions);
    const std::string currency = currencyOf(columns);
    Json::Value total;
    Json::Value totals;
    if (id == 0 && currency.empty()) {
        total =
            single(repository.query("SELECT count(*) AS count" + from + clause, params))["count"];
    } else if (id == 0) {
        // The count comes with the sums per currency, from the same one pass over the rows.
        // The counts per currency add up to the rows that match.
        const Json::Value row = single(repository.query(
            "SELECT " + totalsExpression(currency, "amount") + " AS totals" + from + clause,
            params));
        totals = parseJson(row["totals"].asString())["totals"];
        std::int64_t counted = 0;
        for (const Json::Value& sum : totals) counted += sum["count"].asInt64();
        total = static_cast<Json::Int64>(counted);
    }
    params.emplace_back(static_cast<Json::Int64>(pageSize));
    params.emplace_back(static_cast<Json::Int64>(pageSize * (page - 1)));
    Listing listing;
    listing.columns = std::move(columns);
    listing.rowsSql = "SELECT " + selectList(resource) + from + clause + " ORDER BY " + order +
                      ",id LIMIT ? OFFSET ?";
    listing.params = std::move(params);
    listing.page = page;
    listing.pageSize = pageSize;
    listing.total = std::move(total);
    listing.totals = std::move(totals);
    return listing;
}

// A column's value as Repository::query reads it.
Json::Value scalar(const RowView& row, int column) {
    switch (row.type(column)) {
        case RowView::Type::integer:
            return static_cast<Json::Int64>(row.integer(column));
        case RowView::Type::real:
            return row.real(column);
        case RowView::Type::text: {
            const std::string_view text = row.text(column);
            return Json::Value(text.data(), text.data() + text.size());
        }
        case RowView::Type::null:
            break;
    }
    return Json::Value();
}

// The columns of a statement's rows that RowOwner takes; -1 for one the rows lack. As in a
// row object, a later column of the same name wins.
struct OwnerColumns {
    explicit OwnerColumns(const RowView& row) {
        accounts.fill(-1);
        for (int column = 0; column < row.columns(); ++column) {
            const std::string_view name = row.name(column);
            if (name == "id") id = column;
            if (name == "id_user") user = column;
            for (std::size_t k = 0; k < accountColumns.size(); ++k)
                if (name == accountColumns[k].name) accounts[k] = column;
        }
    }
    RowOwner of(const RowView& row) const {
        auto value = [&row](int column) {
            return column < 0 ? Json::Value() : scalar(row, column);
        };
        RowOwner owner{value(id), value(user)};
        for (std::size_t k = 0; k < accountColumns.size(); ++k)
            if (accounts[k] >= 0)
                owner.accounts[std::string(accountColumns[k].name)] = value(accounts[k]);
        return owner;
    }
    int id = -1;
    int user = -1;
    std::array<int, accountColumns.size()> accounts{};
};

}  // namespace

Json::Value browse(Repository& repository, const Resource& resource, const Request& request,
                   Role role, std::int64_t userId, std::int64_t id) {
    Listing listing = prepare(repository, resource, request, role, userId, id);
    Json::Value rows = repository.query(listing.rowsSql, listing.params);
    if (id != 0) return single(rows);

    Json::Value answer(Json::objectValue);
    if (!resource.ownerColumn.empty()) {
        std::vector<RowOwner> owners;
        for (const Json::Value& row : rows) {
            RowOwner owner{row["id"], row["id_user"]};
            for (const AccountColumn& column : accountColumns)
                if (row.isMember(std::string(column.name)))
                    owner.accounts[std::string(column.name)] = row[std::string(column.name)];
            owners.push_back(std::move(owner));
        }
        PageRights rights = pageRights(repository, resource, listing.columns, role, userId, owners);
        answer["readonly"] = std::move(rights.readonly);
        if (!rights.bookable.isNull()) answer["bookable"] = std::move(rights.bookable);
        if (!rights.farEnd.isNull()) answer["readonly_far_end"] = std::move(rights.farEnd);
    }
    answer["items"] = std::move(rows);
    answer["page"] = static_cast<Json::Int64>(listing.page);
    answer["page_size"] = static_cast<Json::Int64>(listing.pageSize);
    answer["total"] = std::move(listing.total);
    if (!listing.totals.isNull()) answer["totals"] = std::move(listing.totals);
    answer["fields"] = std::move(listing.columns);
    answer["writable"] = mayWriteType(resource, role);
    return answer;
}

std::string browsePage(Repository& repository, const Resource& resource, const Request& request,
                       Role role, std::int64_t userId) {
    Listing listing = prepare(repository, resource, request, role, userId, 0);
    const bool owned = !resource.ownerColumn.empty();
    JsonRows rows;
    std::optional<OwnerColumns> ownerColumns;
    std::vector<RowOwner> owners;
    repository.eachRow(listing.rowsSql, listing.params, [&](const RowView& row) {
        rows.add(row);
        if (!owned) return;
        if (!ownerColumns) ownerColumns.emplace(row);
        owners.push_back(ownerColumns->of(row));
    });
    const PageRights rights =
        owned ? pageRights(repository, resource, listing.columns, role, userId, owners)
              : PageRights();
    // The members in the order of a JSON object's, as browse's answer is written.
    std::string text = "{";
    if (!rights.bookable.isNull()) text += "\"bookable\":" + json(rights.bookable) + ",";
    text += "\"fields\":" + json(listing.columns) + ",\"items\":" + rows.text() +
            ",\"page\":" + std::to_string(listing.page) +
            ",\"page_size\":" + std::to_string(listing.pageSize);
    if (owned) text += ",\"readonly\":" + json(rights.readonly);
    if (!rights.farEnd.isNull()) text += ",\"readonly_far_end\":" + json(rights.farEnd);
    text += ",\"total\":" + json(listing.total);
    if (!listing.totals.isNull()) text += ",\"totals\":" + json(listing.totals);
    text += mayWriteType(resource, role) ? ",\"writable\":true}" : ",\"writable\":false}";
    return text;
}

}  // namespace ztl
