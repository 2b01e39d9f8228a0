// The signed-in user's own account: his password, his display name, and the language and
// theme the pages show him. Every role reaches them, the read-only one included: they change
// nothing of the ledger, only who he is and how he reads it.
#include "app/access_tokens.h"
#include "app/handlers.h"
#include "app/input.h"
#include "app/page.h"
#include "core/password.h"
#include "core/user_name.h"

namespace ztl::app {

namespace {

// The stored password of user `id`; null when the user is gone.
Json::Value storedPassword(Repository& repository, std::int64_t id) {
    Json::Value rows =
        repository.query("SELECT password FROM ztl_users WHERE id=?", {Json::Int64(id)});
    return rows.empty() ? Json::Value() : rows[0]["password"];
}

}  // namespace

Response changeOwnPassword(Services& services, RequestContext& context) {
    const Request& request = context.request;
    Json::Value input = inputFor(request);
    std::string current = stringField(input, "current", longestPassword, true);
    std::string password = stringField(input, "password", longestPassword, true);
    if (password.size() < shortestPassword) throw Error(errors::passwordLength);

    // A wrong current password is a guess at the user's password, as a failed sign-in is:
    // whoever holds a session someone left open guesses no faster here than at sign-in.
    std::string client = request.loopback ? "" : request.client;
    SignInLimits& limits = services.sessions.limits();
    SignInLimits::Attempt attempt =
        limits.admit((*context.user)["username"].asString(), client, context.now);

    Repository& repository = services.repository;
    const std::int64_t userId = context.userId;
    const std::string token = context.token;
    const Json::Value before = storedPassword(repository, userId);
    const std::string stored = before.isString() ? before.asString() : "";
    bool ok = false;
    std::string hash;
    {
        // Both derivations take long and read nothing of the application, so every other
        // request goes on meanwhile; the session and the user are looked at again after.
        Unlocked unlocked(context.lock);
        if (services.whileDeriving) services.whileDeriving();
        ok = verifyPassword(current, stored);
        if (ok) hash = passwordHash(password);
    }
    context.now = Clock::now();
    context.session = services.sessions.find(token);
    const Json::Value after = storedPassword(repository, userId);
    // Signed out, ended by a change of role or a restore, or the user removed meanwhile.
    if (context.session == nullptr || context.session->userId != userId || after.isNull())
        throw Error(errors::unauthorized);
    // A password set meanwhile (in another browser, or by an administrator) is the current
    // one now, and the one given was checked against the old one.
    if (!ok || after != before)
        throw Error(errors::currentPassword);  // the attempt stays counted as a failure
    limits.succeeded(attempt);

    repository.execute("UPDATE ztl_users SET password=? WHERE id=? AND password=?",
                       {hash, Json::Int64(userId), stored});
    // Whoever knew the old password keeps nothing of it; this browser goes on working.
    services.sessions.endOthers(userId, token);
    endAccessTokens(repository, userId);
    return data(Json::Value(Json::objectValue), 200);
}

Response changeOwnDisplayName(Services& services, RequestContext& context) {
    Json::Value input = inputFor(context.request);
    // A body without the name says nothing; the empty text is how a person clears it.
    if (!input.isMember("displayname")) throw Error(errors::invalidInput);
    std::string name = stringField(input, "displayname", longestDisplayName, false);
    Repository& repository = services.repository;
    const Json::Int64 userId = context.userId;
    Transaction transaction(repository);
    const Json::Value stored =
        single(repository.query("SELECT displayname FROM ztl_users WHERE id=?", {userId}));
    checkDisplayNameFor(repository, userId, stored["displayname"], name);
    repository.execute("UPDATE ztl_users SET displayname=? WHERE id=?", {name, userId});
    transaction.commit();
    Json::Value answer;
    answer["displayname"] = name;
    return data(answer, 200);
}

namespace {

// The stored choice of `member` ("lang" or "theme") in the preferences `input`: the text,
// empty for the ledger's, or `kept` when the member is absent.
std::string chosen(const Json::Value& input, const char* member, const std::string& kept,
                   bool (*known)(const Assets&, const std::string&), const Assets& assets) {
    if (!input.isMember(member)) return kept;
    const Json::Value& value = input[member];
    if (value.isNull()) return "";
    if (!value.isString()) throw Error(errors::invalidInput);
    std::string id = value.asString();
    if (!id.empty() && !known(assets, id)) throw Error(errors::invalidInput);
    return id;
}

bool knownLocale(const Assets& assets, const std::string& id) { return assets.hasLocale(id); }
bool knownTheme(const Assets& assets, const std::string& id) {
    return assets.themes().count(id) > 0;
}

Json::Value orNull(const std::string& text) { return text.empty() ? Json::Value() : text; }

}  // namespace

Response ownPreferences(Services& services, RequestContext& context) {
    const Assets& assets = services.assets;
    std::string lang = context.ownLang;
    std::string theme = context.ownTheme;
    if (context.post) {
        Json::Value input = inputFor(context.request);
        if (!input.isObject()) throw Error(errors::invalidInput);
        lang = chosen(input, "lang", lang, knownLocale, assets);
        theme = chosen(input, "theme", theme, knownTheme, assets);
        const Json::Int64 user = context.userId;
        if (lang.empty() && theme.empty()) {
            services.repository.execute("DELETE FROM ztl_user_preferences WHERE id_user=?", {user});
        } else {
            services.repository.execute(
                "INSERT INTO ztl_user_preferences(id_user,lang,theme) VALUES(?,?,?) ON "
                "CONFLICT(id_user) DO UPDATE SET lang=excluded.lang,theme=excluded.theme",
                {user, orNull(lang), orNull(theme)});
        }
    } else if (!context.get) {
        throw Error(errors::method);
    }
    Json::Value answer;
    answer["lang"] = orNull(lang);
    answer["theme"] = orNull(theme);
    answer["ledger_lang"] = context.settings["lang"];
    answer["ledger_theme"] = context.settings["theme"];
    answer["languages"] = Json::Value(Json::arrayValue);
    for (const auto& [id, name] : assets.localeNames()) {
        Json::Value language;
        language["id"] = id;
        language["name"] = name;
        answer["languages"].append(language);
    }
    answer["themes"] = Json::Value(Json::arrayValue);
    for (const auto& [id, file] : assets.themes()) {
        Json::Value entry;
        entry["id"] = id;
        entry["name"] = id == "default" || id == "dark" ? context.text("theme_" + id) : id;
        answer["themes"].append(entry);
    }
    return data(answer, 200);
}

std::string ownTheme(Services& services, const RequestContext& context) {
    if (!context.installed) return "";
    const Session* session = services.sessions.find(cookieToken(context.request.cookie));
    if (!session) return "";
    Json::Value rows = services.repository.query(
        "SELECT theme FROM ztl_user_preferences WHERE id_user=?", {Json::Int64(session->userId)});
    if (rows.empty() || !rows[0]["theme"].isString()) return "";
    return rows[0]["theme"].asString();
}

Response ownAccountPage(Services& services, RequestContext& context) {
    return workspacePage(services, context, context.text("my_account"), "my-account");
}

}  // namespace ztl::app
