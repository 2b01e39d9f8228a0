// Programs that read bank statements read ours: libofx's ofxdump parses every OFX and QFX
// file without an error and lists the same transactions, and Finance::QIF reads the QIF
// file back to the same records (scripts/install-deps brings both).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "exchange/exchange.h"
#include "exchange/statement_format.h"
#include "reports/report_fixture.h"

namespace ztl::reporting {
namespace {

// Runs a command (bounded by timeout) and returns what it wrote to standard output.
std::string shell(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("timeout 60 " + command).c_str(), "r"),
                                               pclose);
    if (!pipe) throw std::runtime_error("Cannot start " + command);
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

std::vector<std::string> valuesAfter(const std::string& text, const std::string& label) {
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find(label);
        if (at != std::string::npos) values.push_back(line.substr(at + label.size()));
    }
    return values;
}

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

class StatementConsumers : public ReportLedger {
protected:
    StatementConsumers() {
        // Rita's account gets the awkward entries: markup, umlauts, long names, line breaks
        // and memos, zero and fractional amounts, a date before 1970.
        const char* const names[] = {"Café & <Bäckerei>", "Line\nbreak", "\"Quoted\" 'single'",
                                     "A name that is far longer than thirty-two characters",
                                     "Ümlaut €uro 😀"};
        const double amounts[] = {0, 12.34, 1000000.5, 0.01, 99.99};
        for (int i = 0; i < 5; ++i)
            db().execute(
                "INSERT INTO ztl_expenses(id_account,id_currency,name,description,amount,date) "
                "VALUES(4,?,?,?,?,?)",
                {eur, names[i],
                 i % 2 ? Json::Value("memo <" + std::to_string(i) + "> & more") : Json::Value(),
                 amounts[i], day0 + i * 86399 - (i == 4 ? 2000000000 : 0)});
    }
    std::string file(const std::string& format) {
        Response answer =
            exportData(db(), parseJson(R"({"dataset":"expenses","format":")" + format + "\"}"),
                       true, reader.role, reader.id);
        std::filesystem::path path = directory.path() / answer.filename;
        std::ofstream(path, std::ios::binary) << answer.body;
        return path.string();
    }
    // The entries as the statement lists them.
    Json::Value entries() {
        return db().query(
            "SELECT e.id,e.amount,e.name,e.description FROM ztl_expenses e JOIN "
            "ztl_accounts_current a ON a.id=e.id_account WHERE a.id_user=3 ORDER BY e.date,e.id",
            {});
    }
    fixtures::TemporaryDirectory directory;
};

// ofxdump reads with the OFX 1.6 grammar, which has no EXTDNAME (OFX 2 added it): it says so
// and goes on with NAME. Any other complaint is ours.
std::vector<std::string> complaintsBesidesExtendedName(const std::string& errors) {
    std::vector<std::string> complaints;
    std::istringstream blocks(errors);
    std::string block;
    const auto flush = [&] {
        if (!block.empty() && block.find("EXTDNAME") == std::string::npos)
            complaints.push_back(block);
        block.clear();
    };
    for (std::string line; std::getline(blocks, line);) {
        if (line == "--")
            flush();
        else
            block += line + "\n";
    }
    flush();
    return complaints;
}

TEST_F(StatementConsumers, OfxdumpReadsOfxAndQfx) {
    const Json::Value rows = entries();
    ASSERT_EQ(rows.size(), 6u);
    std::vector<std::string> ids, amounts, names;
    for (const Json::Value& row : rows) {
        ids.push_back("zentally-expenses-" + std::to_string(row["id"].asInt64()));
        const std::string amount = twoDecimals(-row["amount"].asDouble());
        amounts.push_back(amount == "-0.00" ? "0.00" : amount);
        names.push_back(exportText(row["name"], 32));
    }
    for (const char* format : {"ofx", "qfx"}) {
        const std::string path = file(format);
        const std::string dump = shell("ofxdump '" + path + "' 2>'" + path + ".err'");
        // Each complaint with the line after it, which holds the parser's detail.
        const std::string errors =
            shell("grep -A1 -E 'LibOFX ERROR|ofx_proc_error' '" + path + ".err'");
        EXPECT_EQ(complaintsBesidesExtendedName(errors), std::vector<std::string>()) << format;
        EXPECT_EQ(valuesAfter(dump, "Financial institution's ID for this transaction: "), ids);
        std::vector<std::string> dumped = valuesAfter(dump, "Total money amount: ");
        for (std::string& amount : dumped)
            if (amount == "-0.00") amount = "0.00";
        EXPECT_EQ(dumped, amounts) << format;
        // Markup, quotes, umlauts and line breaks arrive as the names were typed.
        EXPECT_EQ(valuesAfter(dump, "Name of payee or transaction description: "), names) << format;
        EXPECT_EQ(valuesAfter(dump, "Default Currency: ").front(), "EUR");
    }
}

// Text stored before input was checked reaches the statement as U+FFFD: the file stays UTF-8,
// as its XML declaration says, and ofxdump reads the entry like any other.
TEST_F(StatementConsumers, OfxdumpReadsTextStoredBeforeTheCheck) {
    db().execute(
        "INSERT INTO ztl_expenses(id_account,id_currency,name,description,amount,date) "
        "VALUES(4,?,CAST(X'4F627374FF20756E6420EDB080' AS TEXT),CAST(X'C0AF' AS TEXT),1.5,?)",
        {eur, day0 + 10 * 86400});
    const std::string r = "\xEF\xBF\xBD";
    for (const char* format : {"ofx", "qfx"}) {
        const std::string path = file(format);
        std::ifstream in(path, std::ios::binary);
        const std::string body((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(wellFormedUtf8(body)) << format;
        const std::string dump = shell("ofxdump '" + path + "' 2>'" + path + ".err'");
        const std::string errors =
            shell("grep -A1 -E 'LibOFX ERROR|ofx_proc_error' '" + path + ".err'");
        EXPECT_EQ(complaintsBesidesExtendedName(errors), std::vector<std::string>()) << format;
        const std::vector<std::string> names =
            valuesAfter(dump, "Name of payee or transaction description: ");
        EXPECT_EQ(names.size(), 7u) << format;
        EXPECT_NE(std::find(names.begin(), names.end(), "Obst" + r + " und " + r + r + r),
                  names.end())
            << format;
    }
}

TEST_F(StatementConsumers, FinanceQifReadsQif) {
    // Finance::QIF keeps the CR of each CR LF line end; the reader strips it.
    const std::string out = shell(
        "perl -MFinance::QIF -e 'my $q=Finance::QIF->new(file=>$ARGV[0]); while(my $r=$q->next)"
        "{ my @f=($r->{header}, $r->{transaction}, $r->{payee}, $r->{memo}//\"\"); s/\\r$// for @f;"
        " print join(\"|\", @f), \"\\n\" }' '" +
        file("qif") + "'");
    std::string expected;
    for (const Json::Value& row : entries())
        expected += "Type:Bank|" + fixedNumber(-row["amount"].asDouble()) + "|" +
                    exportText(row["name"], noTextLimit) + "|" +
                    exportText(row["description"], noTextLimit) + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace ztl::reporting
