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

}  // namespace
}  // namespace ztl
