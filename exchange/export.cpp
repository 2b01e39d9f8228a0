// The dataset export: request checks, the columns a table offers (its own, a label per
// reference, the currency it is kept in), the preview and the CSV and workbook files, for
// programs (the stored values under the column names) or for people (titles, days, amounts and
// names in the reader's language). Bank statements are written by transactionExport.
#include <json/value.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "exchange/csv.h"
#include "exchange/exchange.h"
#include "exchange/export.h"
#include "exchange/export_limit.h"
#include "exchange/people.h"
#include "exchange/spreadsheet.h"
#include "exchange/statement.h"
#include "records/limited_rows.h"
#include "records/records.h"
#include "records/visibility.h"

namespace ztl {

const ExportFormat* exportFormat(std::string_view name) {
    for (const ExportFormat& format : exportFormats)
        if (format.name == name) return &format;
    return nullptr;
}

bool statementDataset(std::string_view name) { return name == "expenses" || name == "income"; }

namespace {

// What a column holds, which decides how a file for people writes it.
enum class ColumnKind {
    key,        // the row's own id
    reference,  // the id of a row of another table
    label,      // the readable label of a reference
    day,        // a point in time, shown as its day
    money,      // an amount
    status,     // a planned entry's status code, named under "status.<code>"
    choice,     // one of a fixed set of words, named under "<column>.<word>"
    plain,
};

struct Column {
    std::string name;
    std::string expression;  // the SQL that yields it
    ColumnKind kind = ColumnKind::plain;
    std::string of;                   // a label's reference column
    std::vector<Json::Value> params;  // one per "?" in expression
};

// In the order they are offered.
using Columns = std::vector<Column>;

// Text columns whose values the locale names, as the record pages name them.
bool choiceColumn(std::string_view name) { return name == "interval_unit" || name == "direction"; }

// The kind of the table column `name` of the SQL type `type`, by the rules the record pages
// use: an INTEGER "date" or "..._date" is a day, a REAL other than a rate is money.
ColumnKind tableColumnKind(const std::string& name, const std::string& type) {
    if (name == "id") return ColumnKind::key;
    if (name == "status") return ColumnKind::status;
    if (choiceColumn(name)) return ColumnKind::choice;
    if (type == "INTEGER" && (name == "date" || name.ends_with("_date"))) return ColumnKind::day;
    if (type == "REAL" && name != "interest_rate") return ColumnKind::money;
    return ColumnKind::plain;
}

Filters filtersOf(const Json::Value& input) {
    Filters filters;
    if (!input.isMember("filters")) return filters;
    const Json::Value& members = input["filters"];
    require(members.isObject(), errors::invalidInput);
    for (const std::string& key : members.getMemberNames()) {
        const Json::Value& value = members[key];
        if (value.isString()) {
            filters[key] = value.asString();
        } else if (value.isIntegral() && value.isInt64()) {
            filters[key] = std::to_string(value.asInt64());
        } else if (value.isIntegral() && value.isUInt64()) {
            filters[key] = std::to_string(value.asUInt64());
        } else {
            require(false, errors::invalidInput);
        }
    }
    return filters;
}

// True for "audience": "people"; "programs", or no member at all, is the file for programs.
bool forPeople(const Json::Value& input) {
    if (!input.isMember("audience")) return false;
    const Json::Value& audience = input["audience"];
    require(audience.isString() &&
                (audience.asString() == "people" || audience.asString() == "programs"),
            errors::invalidInput);
    return audience.asString() == "people";
}

// "ids": true keeps the id columns in a file for people; a file for programs always has them.
bool withIds(const Json::Value& input, bool people) {
    if (!input.isMember("ids")) return false;
    require(people && input["ids"].isBool(), errors::invalidInput);
    return input["ids"].asBool();
}

// The text that stands for an account the reader does not see, in his language.
std::string notSharedText(const LocaleTexts& texts);

// Adds the label joins to the selection on the way. An account the reader does not see may be
// referenced (a transfer's far end, a card's current account): neither its name nor its id is
// his to read, so its id column is empty and its label says that it is not shared with him.
Columns discoverColumns(Repository& repository, const Dataset& dataset, Selection& selection,
                        Role role, std::int64_t userId, const LocaleTexts& texts) {
    Columns columns;
    bool ownCurrency = false;
    const Json::Value references = repository.foreignKeys(dataset.table);
    for (const Json::Value& row : repository.tableColumns(dataset.table)) {
        std::string name = row["name"].asString();
        ownCurrency = ownCurrency || name == "id_currency";
        ColumnKind kind = tableColumnKind(name, row["type"].asString());
        std::string expression = "e." + name;
        for (const Json::Value& reference : references) {
            if (reference["from"].asString() != name) continue;
            kind = ColumnKind::reference;
            // The join below finds only an account he sees.
            if (isAccountTable(reference["table"].asString())) expression = "ref_" + name + ".id";
        }
        columns.push_back({name, expression, kind, "", {}});
    }
    for (const Json::Value& row : references) {
        const std::string from = row["from"].asString();
        const std::string ref = row["table"].asString();
        const std::string alias = "ref_" + from;
        std::string join = " LEFT JOIN " + ref + " " + alias + " ON " + alias + ".id=e." + from;
        if (!isAccountTable(ref)) {
            selection.join(join, {});
            columns.push_back({from + "_label", labelFor(ref, alias), ColumnKind::label, from, {}});
            continue;
        }
        const AccountCondition visible = visibleAccounts(role, userId, ref, alias);
        if (!visible.everything()) join += " AND " + visible.sql;
        selection.join(join, visible.params);
        columns.push_back({from + "_label",
                           "CASE WHEN e." + from + " IS NOT NULL AND " + alias +
                               ".id IS NULL THEN ? ELSE " + labelFor(ref, alias) + " END",
                           ColumnKind::label,
                           from,
                           {notSharedText(texts)}});
    }
    if (!dataset.currencyColumn.empty() && !ownCurrency) {
        selection.fromClause +=
            " JOIN ztl_currencies currency ON currency.id=" + dataset.currencyColumn;
        columns.push_back({"id_currency", "currency.id", ColumnKind::reference, "", {}});
        columns.push_back({"id_currency_label",
                           labelFor("ztl_currencies", "currency"),
                           ColumnKind::label,
                           "id_currency",
                           {}});
    }
    return columns;
}

// The columns of a file for people: the table's order, with each reference replaced by its
// label, and the ids only when asked for (each then just before its label).
Columns peopleColumns(const Columns& discovered, bool ids) {
    Columns columns;
    for (const Column& column : discovered) {
        if (column.kind == ColumnKind::label) continue;  // comes with its reference
        if (column.kind == ColumnKind::key || column.kind == ColumnKind::reference) {
            if (ids) columns.push_back(column);
            for (const Column& label : discovered)
                if (label.kind == ColumnKind::label && label.of == column.name)
                    columns.push_back(label);
            continue;
        }
        columns.push_back(column);
    }
    return columns;
}

const Column& columnNamed(const Columns& columns, const std::string& name) {
    for (const Column& column : columns)
        if (column.name == name) return column;
    throw Error(errors::invalidInput);
}

// The requested columns in request order, checked against what the table offers.
Json::Value chosenColumns(const Json::Value& input, const Columns& available) {
    Json::Value requested(Json::arrayValue);
    if (input.isMember("columns")) {
        requested = input["columns"];
    } else {
        for (const Column& column : available) requested.append(column.name);
    }
    require(requested.isArray() && !requested.empty() && requested.size() <= available.size(),
            errors::invalidInput);
    std::set<std::string> seen;
    for (const Json::Value& name : requested) {
        require(name.isString() && seen.insert(name.asString()).second, errors::invalidInput);
        columnNamed(available, name.asString());
    }
    return requested;
}

// --- files for people ---

std::string textOf(const LocaleTexts& texts, const std::string& key, const std::string& fallback) {
    auto found = texts.find(key);
    return found == texts.end() || found->second.empty() ? fallback : found->second;
}

std::string notSharedText(const LocaleTexts& texts) {
    return textOf(texts, "account_not_shared", "Account not shared with you");
}

// The locale key of the title the record pages give the column `name` of the dataset.
std::string titleKey(std::string_view dataset, const std::string& name) {
    if (dataset.starts_with("history/")) {
        if (name == "date") return "history_recorded";
        if (name == "amount") return "history_balance_after";
    }
    // An account's amount is its balance; a transfer's account is the current account the
    // money leaves or reaches.
    if (name == "amount" && dataset.starts_with("accounts/")) return "fields.balance";
    if (name == "id_account" && dataset == "transfers") return "fields.transfer_account";
    return "fields." + name;
}

// What a column's title is made of: a label is titled as the field it names ("Konto"), the id
// of a reference as that field's id ("Konto (ID)"), by "export.id_column" around the field's
// title. A title the locale lacks is the column's name (a label's: its reference's).
struct Title {
    std::string key;       // the locale key of the field's title
    std::string fallback;  // the field's title when the locale has none
    bool id = false;       // the title of the field's id
};

Title titleFor(std::string_view dataset, const Column& column) {
    if (column.kind == ColumnKind::label) return {titleKey(dataset, column.of), column.of};
    return {titleKey(dataset, column.name), column.name, column.kind == ColumnKind::reference};
}

// A column's title in the reader's language.
std::string titleOf(std::string_view dataset, const Column& column, const LocaleTexts& texts) {
    const Title parts = titleFor(dataset, column);
    const std::string field = textOf(texts, parts.key, parts.fallback);
    if (!parts.id) return field;
    std::string title = textOf(texts, "export.id_column", "{field} (ID)");
    const std::size_t at = title.find("{field}");
    if (at != std::string::npos) title.replace(at, 7, field);
    return title;
}

CellKind cellKind(ColumnKind kind) {
    if (kind == ColumnKind::day) return CellKind::day;
    if (kind == ColumnKind::money) return CellKind::money;
    return CellKind::plain;
}

// Status codes and fixed words by their names in the reader's language, in place.
void nameCodes(Json::Value& rows, const Json::Value& columns, const Columns& available,
               const LocaleTexts& texts) {
    for (const Json::Value& name : columns) {
        const Column& column = columnNamed(available, name.asString());
        if (column.kind != ColumnKind::status && column.kind != ColumnKind::choice) continue;
        for (Json::Value& row : rows) {
            Json::Value& value = row[column.name];
            std::string key;
            if (column.kind == ColumnKind::status && value.isIntegral() && !value.isBool())
                key = "status." + json(value);
            else if (column.kind == ColumnKind::choice && value.isString())
                key = column.name + "." + value.asString();
            auto found = key.empty() ? texts.end() : texts.find(key);
            if (found != texts.end()) value = found->second;
        }
    }
}

struct PeopleFile {
    std::vector<PeopleColumn> columns;
    Notation notation;
};

PeopleFile peopleFile(std::string_view dataset, const Json::Value& columns,
                      const Columns& available, const ExportLanguage& language,
                      const LocaleTexts& texts) {
    PeopleFile file{{}, notationFor(language.id, texts)};
    for (const Json::Value& name : columns) {
        const Column& column = columnNamed(available, name.asString());
        file.columns.push_back(
            {column.name, titleOf(dataset, column, texts), cellKind(column.kind)});
    }
    return file;
}

}  // namespace

Json::Value exportTitles(Repository& repository, std::string_view name) {
    const Dataset dataset = datasetFor(name);
    // The columns do not depend on who asks; only the joins of the selection do, which are
    // never run here.
    Selection selection = selectData(dataset, {}, Role::administratorNumber, 0);
    static const LocaleTexts noTexts;
    Json::Value titles(Json::objectValue);
    for (const Column& column :
         discoverColumns(repository, dataset, selection, Role::administratorNumber, 0, noTexts)) {
        const Title parts = titleFor(name, column);
        Json::Value& title = titles[column.name] = Json::objectValue;
        title["key"] = parts.key;
        title["fallback"] = parts.fallback;
        title["id"] = parts.id;
    }
    return titles;
}

Response exportData(Repository& repository, const Json::Value& input, bool download, Role role,
                    std::int64_t userId, const ExportLanguage& language) {
    require(input.isObject() && input["dataset"].isString(), errors::invalidInput);
    const std::string name = input["dataset"].asString();
    std::string format = "csv";
    if (input.isMember("format")) {
        require(input["format"].isString(), errors::invalidInput);
        format = input["format"].asString();
    }
    const ExportFormat* chosen = exportFormat(format);
    require(chosen != nullptr, errors::exportFormat);
    const bool people = forPeople(input);
    const bool ids = withIds(input, people);
    const Dataset dataset = datasetFor(name);
    Selection selection = selectData(dataset, filtersOf(input), role, userId);

    if (chosen->statement) {
        require(statementDataset(name), errors::exportTransactionDataset);
        require(!input.isMember("columns"), errors::exportFixedColumns);
        // A bank statement is read by banking programs only.
        require(!people, errors::invalidInput);
        return transactionExport(repository, name, dataset, selection, format, download);
    }

    static const LocaleTexts noTexts;
    const LocaleTexts& texts = language.texts != nullptr ? *language.texts : noTexts;
    const Columns discovered = discoverColumns(repository, dataset, selection, role, userId, texts);
    const Columns available = people ? peopleColumns(discovered, ids) : discovered;
    const Json::Value columns = chosenColumns(input, available);
    std::string selectList;
    // The select list's values come first, then the selection's.
    std::vector<Json::Value> params;
    for (const Json::Value& column : columns) {
        if (!selectList.empty()) selectList += ",";
        const Column& chosenColumn = columnNamed(available, column.asString());
        selectList += chosenColumn.expression + " AS " + chosenColumn.name;
        params.insert(params.end(), chosenColumn.params.begin(), chosenColumn.params.end());
    }
    params.insert(params.end(), selection.params.begin(), selection.params.end());
    const std::string tail = selection.fromClause + selection.whereClause;
    const Json::Int64 total =
        repository.query("SELECT COUNT(*) AS n" + tail, selection.params)[0]["n"].asInt64();
    const std::string data = "SELECT " + selectList + tail + " ORDER BY e.id";

    if (!download) {
        Json::Value answer(Json::objectValue);
        Json::Value& all = answer["columns"] = Json::arrayValue;
        for (const Column& column : available) all.append(column.name);
        answer["total"] = total;
        answer["limit"] = static_cast<Json::UInt64>(rowLimit);
        answer["items"] = repository.query(data + " LIMIT 10", params);
        if (people) {
            // The page shows the titles and the cells as the file will have them.
            Json::Value& titles = answer["titles"] = Json::objectValue;
            for (const Column& column : available)
                titles[column.name] = titleOf(name, column, texts);
            Json::Value named = answer["items"];
            nameCodes(named, columns, available, texts);
            const PeopleFile file = peopleFile(name, columns, available, language, texts);
            Json::Value& shown = answer["shown"] = Json::arrayValue;
            for (const Json::Value& row : named) {
                Json::Value cells(Json::objectValue);
                for (const PeopleColumn& column : file.columns)
                    cells[column.name] = peopleText(row[column.name], column.kind, file.notation);
                shown.append(cells);
            }
        }
        return Response(200, "application/json; charset=utf-8", json(answer));
    }
    require(total <= static_cast<Json::Int64>(rowLimit), errors::narrowFilters);
    std::string base = name;
    for (char& c : base)
        if (c == '/') c = '-';
    if (!people && format == "csv") {
        // Written as the statement steps: no value per row, whose copies cost most of a large
        // download.
        std::string text = csvHeader(columns);
        text.reserve(std::min<std::size_t>(
            exportByteLimit, static_cast<std::size_t>(total + 1) * columns.size() * 16));
        eachLimitedRow(repository, data, params,
                       [&](const RowView& row) { appendCsvLine(text, row); });
        Response response(200, "text/csv; charset=utf-8", std::move(text));
        response.filename = "zentally-" + base + ".csv";
        return response;
    }
    Json::Value rows = limitedQuery(repository, data, params);
    if (people) {
        nameCodes(rows, columns, available, texts);
        const PeopleFile file = peopleFile(name, columns, available, language, texts);
        if (format == "xlsx" || format == "ods")
            return peopleSpreadsheet(format, base, file.columns, rows, file.notation);
        Response response(200, "text/csv; charset=utf-8",
                          peopleCsvText(file.columns, rows, file.notation));
        response.filename = "zentally-" + base + ".csv";
        return response;
    }
    return spreadsheet(format, base, columns, rows);
}

}  // namespace ztl
