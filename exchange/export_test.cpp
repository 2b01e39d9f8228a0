#include <gtest/gtest.h>
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "exchange/exchange.h"
#include "exchange/people.h"
#include "reports/report_fixture.h"
#include "storage/repository.h"

namespace ztl::reporting {
namespace {

// The entry `name` of a zip archive, read through libzip.
std::string zipEntry(const std::string& archive, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* zip = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (zip == nullptr) {
        if (source != nullptr) zip_source_free(source);
        throw std::runtime_error("libzip cannot open the archive");
    }
    std::string data;
    zip_stat_t stat;
    if (zip_stat(zip, name, 0, &stat) == 0) {
        data.resize(stat.size);
        zip_file_t* file = zip_fopen(zip, name, 0);
        if (file == nullptr ||
            zip_fread(file, data.data(), data.size()) != static_cast<zip_int64_t>(data.size()))
            data = "unreadable";
        if (file != nullptr) zip_fclose(file);
    }
    zip_close(zip);
    return data;
}

class Export : public ReportLedger {
protected:
    Response call(const std::string& request, Who who, bool download = true) {
        return exportData(db(), parseJson(request), download, who.role, who.id);
    }
    std::string tryCall(const std::string& request, Who who, bool download = true) {
        return outcome([&] { call(request, who, download); });
    }
    Json::Value preview(const std::string& request, Who who) {
        Response answer = call(request, who, false);
        EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
        return parseJson(answer.body);
    }
    // Everything a refused export could have touched.
    std::string ledgerState() {
        std::string state;
        for (const char* table :
             {"ztl_expenses", "ztl_income", "ztl_accounts_current", "ztl_account_history_current"})
            state += json(db().query(std::string("SELECT * FROM ") + table + " ORDER BY id", {}));
        return state;
    }
    std::int64_t addExpense(std::int64_t account, std::int64_t currency, double amount,
                            std::int64_t date, const std::string& name = "Entry") {
        // Posting takes the account's currency; a foreign one can only come later (imports of
        // older ledgers hold such rows).
        std::int64_t id = db().execute(
            "INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
            "SELECT id,id_currency,?,?,? FROM ztl_accounts_current WHERE id=?",
            {name, amount, date, account});
        db().execute("UPDATE ztl_expenses SET id_currency=? WHERE id=?", {currency, id});
        return id;
    }
};

TEST_F(Export, RefusalsInTheirOrderLeaveTheLedgerAlone) {
    struct Case {
        const char* request;
        Who who;
        bool download;
        const char* expected;
    };
    const Case cases[] = {
        {R"({})", admin, true, "invalid_input 422"},
        {R"({"dataset":7,"format":"nope"})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","format":1})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","format":"CSV"})", admin, true, "export_format 422"},
        {R"({"dataset":"nothing","format":"CSV"})", admin, true, "export_format 422"},
        {R"({"dataset":"nothing"})", admin, true, "not_found 404"},
        {R"({"dataset":"users","filters":7})", admin, true, "forbidden 403"},
        {R"({"dataset":"expenses","filters":7})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","filters":{"id_account":1.5}})", admin, true,
         "invalid_input 422"},
        {R"({"dataset":"expenses","filters":{"id_account":true}})", admin, true,
         "invalid_input 422"},
        {R"({"dataset":"expenses","filters":{"status":1}})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","filters":{"from":"x"},"format":"qif"})", admin, true,
         "invalid_input 422"},
        {R"({"dataset":"banks","format":"qif"})", admin, true, "export_transaction_dataset 422"},
        {R"({"dataset":"income","format":"ofx","columns":["id"]})", admin, true,
         "export_fixed_columns 422"},
        {R"({"dataset":"income","format":"ofx","columns":null})", admin, false,
         "export_fixed_columns 422"},
        {R"({"dataset":"expenses","columns":[]})", admin, false, "invalid_input 422"},
        {R"({"dataset":"expenses","columns":"id"})", admin, false, "invalid_input 422"},
        {R"({"dataset":"expenses","columns":["id","id"]})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","columns":["id",1]})", admin, true, "invalid_input 422"},
        {R"({"dataset":"expenses","columns":["password"]})", admin, true, "invalid_input 422"},
        // Statements: nothing selected, two accounts, two currencies, an entry without amount,
        // a currency without ISO code.
        {R"({"dataset":"income","format":"qif","filters":{"from":253402300000}})", user, false,
         "export_no_transactions 422"},
        {R"({"dataset":"expenses","format":"qif"})", user, false, "export_single_scope 422"},
        {R"({"dataset":"expenses","format":"ofx","filters":{"id_account":2}})", user, true,
         "export_incomplete_transactions 422"},
        {R"({"dataset":"expenses","format":"qif","filters":{"id_account":3}})", user, true,
         "export_single_scope 422"},
        {R"({"dataset":"expenses","format":"qfx","filters":{"id_currency":9001}})", user, false,
         "currency_missing 422"},
        {R"({"dataset":"expenses","format":"qif","filters":{"id_currency":9001}})", user, true,
         "ok"},
    };
    addExpense(3, shells, 1, day0 + 5 * day);
    const std::string before = ledgerState();
    for (const Case& c : cases)
        EXPECT_EQ(tryCall(c.request, c.who, c.download), c.expected) << c.request;
    EXPECT_EQ(outcome([&] { exportData(db(), Json::arrayValue, false, 1, 1); }),
              "invalid_input 422");
    EXPECT_EQ(ledgerState(), before);
}

// A bank statement is refused rather than written with an amount no program can read: one
// stored as text by another program counts as missing, as a missing one does.
TEST_F(Export, AStatementWithAnAmountStoredAsTextIsRefused) {
    const std::string request =
        R"({"dataset":"expenses","format":"qif","filters":{"id_currency":9001}})";
    addExpense(3, shells, 1, day0 + 5 * day);
    EXPECT_EQ(tryCall(request, user), "ok");
    db().execute("UPDATE ztl_expenses SET amount='12,50' WHERE id_currency=9001", {});
    EXPECT_EQ(tryCall(request, user), "export_incomplete_transactions 422");
}

TEST_F(Export, RowCeilingIsCheckedBeforeDownload) {
    {
        // One transaction: five thousand separate commits made this test take minutes.
        Transaction batch(db());
        for (int i = 0; i < 5000; ++i) addExpense(4, eur, 1, day0);
        batch.commit();
    }
    // Rita has 5001 expenses now; the preview still answers with the total.
    const std::string request = R"({"dataset":"expenses","columns":["id"]})";
    EXPECT_EQ(preview(request, reader)["total"].asInt(), 5001);
    EXPECT_EQ(tryCall(request, reader), "narrow_filters 422");
    EXPECT_EQ(tryCall(R"({"dataset":"expenses","format":"ofx"})", reader), "narrow_filters 422");
    db().execute("DELETE FROM ztl_expenses WHERE id=(SELECT MAX(id) FROM ztl_expenses)", {});
    EXPECT_EQ(tryCall(request, reader), "ok");
    EXPECT_EQ(tryCall(R"({"dataset":"expenses","format":"xlsx"})", reader), "ok");
}

TEST_F(Export, ColumnsOfferedPerDataset) {
    struct Case {
        const char* dataset;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        // Table columns, then one label per reference as the database lists them.
        {"expenses",
         {"id", "id_account", "id_currency", "id_category", "name", "description", "amount", "date",
          "id_category_label", "id_currency_label", "id_account_label"}},
        // The currency comes from the account.
        {"income",
         {"id", "id_account", "name", "description", "amount", "date", "id_account_label",
          "id_currency", "id_currency_label"}},
        {"history/savings",
         {"id", "id_account", "date", "amount", "id_account_label", "id_currency",
          "id_currency_label"}},
    };
    for (const Case& c : cases) {
        Json::Value answer = preview(std::string(R"({"dataset":")") + c.dataset + "\"}", admin);
        std::vector<std::string> names;
        for (const Json::Value& name : answer["columns"]) names.push_back(name.asString());
        EXPECT_EQ(names, c.columns) << c.dataset;
        EXPECT_EQ(answer["limit"].asInt(), 5000);
    }
}

TEST_F(Export, PreviewShowsTenRowsAndTheTotal) {
    Json::Value answer = preview(
        R"({"dataset":"income","columns":["amount","id_currency_label"],"filters":{"id_account":2}})",
        user);
    EXPECT_EQ(answer["total"].asInt(), 2);
    EXPECT_EQ(json(answer["items"]), R"x([{"amount":200.0,"id_currency_label":"Euro (EUR)"},)x"
                                     R"x({"amount":25.0,"id_currency_label":"Euro (EUR)"}])x");
    for (int i = 0; i < 12; ++i) addExpense(2, eur, i, day0);
    answer = preview(R"({"dataset":"expenses","columns":["amount"]})", user);
    EXPECT_EQ(answer["total"].asInt(), 6 + 12);
    EXPECT_EQ(answer["items"].size(), 10u);
}

TEST_F(Export, CsvDownload) {
    db().execute("UPDATE ztl_expenses SET name='=SUM(A1)',description=' -5' WHERE id=3", {});
    Response file =
        call(R"({"dataset":"expenses","filters":{"id_account":2,"to":1704240000},)"
             R"("columns":["name","amount","description","id_account_label","id_category_label"]})",
             user);
    EXPECT_EQ(file.contentType, "text/csv; charset=utf-8");
    EXPECT_EQ(file.filename, "zentally-expenses.csv");
    EXPECT_EQ(file.body,
              "\"name\",\"amount\",\"description\",\"id_account_label\",\"id_category_label\"\r\n"
              "\"'=SUM(A1)\",12.5,\"' -5\",\"Bob EUR\",\"Food\"\r\n"
              "\"Entry\",100,,\"Bob EUR\",\"Rent\"\r\n");
    file = call(R"({"dataset":"accounts/current","format":"ods"})", user);
    EXPECT_EQ(file.filename, "zentally-accounts-current.ods");
    EXPECT_EQ(file.contentType, "application/vnd.oasis.opendocument.spreadsheet");
}

TEST_F(Export, LabelsNameOnlyTheUsersOwnAccounts) {
    // Bob's card pays off the administrator's account: the row is Bob's, the account is not.
    db().execute("UPDATE ztl_accounts_credit SET id_current_account=1", {});
    const std::string request =
        R"({"dataset":"accounts/credit","columns":["name","id_current_account","id_current_account_label"]})";
    EXPECT_EQ(
        json(preview(request, user)["items"]),
        R"([{"id_current_account":null,"id_current_account_label":"Account not shared with you","name":"Bob card"}])");
    EXPECT_EQ(
        json(preview(request, admin)["items"]),
        R"([{"id_current_account":1,"id_current_account_label":"Admin EUR","name":"Bob card"}])");
}

TEST_F(Export, Statements) {
    const std::string bobsWindow =
        R"("filters":{"id_account":2,"from":1704067200,"to":1704240000})";
    Response qif = call(R"({"dataset":"expenses","format":"qif",)" + bobsWindow + "}", user);
    EXPECT_EQ(qif.contentType, "application/qif");
    EXPECT_EQ(qif.filename, "zentally-expenses.qif");
    EXPECT_EQ(qif.body,
              "!Type:Bank\r\nD01/02/2024\r\nT-12.5\r\nPEntry\r\n^\r\n"
              "D01/03/2024\r\nT-100\r\nPEntry\r\n^\r\n");

    Response ofx = call(R"({"dataset":"expenses","format":"ofx",)" + bobsWindow + "}", user);
    EXPECT_EQ(ofx.contentType, "application/x-ofx");
    EXPECT_EQ(ofx.filename, "zentally-expenses.ofx");
    const std::string& body = ofx.body;
    EXPECT_EQ(body.find("<OFX><SIGNONMSGSRSV1><SONRS>"), 159u - 28u);
    for (const std::string& part : std::vector<std::string>{
             "<CURDEF>EUR</CURDEF><BANKACCTFROM><BANKID>Zentally</BANKID><ACCTID>P2</ACCTID>",
             "<DTSTART>20240102000000</DTSTART><DTEND>20240103000000</DTEND>\r\n"
             "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240102000000</DTPOSTED>"
             "<TRNAMT>-12.5</TRNAMT><FITID>zentally-expenses-3</FITID><NAME>Entry</NAME>"
             "</STMTTRN>\r\n",
             "<TRNAMT>-100</TRNAMT><FITID>zentally-expenses-4</FITID>",
             "</BANKTRANLIST><LEDGERBAL><BALAMT>" + number(balance(account("current", 2))) +
                 "</BALAMT>",
             "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\r\n"})
        EXPECT_NE(body.find(part), std::string::npos) << part;
    Response qfx = call(R"({"dataset":"expenses","format":"qfx",)" + bobsWindow + "}", user);
    EXPECT_EQ(qfx.contentType, "application/vnd.intu.qfx");
    EXPECT_EQ(qfx.filename, "zentally-expenses.qfx");

    // Income is money in; a zero expense is minus zero and still a credit.
    Json::Value income = preview(
        R"({"dataset":"income","format":"ofx","filters":{"id_account":2,"to":1704240000}})", user);
    EXPECT_EQ(json(income),
              R"({"columns":["date","name","description","amount","currency"],)"
              R"("items":[{"amount":200.0,"currency":"EUR","date":1704153600,)"
              R"("description":null,"id":2,"name":"Entry"}],"limit":5000,"total":1})");
    addExpense(4, eur, 0, -62135596800);
    db().execute("UPDATE ztl_expenses SET name=?,description='memo' WHERE id=6",
                 {"A & B\n" + std::string(33, 'x')});
    Response rita = call(R"({"dataset":"expenses","format":"ofx"})", reader);
    for (const std::string& part : std::vector<std::string>{
             "<DTSTART>00010101000000</DTSTART>",
             "<TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>00010101000000</DTPOSTED><TRNAMT>-0</TRNAMT>",
             "<NAME>A &amp; B " + std::string(26, 'x') + "</NAME><EXTDNAME>A &amp; B " +
                 std::string(33, 'x') + "</EXTDNAME><MEMO>memo</MEMO>"})
        EXPECT_NE(rita.body.find(part), std::string::npos) << part;
    EXPECT_NE(call(R"({"dataset":"expenses","format":"qif"})", reader)
                  .body.find("PA & B " + std::string(33, 'x') + "\r\nMmemo\r\n^"),
              std::string::npos);

    // Expenses in dollars on a euro account: no balance, which is kept in euros.
    addExpense(2, usd, 5, day0);
    Response dollars = call(
        R"({"dataset":"expenses","format":"ofx","filters":{"id_account":2,"id_currency":140}})",
        user);
    EXPECT_NE(dollars.body.find("<CURDEF>USD</CURDEF>"), std::string::npos);
    EXPECT_EQ(dollars.body.find("LEDGERBAL"), std::string::npos);
    EXPECT_EQ(
        tryCall(R"({"dataset":"expenses","format":"ofx",)" + bobsWindow.substr(0, 38) + "}}", user),
        "export_single_scope 422");
}

// A ledger may hold text stored before input was checked. Its exports still succeed, in every
// format, with each malformed sequence shown as U+FFFD, and every file is UTF-8.
TEST_F(Export, TextStoredBeforeTheCheckIsExportedAsReplacementCharacters) {
    db().execute("UPDATE ztl_expenses_categories SET name=name||CAST(X'FF' AS TEXT)", {});
    db().execute(
        "UPDATE ztl_expenses SET name=name||CAST(X'EDB080' AS TEXT),"
        "description=CAST(X'C0AF' AS TEXT)",
        {});
    const std::string r = "\xEF\xBF\xBD";
    const std::string category =
        db().query(
                "SELECT c.name FROM ztl_expenses e JOIN ztl_expenses_categories c ON "
                "c.id=e.id_category JOIN ztl_accounts_current a ON a.id=e.id_account WHERE "
                "a.id_user=? ORDER BY e.id LIMIT 1",
                {reader.id})[0]["name"]
            .asString();
    ASSERT_FALSE(wellFormedUtf8(category));
    const std::string label = repairedUtf8(category);  // the category's name, then U+FFFD
    ASSERT_EQ(label.substr(label.size() - 3), r);

    struct Case {
        const char* format;
        const char* entry;  // the sheet inside a workbook
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"csv", "", "\"" + label + "\""},
        {"xlsx", "xl/worksheets/sheet1.xml", ">" + label + "</t>"},
        {"ods", "content.xml", ">" + label + "</text:p>"},
        {"qif", "", r + r + r + "\r\nM" + r + r + "\r\n"},
        {"ofx", "", r + r + r + "</NAME><MEMO>" + r + r + "</MEMO>"},
        {"qfx", "", r + r + r + "</NAME><MEMO>" + r + r + "</MEMO>"},
    };
    for (const Case& c : cases) {
        Response answer;
        const std::string request =
            std::string(R"({"dataset":"expenses","format":")") + c.format + "\"}";
        ASSERT_EQ(outcome([&] { answer = call(request, reader); }), "ok") << c.format;
        const std::string text = *c.entry ? zipEntry(answer.body, c.entry) : answer.body;
        EXPECT_TRUE(wellFormedUtf8(text)) << c.format;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.format << ": " << text;
    }

    // The previews are JSON answers: UTF-8 as well.
    for (const char* format : {"csv", "ofx"}) {
        Response answer = call(std::string(R"({"dataset":"expenses","format":")") + format + "\"}",
                               reader, false);
        EXPECT_TRUE(wellFormedUtf8(answer.body)) << format;
        EXPECT_NE(answer.body.find(r + r + r), std::string::npos) << format << answer.body;
    }
}

// --- files for people ---

// German texts as a locale file holds them, enough for the columns below.
const LocaleTexts germanTexts = {
    {"export.day_pattern", "DD.MM.YYYY"},
    {"export.decimal_mark", ","},
    {"export.id_column", "{field} (ID)"},
    {"fields.id", "ID"},
    {"fields.id_account", "Konto"},
    {"fields.id_currency", "Währung"},
    {"fields.id_category", "Kategorie"},
    {"fields.name", "Name"},
    {"fields.description", "Beschreibung"},
    {"fields.amount", "Betrag"},
    {"fields.balance", "Kontostand"},
    {"fields.date", "Datum"},
    {"fields.status", "Status"},
    {"history_recorded", "Erfasst"},
    {"history_balance_after", "Stand nach der Änderung"},
    {"status.0", "Offen"},
    {"status.1", "Erledigt"},
    {"status.2", "Zurückgestellt"},
};

class PeopleExport : public Export {
protected:
    Response inGerman(const std::string& request, Who who, bool download = true) {
        return exportData(db(), parseJson(request), download, who.role, who.id,
                          {"de_DE", &germanTexts});
    }
    Json::Value previewInGerman(const std::string& request, Who who) {
        return parseJson(inGerman(request, who, false).body);
    }
};

// Bob's account 2 is shared with Rita to read, and so is his card: she reads his transfers from
// it, but of their far ends only the card by name and id. His savings and the administrator's
// account stand as accounts not shared with her, in the preview and the files, for programs
// and for people.
TEST_F(PeopleExport, TransfersNameOnlyTheFarEndsTheReaderSees) {
    db().execute(
        "INSERT INTO ztl_transfers(id_account,id_to_savings,id_to_credit,id_to_current,direction,"
        "name,amount,date) VALUES(2,2,NULL,NULL,'in','From savings',5,1704067200),"
        "(2,NULL,1,NULL,'out','Card',6,1704067200),(2,NULL,NULL,1,'out','To Ada',7,1704067200)",
        {});
    db().execute(
        "INSERT INTO ztl_account_shares_current(id_shared_account,id_user,may_write) "
        "VALUES(2,3,0)",
        {});
    db().execute(
        "INSERT INTO ztl_account_shares_credit(id_shared_account,id_user,may_write) VALUES(1,3,0)",
        {});
    const std::string columns =
        R"("columns":["id","id_to_savings","id_to_savings_label","id_to_credit","id_to_credit_label","id_to_current","id_to_current_label"])";
    const std::string request = R"({"dataset":"transfers",)" + columns + "}";
    const std::string hidden = R"("Account not shared with you")";
    EXPECT_EQ(
        json(preview(request, reader)["items"]),
        R"([{"id":1,"id_to_credit":null,"id_to_credit_label":null,"id_to_current":null,"id_to_current_label":null,"id_to_savings":null,"id_to_savings_label":)" +
            hidden +
            R"(},{"id":2,"id_to_credit":1,"id_to_credit_label":"Bob card","id_to_current":null,"id_to_current_label":null,"id_to_savings":null,"id_to_savings_label":null},)"
            R"({"id":3,"id_to_credit":null,"id_to_credit_label":null,"id_to_current":null,"id_to_current_label":)" +
            hidden + R"(,"id_to_savings":null,"id_to_savings_label":null}])");
    EXPECT_EQ(call(request, reader).body,
              "\"id\",\"id_to_savings\",\"id_to_savings_label\",\"id_to_credit\",\"id_to_credit_"
              "label\",\"id_to_current\",\"id_to_current_label\"\r\n"
              "1,," +
                  hidden + ",,,,\r\n2,,,1,\"Bob card\",,\r\n3,,,,,," + hidden + "\r\n");
    // Bob sees his savings, not the administrator's account; the administrator sees all.
    EXPECT_EQ(call(request, user).body.substr(call(request, user).body.find("\r\n") + 2),
              "1,2,\"Bob savings\",,,,\r\n2,,,1,\"Bob card\",,\r\n3,,,,,," + hidden + "\r\n");
    EXPECT_NE(call(request, admin).body.find("3,,,,,1,\"Admin EUR\"\r\n"), std::string::npos);

    // For people, in the reader's language, with and without the ids.
    LocaleTexts texts = germanTexts;
    texts["account_not_shared"] = "Nicht mit Ihnen geteiltes Konto";
    const auto german = [&](const std::string& body, bool download) {
        return exportData(db(), parseJson(body), download, reader.role, reader.id,
                          {"de_DE", &texts});
    };
    const Json::Value shown = parseJson(
        german(R"({"dataset":"transfers","audience":"people","ids":true,)" + columns + "}", false)
            .body)["shown"];
    EXPECT_EQ(
        json(shown),
        R"([{"id":"1","id_to_credit":"","id_to_credit_label":"","id_to_current":"","id_to_current_label":"","id_to_savings":"","id_to_savings_label":"Nicht mit Ihnen geteiltes Konto"},)"
        R"({"id":"2","id_to_credit":"1","id_to_credit_label":"Bob card","id_to_current":"","id_to_current_label":"","id_to_savings":"","id_to_savings_label":""},)"
        R"({"id":"3","id_to_credit":"","id_to_credit_label":"","id_to_current":"","id_to_current_label":"Nicht mit Ihnen geteiltes Konto","id_to_savings":"","id_to_savings_label":""}])");
    for (const char* format : {"csv", "xlsx", "ods"}) {
        const std::string file =
            german(std::string(R"({"dataset":"transfers","audience":"people","format":")") +
                       format + R"("})",
                   true)
                .body;
        std::string text = format == std::string("csv") ? file
                           : format == std::string("ods")
                               ? zipEntry(file, "content.xml")
                               : zipEntry(file, "xl/worksheets/sheet1.xml");
        // A workbook for people writes each space of a cell's text as an element of its own.
        for (std::size_t at = text.find("<text:s/>"); at != std::string::npos;
             at = text.find("<text:s/>", at))
            text.replace(at, 9, " ");
        std::size_t count = 0;
        for (std::size_t at = text.find("Nicht mit Ihnen geteiltes Konto"); at != std::string::npos;
             at = text.find("Nicht mit Ihnen geteiltes Konto", at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << format;
        EXPECT_EQ(text.find("Bob savings"), std::string::npos) << format;
        EXPECT_EQ(text.find("Admin EUR"), std::string::npos) << format;
        EXPECT_NE(text.find("Bob card"), std::string::npos) << format;
    }
}

TEST_F(PeopleExport, LabelsTakeThePlaceOfIdsUnlessIdsAreAskedFor) {
    struct Case {
        const char* request;
        std::vector<std::string> columns;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {R"({"dataset":"expenses","audience":"people"})",
         {"id_account_label", "id_currency_label", "id_category_label", "name", "description",
          "amount", "date"},
         {"Konto", "Währung", "Kategorie", "Name", "Beschreibung", "Betrag", "Datum"}},
        {R"({"dataset":"expenses","audience":"people","ids":true})",
         {"id", "id_account", "id_account_label", "id_currency", "id_currency_label", "id_category",
          "id_category_label", "name", "description", "amount", "date"},
         {"ID", "Konto (ID)", "Konto", "Währung (ID)", "Währung", "Kategorie (ID)", "Kategorie",
          "Name", "Beschreibung", "Betrag", "Datum"}},
        {R"({"dataset":"expenses","audience":"people","ids":false})",
         {"id_account_label", "id_currency_label", "id_category_label", "name", "description",
          "amount", "date"},
         {"Konto", "Währung", "Kategorie", "Name", "Beschreibung", "Betrag", "Datum"}},
        // The currency comes from the account: it ends the columns.
        {R"({"dataset":"income","audience":"people"})",
         {"id_account_label", "name", "description", "amount", "date", "id_currency_label"},
         {"Konto", "Name", "Beschreibung", "Betrag", "Datum", "Währung"}},
        // As the history and account pages title them; a column without a title keeps its
        // name.
        {R"({"dataset":"history/savings","audience":"people"})",
         {"id_account_label", "date", "amount", "id_currency_label"},
         {"Konto", "Erfasst", "Stand nach der Änderung", "Währung"}},
        {R"({"dataset":"accounts/credit","audience":"people"})",
         {"id_user_label", "id_currency_label", "id_bank_label", "id_current_account_label", "name",
          "number", "description", "credit_limit", "interest_rate", "billing_date", "amount"},
         {"id_user", "Währung", "id_bank", "id_current_account", "Name", "number", "Beschreibung",
          "credit_limit", "interest_rate", "billing_date", "Kontostand"}},
    };
    for (const Case& c : cases) {
        const Json::Value answer = previewInGerman(c.request, admin);
        std::vector<std::string> columns, titles;
        for (const Json::Value& name : answer["columns"]) {
            columns.push_back(name.asString());
            titles.push_back(answer["titles"][name.asString()].asString());
        }
        EXPECT_EQ(columns, c.columns) << c.request;
        EXPECT_EQ(titles, c.titles) << c.request;
        EXPECT_EQ(answer["titles"].size(), c.columns.size()) << c.request;
    }
}

TEST_F(PeopleExport, FilesAreWrittenInTheReadersLanguage) {
    db().execute(
        "UPDATE ztl_expenses SET name='=SUM(A1)',description='Brot; \"frisch\"' WHERE id=3", {});
    const std::string request =
        R"({"dataset":"expenses","audience":"people","filters":{"id_account":2,"to":1704240000}})";
    Response file = inGerman(request, user);
    EXPECT_EQ(file.contentType, "text/csv; charset=utf-8");
    EXPECT_EQ(file.filename, "zentally-expenses.csv");
    EXPECT_EQ(file.body,
              "\xEF\xBB\xBF\"Konto\";\"Währung\";\"Kategorie\";\"Name\";\"Beschreibung\";"
              "\"Betrag\";\"Datum\"\r\n"
              "\"Bob EUR\";\"Euro (EUR)\";\"Food\";\"'=SUM(A1)\";\"Brot; \"\"frisch\"\"\";12,50;"
              "02.01.2024\r\n"
              "\"Bob EUR\";\"Euro (EUR)\";\"Rent\";\"Entry\";;100,00;03.01.2024\r\n");

    // The preview shows the cells the file holds; the items stay the stored values.
    const Json::Value answer = previewInGerman(request, user);
    EXPECT_EQ(answer["total"].asInt(), 2);
    EXPECT_EQ(answer["items"][0]["date"].asInt64(), day0 + day);
    EXPECT_EQ(json(answer["shown"][0]),
              R"({"amount":"12,50","date":"02.01.2024","description":"Brot; \"frisch\"",)"
              R"("id_account_label":"Bob EUR","id_category_label":"Food",)"
              R"x("id_currency_label":"Euro (EUR)","name":"=SUM(A1)"})x");

    // Status codes by their names; the ids only when ticked, and then as the user chose them.
    const Json::Value planned =
        previewInGerman(R"({"dataset":"planned-expenses","audience":"people","ids":true,)"
                        R"("columns":["id","status","amount"],"filters":{"id_account":3}})",
                        user);
    EXPECT_EQ(json(planned["shown"]), R"([{"amount":"9,00","id":"5","status":"Zurückgestellt"},)"
                                      R"({"amount":"4,00","id":"6","status":"Offen"}])");

    // Workbooks: the same titles; days and amounts are cells of their own kind.
    for (const char* format : {"xlsx", "ods"}) {
        const Response book = inGerman(std::string(R"({"dataset":"expenses","format":")") + format +
                                           R"(","audience":"people","columns":)"
                                           R"(["date","amount","name"],)"
                                           R"("filters":{"id_account":2,"to":1704153600}})",
                                       user);
        EXPECT_EQ(book.filename, std::string("zentally-expenses.") + format);
        const bool ods = format == std::string("ods");
        const std::string sheet =
            zipEntry(book.body, ods ? "content.xml" : "xl/worksheets/sheet1.xml");
        for (const std::string& part :
             ods ? std::vector<std::string>{"<text:p>Datum</text:p>",
                                            "office:date-value=\"2024-01-02\"",
                                            "office:value=\"12.5\"><text:p>12,50</text:p>"}
                 : std::vector<std::string>{">Datum</t>", "<c s=\"1\"><v>45293</v></c>",
                                            "<c s=\"2\"><v>12.5</v></c>"})
            EXPECT_NE(sheet.find(part), std::string::npos) << format << ": " << part;
    }
}

TEST_F(PeopleExport, RequestsForPeopleAreCheckedAndProgramsKeepTheirFile) {
    struct Case {
        const char* request;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"dataset":"expenses","audience":7})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"People"})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":null})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"people","ids":"yes"})", "invalid_input 422"},
        {R"({"dataset":"expenses","ids":true})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"programs","ids":false})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"people","format":"qif","filters":{"id_account":2}})",
         "invalid_input 422"},
        // A column a file for people does not offer.
        {R"({"dataset":"expenses","audience":"people","columns":["id"]})", "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"people","columns":["id_account"]})",
         "invalid_input 422"},
        {R"({"dataset":"expenses","audience":"people","ids":true,"columns":["id_account"]})", "ok"},
        {R"({"dataset":"expenses","audience":"programs","format":"qif",)"
         R"("filters":{"id_account":2,"to":1704240000}})",
         "ok"},
    };
    const std::string before = ledgerState();
    for (const Case& c : cases)
        for (bool download : {false, true})
            EXPECT_EQ(outcome([&] { inGerman(c.request, user, download); }), c.expected)
                << c.request;
    EXPECT_EQ(ledgerState(), before);

    // Saying "programs" changes nothing: the same bytes as a request that says nothing.
    for (const char* format : {"csv", "xlsx", "ods"}) {
        const std::string plain =
            std::string(R"({"dataset":"expenses","format":")") + format + "\"";
        EXPECT_EQ(inGerman(plain + R"(,"audience":"programs"})", user).body,
                  call(plain + "}", user).body)
            << format;
        EXPECT_EQ(json(previewInGerman(plain + R"(,"audience":"programs"})", user)),
                  json(preview(plain + "}", user)))
            << format;
    }
}

}  // namespace
}  // namespace ztl::reporting
