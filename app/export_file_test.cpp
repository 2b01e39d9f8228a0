// The export through the server: a file for people is written in the signed-in user's own
// language, as every shipped locale writes days, numbers and titles, while a request with only
// the members of a file for programs gets that file whatever the user's language.
#include <gtest/gtest.h>

#include <string>

#include "app/test_support.h"
#include "core/json.h"

namespace ztl {
namespace {

class ExportFileTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        install();
        bob = addUser("bob", 2);
        const Json::Value eur = sql("SELECT id FROM ztl_currencies WHERE iso='EUR'")[0]["id"];
        const std::int64_t giro = application().database().execute(
            "INSERT INTO ztl_accounts_current(id_user,id_currency,name,amount) "
            "VALUES(?,?,'Giro',1000)",
            {Json::Int64(bob), eur});
        // 10 December 2026: a day whose day and month cannot be mistaken for each other.
        sql("INSERT INTO ztl_expenses(id_account,id_currency,name,amount,date) "
            "VALUES(?,?,'Bäckerei',1234.5,1796860800)",
            {Json::Int64(giro), eur});
    }

    Response download(const Login& login, const std::string& body) {
        return call("POST", "/api/v1/export/download", &login, body);
    }

    std::int64_t bob = 0;
};

TEST_F(ExportFileTest, AFileForPeopleIsInTheUsersOwnLanguage) {
    struct Case {
        const char* lang;
        std::string header;
        std::string row;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"en_US", R"("Account","Currency","Category","Name","Description","Amount","Date")",
         R"x("Giro","Euro (EUR)",,"Bäckerei",,1234.50,12/10/2026)x"},
        {"de_DE", R"("Konto";"Währung";"Kategorie";"Name";"Beschreibung";"Betrag";"Datum")",
         R"x("Giro";"Euro (EUR)";;"Bäckerei";;1234,50;10.12.2026)x"},
        {"fr_FR", R"("Compte";"Devise";"Catégorie";"Nom";"Description";"Montant";"Date")",
         R"x("Giro";"Euro (EUR)";;"Bäckerei";;1234,50;10/12/2026)x"},
        {"es_ES", R"("Cuenta";"Moneda";"Categoría";"Nombre";"Descripción";"Importe";"Fecha")",
         R"x("Giro";"Euro (EUR)";;"Bäckerei";;1234,50;10/12/2026)x"},
    };
    const Login login = sessionFor(bob);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &login,
                       std::string(R"({"lang":")") + c.lang + "\"}")
                      .status,
                  200);
        const Response file = download(login, R"({"dataset":"expenses","audience":"people"})");
        ASSERT_EQ(file.status, 200) << file.body;
        EXPECT_EQ(file.filename, "zentally-expenses.csv");
        EXPECT_EQ(file.body, bom + c.header + "\r\n" + c.row + "\r\n");
    }
}

TEST_F(ExportFileTest, AFileForProgramsIgnoresTheLanguage) {
    const Login login = sessionFor(bob);
    const std::string programs = R"({"dataset":"expenses","columns":["name","amount","date"]})";
    const std::string expected =
        "\"name\",\"amount\",\"date\"\r\n\"Bäckerei\",1234.5,1796860800\r\n";
    EXPECT_EQ(download(login, programs).body, expected);
    ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &login, R"({"lang":"de_DE"})").status, 200);
    EXPECT_EQ(download(login, programs).body, expected);
    EXPECT_EQ(download(login, R"({"dataset":"expenses","audience":"programs",)"
                              R"("columns":["name","amount","date"]})")
                  .body,
              expected);
}

// The export page titles its columns by the catalogue's locale keys, read in the texts the
// page is given, as the page reads them: for every dataset, in English and in German, those are
// the titles of the file for people, column for column, and every column a file for programs
// offers has one.
TEST_F(ExportFileTest, ThePagesTitlesAreTheTitlesOfTheFileForPeople) {
    const Login login = sessionFor(bob);
    struct Case {
        const char* lang;
        char separator;
    };
    for (const Case& c : {Case{"en_US", ','}, Case{"de_DE", ';'}}) {
        SCOPED_TRACE(c.lang);
        ASSERT_EQ(call("POST", "/api/v1/auth/preferences", &login,
                       std::string(R"({"lang":")") + c.lang + "\"}")
                      .status,
                  200);
        const Json::Value texts =
            parseJson(call("GET", std::string("/api/v1/i18n/") + c.lang, &login, "").body);
        const Json::Value catalogue = parseJson(call("GET", "/api/v1/catalogue", &login, "").body);
        auto text = [&](const std::string& key, const std::string& fallback) {
            return texts.isMember(key) ? texts[key].asString() : fallback;
        };
        auto pageTitle = [&](const Json::Value& title) {
            const std::string field = text(title["key"].asString(), title["fallback"].asString());
            if (!title["id"].asBool()) return field;
            std::string wrapped = text("export.id_column", "export.id_column");
            for (std::size_t at = wrapped.find("{field}"); at != std::string::npos;
                 at = wrapped.find("{field}", at + field.size()))
                wrapped.replace(at, 7, field);
            return wrapped;
        };
        const Json::Value& datasets = catalogue["export"]["datasets"];
        ASSERT_GT(datasets.size(), 10u);
        for (const Json::Value& dataset : datasets) {
            const std::string path = dataset["path"].asString();
            SCOPED_TRACE(path);
            const Json::Value& titles = dataset["titles"];
            const std::string request = R"({"dataset":")" + path + "\"";
            const Response programs = call("POST", "/api/v1/export/preview", &login, request + "}");
            ASSERT_EQ(programs.status, 200) << programs.body;
            for (const Json::Value& column : parseJson(programs.body)["columns"])
                EXPECT_TRUE(titles[column.asString()].isObject()) << column.asString();
            const std::string people = request + R"(,"audience":"people","ids":true})";
            const Json::Value offered =
                parseJson(call("POST", "/api/v1/export/preview", &login, people).body)["columns"];
            ASSERT_GT(offered.size(), 0u);
            std::string expected = "\xEF\xBB\xBF";
            for (const Json::Value& column : offered) {
                if (&column != &offered[0]) expected += c.separator;
                std::string title = pageTitle(titles[column.asString()]);
                for (std::size_t at = title.find('"'); at != std::string::npos;
                     at = title.find('"', at + 2))
                    title.insert(at, 1, '"');
                expected += '"' + title + '"';
            }
            const Response file = download(login, people);
            ASSERT_EQ(file.status, 200) << file.body;
            EXPECT_EQ(file.body.substr(0, file.body.find("\r\n")), expected);
        }
    }
}

}  // namespace
}  // namespace ztl
