#include "exchange/statement.h"

#include <cmath>
#include <ctime>

#include "core/json.h"
#include "exchange/export_limit.h"
#include "exchange/markup.h"
#include "exchange/statement_format.h"
#include "records/records.h"

namespace ztl {
namespace {

bool isoCode(const Json::Value& iso) {
    if (!iso.isString()) return false;
    const std::string text = iso.asString();
    if (text.size() != 3) return false;
    for (char c : text)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// Element content needs only these three escaped. The quote entities are left out on
// purpose: statement readers built on the older SGML grammar do not know "&quot;" and drop
// the quotes it stands for, while a plain quote reads the same in every reader.
std::string ofxText(std::string_view text) {
    return escapeMarkup(text, [](std::string_view, std::size_t, std::string&) { return false; });
}

std::string ofxDate(const Json::Value& value) { return exportDate(value, "%04Y%m%d%H%M%S"); }

std::string qifFile(const Json::Value& rows, bool expense) {
    std::string text = "!Type:Bank\r\n";
    for (const Json::Value& row : rows) {
        text += "D" + exportDate(row["date"], "%m/%d/%04Y") + "\r\nT" +
                fixedNumber(signedAmount(row["amount"], expense)) + "\r\nP" +
                exportText(row["name"], noTextLimit) + "\r\n";
        std::string memo = exportText(row["description"], noTextLimit);
        if (!memo.empty()) text += "M" + memo + "\r\n";
        text += "^\r\n";
        checkExportSize(text.size());
    }
    return text;
}

std::string ofxFile(const Json::Value& rows, const Json::Value& summary, std::string_view name,
                    bool expense) {
    const Json::Value now = static_cast<Json::Int64>(std::time(nullptr));
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?OFX OFXHEADER=\"200\" VERSION=\"220\" "
        "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\r\n"
        "<OFX><SIGNONMSGSRSV1><SONRS>";
    const std::string status = "<STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>";
    text += status + "<DTSERVER>" + ofxDate(now) +
            "</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\r\n"
            "<BANKMSGSRSV1><STMTTRNRS><TRNUID>0</TRNUID>" +
            status + "<STMTRS><CURDEF>" + summary["iso"].asString() +
            "</CURDEF><BANKACCTFROM><BANKID>Zentally</BANKID><ACCTID>P" +
            std::to_string(summary["account"].asInt64()) +
            "</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST><DTSTART>" +
            ofxDate(summary["first"]) + "</DTSTART><DTEND>" + ofxDate(summary["last"]) +
            "</DTEND>\r\n";
    for (const Json::Value& row : rows) {
        double amount = signedAmount(row["amount"], expense);
        std::string name32 = exportText(row["name"], 32);
        std::string name100 = exportText(row["name"], 100);
        std::string memo = exportText(row["description"], 255);
        text += std::string("<STMTTRN><TRNTYPE>") + (amount < 0 ? "DEBIT" : "CREDIT") +
                "</TRNTYPE><DTPOSTED>" + ofxDate(row["date"]) + "</DTPOSTED><TRNAMT>" +
                fixedNumber(amount) + "</TRNAMT><FITID>zentally-" + std::string(name) + "-" +
                std::to_string(row["id"].asInt64()) + "</FITID><NAME>" + ofxText(name32) +
                "</NAME>";
        if (name100 != name32) text += "<EXTDNAME>" + ofxText(name100) + "</EXTDNAME>";
        if (!memo.empty()) text += "<MEMO>" + ofxText(memo) + "</MEMO>";
        text += "</STMTTRN>\r\n";
        checkExportSize(text.size());
    }
    text += "</BANKTRANLIST>";
    // A balance in another currency than the entries' would mislead the reading program.
    const Json::Value& balance = summary["balance"];
    if (summary["currency"] == summary["account_currency"] && balance.isNumeric() &&
        std::isfinite(balance.asDouble()))
        text += "<LEDGERBAL><BALAMT>" + fixedNumber(balance.asDouble()) + "</BALAMT><DTASOF>" +
                ofxDate(now) + "</DTASOF></LEDGERBAL>";
    text += "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";
    checkExportSize(text.size());
    return text;
}

}  // namespace

Response transactionExport(Repository& repository, std::string_view name, const Dataset& dataset,
                           const Selection& selection, std::string_view format, bool download) {
    const bool expense = name == "expenses";
    const std::string fromWhere = selection.fromClause +
                                  " JOIN ztl_currencies c ON c.id=" + dataset.currencyColumn +
                                  selection.whereClause;
    const Json::Value summaries = repository.query(
        "SELECT COUNT(*) AS n,COUNT(DISTINCT a.id) AS accounts,COUNT(DISTINCT c.id) AS "
        "currencies,MIN(c.iso) AS iso,MIN(e.date) AS first,MAX(e.date) AS last,MIN(a.id) AS "
        "account,MIN(a.amount) AS balance,MIN(a.id_currency) AS account_currency,MIN(c.id) AS "
        "currency,COUNT(CASE WHEN " +
            storedTimeIsValid("e.date") + " AND " + storedAmountIsFinite("e.amount") +
            " THEN 1 END) AS valid" + fromWhere,
        selection.params);
    const Json::Value& summary = summaries[0];
    const Json::Int64 n = summary["n"].asInt64();
    require(n > 0, errors::exportNoTransactions);
    require(summary["accounts"].asInt64() == 1 && summary["currencies"].asInt64() == 1,
            errors::exportSingleScope);
    require(summary["valid"].asInt64() == n, errors::exportIncompleteTransactions);
    if (format != "qif") require(isoCode(summary["iso"]), errors::currencyMissing);

    const std::string entries =
        "SELECT e.id,e.date,e.name,e.description,e.amount,c.iso AS currency" + fromWhere +
        " ORDER BY e.date,e.id";
    if (!download) {
        Json::Value items = repository.query(entries + " LIMIT 10", selection.params);
        if (expense)
            for (Json::Value& row : items) row["amount"] = signedAmount(row["amount"], true);
        Json::Value answer(Json::objectValue);
        Json::Value& columns = answer["columns"] = Json::arrayValue;
        for (const char* column : {"date", "name", "description", "amount", "currency"})
            columns.append(column);
        answer["total"] = n;
        answer["limit"] = static_cast<Json::UInt64>(rowLimit);
        answer["items"] = std::move(items);
        return Response(200, "application/json; charset=utf-8", json(answer));
    }
    require(n <= static_cast<Json::Int64>(rowLimit), errors::narrowFilters);
    const Json::Value rows = limitedQuery(repository, entries, selection.params);
    Response response;
    if (format == "qif") {
        response = Response(200, "application/qif", qifFile(rows, expense));
    } else {
        response = Response(200, format == "ofx" ? "application/x-ofx" : "application/vnd.intu.qfx",
                            ofxFile(rows, summary, name, expense));
    }
    response.filename = "zentally-" + std::string(name) + "." + std::string(format);
    return response;
}

}  // namespace ztl
