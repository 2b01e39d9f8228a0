// First-run setup: while the settings table is empty, the setup page creates the first
// administrator and the instance settings in one transaction. The requests are authorised
// by the setup token, which is made at every start and shown only inside the setup page.
#include "app/handlers.h"
#include "app/input.h"
#include "app/page.h"
#include "core/password.h"
#include "core/role.h"
#include "core/user_name.h"
#include "records/ledger_rows.h"
#include "storage/storage.h"

namespace ztl::app {

Response setupPage(Services& services, RequestContext& context) {
    Texts values = fieldLimits();
    values.insert({
        {"setup_token", services.setupToken},
        {"locale_id", context.lang},
        {"database_path", services.config.database.string()},
        {"port", std::to_string(services.config.port)},
        {"shortest_password", std::to_string(shortestPassword)},
    });
    Texts raw = {
        {"languages", languageOptions(services.assets, context.lang)},
        {"themes", themeOptions(services.assets, context)},
        {"currencies", currencyOptions(services.repository, "")},
        {"restore_form", restoreForm(services, context, services.setupToken, true)},
    };
    return page(services, context, context.text("setup"),
                render(services.assets.templates().setup, values, raw, context.texts), "");
}

Texts fieldLimits() {
    return {
        {"longest_user_name", std::to_string(longestUserName)},
        {"longest_display_name", std::to_string(longestDisplayName)},
        {"longest_first_name", std::to_string(longestText("firstname"))},
        {"longest_last_name", std::to_string(longestText("lastname"))},
        {"longest_instance_name", std::to_string(longestInstanceName)},
    };
}

std::vector<Json::Value> settingsValues(const Assets& assets, const Json::Value& input) {
    std::string language = stringField(input, "lang", 80, true);
    std::string theme = stringField(input, "theme", 80, true);
    if (!assets.hasLocale(language) || !assets.themes().count(theme))
        throw Error(errors::invalidInput);
    std::string instanceName = stringField(input, "instance_name", longestInstanceName, false);
    Json::Value currency;
    const Json::Value& given = input["default_currency"];
    if (!given.isNull() && !(given.isString() && given.asString().empty())) {
        std::int64_t id = number(given);
        if (id <= 0) throw Error(errors::invalidReference);
        currency = Json::Int64(id);
    }
    return {instanceName, language, currency, theme};
}

Response setupSubmit(Services& services, RequestContext& context) {
    Json::Value input = inputFor(context.request);
    if (stringField(input, "csrf", 64, true) != services.setupToken) throw Error(errors::csrf);
    std::vector<Json::Value> values = settingsValues(services.assets, input);
    std::string username = stringField(input, "username", longestUserName, true);
    std::string password = stringField(input, "password", longestPassword, true);
    if (password.size() < shortestPassword) throw Error(errors::passwordLength);

    Repository& repository = services.repository;
    Transaction transaction(repository);
    if (ledgerInUse(repository)) throw Error(errors::constraint);
    std::string hash = passwordHash(password);
    std::string displayName = stringField(input, "displayname", longestDisplayName, false);
    checkDisplayNameFor(repository, 0, Json::Value(), displayName);
    std::string firstName = stringField(input, "firstname", longestText("firstname"), false);
    std::string lastName = stringField(input, "lastname", longestText("lastname"), false);
    Json::Value administrator(Json::objectValue);
    administrator["username"] = username;
    administrator["password"] = hash;
    administrator["displayname"] = displayName;
    administrator["firstname"] = firstName;
    administrator["lastname"] = lastName;
    installLedger(repository, administrator, values, currentSchemaVersion);
    registerPlugins(repository, services.assets);
    if (services.config.missing) services.config.save();
    transaction.commit();
    return redirect("/login");
}

Response setupRestore(Services& services, RequestContext& context) {
    if (context.request.csrf != services.setupToken) throw Error(errors::csrf);
    return restore(services, context, true);
}

}  // namespace ztl::app
