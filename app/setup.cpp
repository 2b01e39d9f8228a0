// First-run setup: while the settings table is empty, the setup page creates the first
// administrator and the instance settings in one transaction. The requests are authorised
// by the setup token, which is made at every start and shown only inside the setup page.
#include "app/context.h"
#include "core/password.h"
#include "storage/storage.h"

namespace ztl {

namespace {

// The bytes a new password must have at least.

}  // namespace

// The setup token goes into the page twice, as a value for the setup form and inside the restore
// form. The last argument of page is empty because nobody is signed in yet.
Response Application::Context::setupPage() const {
    app::Texts values = texts;
    values["setup_token"] = application.setupToken;
    values["locale_id"] = lang;
    values["database_path"] = application.config.database.string();
    values["port"] = std::to_string(application.config.port);
    app::Texts raw = {
        {"languages", languageOptions(lang)},
        {"themes", themeOptions()},
        {"currencies", currencyOptions("")},
        {"restore_form", restoreForm(application.setupToken, true)},
    };
    return page(localText("setup"), app::render(application.setupTemplate, values, raw), "");
}

// Shared by setup and the settings PATCH. Both SQL statements take the values by position, so the
// returned order is name, language, currency, theme.
std::vector<Json::Value> Application::Context::settingsValues(const Json::Value& input) const {
    std::string language = stringField(input, "lang", 80, true);
    std::string theme = stringField(input, "theme", 80, true);
    if (!application.locales.count(language) || !application.themeFiles.count(theme))
        throw Error("invalid_input", 422);
    std::string instanceName = stringField(input, "instance_name", 160, false);
    // Stays null, meaning no currency, if the member is missing, null or an empty string.
    Json::Value currency;
    const Json::Value& given = input["default_currency"];
    if (!given.isNull() && !(given.isString() && given.asString().empty())) {
        std::int64_t id = number(given);
        // Catches 0 and negative ids. A positive id that does not exist passes and is refused by
        // the database when it is written.
        if (id <= 0) throw Error("invalid_reference", 422);
        currency = Json::Int64(id);
    }
    return {instanceName, language, currency, theme};
}

Response Application::Context::setupSubmit() {
    Json::Value input = app::inputFor(request);
    if (stringField(input, "csrf", 64, true) != application.setupToken) throw Error("csrf", 403);
    std::vector<Json::Value> values = settingsValues(input);
    std::string username = stringField(input, "username", 120, true);
    std::string password = stringField(input, "password", longestPassword, true);
    if (password.size() < shortestPassword) throw Error("password_length", 422);

    Repository& repository = *application.repository;
    Transaction transaction(repository);
    // Checked inside the transaction. A user without settings is enough to refuse, so setup cannot
    // add an administrator to existing accounts.
    if (!repository.query("SELECT id FROM ztl_settings LIMIT 1", {}).empty() ||
        !repository.query("SELECT id FROM ztl_users LIMIT 1", {}).empty())
        throw Error("constraint", 409);
    std::string hash = passwordHash(password);
    std::string displayName = stringField(input, "displayname", 160, false);
    std::string firstName = stringField(input, "firstname", 160, false);
    std::string lastName = stringField(input, "lastname", 160, false);
    repository.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,"
        "id_role) VALUES(?,?,?,?,?,1,1)",
        {username, hash, displayName, firstName, lastName});
    // Fills the fifth placeholder of the INSERT below, after the four values from settingsValues.
    values.push_back(std::string(currentSchemaVersion));
    repository.execute(
        "INSERT INTO ztl_settings(id,instance_name,lang,default_currency,theme,db_version) "
        "VALUES(1,?,?,?,?,?)",
        values);
    application.registerPlugins(repository);
    // Saved before the commit: if writing the file fails, the exception leaves the transaction
    // uncommitted and setup can be tried again.
    if (application.config.missing) application.config.save();
    transaction.commit();
    // No session is created; the new administrator signs in with the password just chosen.
    return app::redirect("/login");
}

}  // namespace ztl
