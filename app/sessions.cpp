// Sessions, sign-in and request protection. Sessions live only in memory; every request
// that changes something must also carry its session's token in the X-CSRF-Token header.
// Failed sign-ins are counted per user name and per client (SignInLimits).
#include "app/access_tokens.h"
#include "app/handlers.h"
#include "app/input.h"
#include "app/page.h"
#include "core/json.h"
#include "core/password.h"
#include "core/user_name.h"

namespace ztl::app {

namespace {

// The user a sign-in is for: id, stored password and role; null when there is none.
Json::Value account(Repository& repository, const std::string& username) {
    Json::Value rows =
        repository.query("SELECT id,password,id_role FROM ztl_users WHERE username=?", {username});
    return rows.empty() ? Json::Value() : rows[0];
}

bool knownRole(const Json::Value& account) { return Role(account["id_role"].asInt64()).valid(); }

}  // namespace

std::string sessionCookie(const Services& services, const std::string& value) {
    return "ztl_session=" + value + "; Path=/; HttpOnly; SameSite=Strict" +
           (services.config.secureCookie ? "; Secure" : "") + (value.empty() ? "; Max-Age=0" : "");
}

Response signIn(Services& services, RequestContext& context) {
    const Request& request = context.request;
    if (context.get && request.path == "/login")
        return page(services, context, context.text("login"),
                    render(services.assets.templates().login, fieldLimits(), {}, context.texts),
                    "");
    if (!context.post) throw Error(errors::method);
    if (request.csrf != loginMarker) throw Error(errors::csrf);

    Json::Value input = inputFor(request);
    std::string username = stringField(input, "username", longestUserName, true);
    std::string password = stringField(input, "password", longestPassword, true);
    // This machine's own clients share one address, so only the name counts for them.
    std::string client = request.loopback ? "" : request.client;
    SignInLimits& limits = services.sessions.limits();
    SignInLimits::Attempt attempt = limits.admit(username, client, context.now);

    Repository& repository = services.repository;
    Json::Value before = account(repository, username);
    std::string stored = before.isNull() ? "" : before["password"].asString();
    bool ok = false;
    std::string upgraded;
    {
        // The derivation takes long and reads nothing of the application, so every other
        // request goes on meanwhile. It runs whether or not the user exists, so timing
        // tells nothing.
        Unlocked unlocked(context.lock);
        if (services.whileDeriving) services.whileDeriving();
        ok = verifyPassword(password, stored);
        // The legacy unsalted form gives way to the current one.
        if (ok && stored.size() == 64) upgraded = passwordHash(password);
    }
    context.now = Clock::now();
    // The user may have changed while the mutex was free: only the same user with the same
    // stored password and a role that may sign in is admitted.
    Json::Value after = account(repository, username);
    ok = ok && !before.isNull() && !after.isNull() && after["id"] == before["id"] &&
         after["password"].isString() && after["password"].asString() == stored && knownRole(after);
    if (!ok) throw Error(errors::loginFailed);  // the attempt stays counted as a failure
    limits.succeeded(attempt);

    std::int64_t id = after["id"].asInt64();
    if (!upgraded.empty())
        repository.execute("UPDATE ztl_users SET password=? WHERE id=? AND password=?",
                           {upgraded, Json::Int64(id), stored});

    std::string sessionToken = services.sessions.open(id, cookieToken(request.cookie), context.now);

    Response response;
    if (request.path == "/login") {
        response = redirect("/");
    } else {
        Json::Value answer;
        answer["csrf"] = services.sessions.find(sessionToken)->csrf;
        response = data(answer, 200);
    }
    response.cookie = sessionCookie(services, sessionToken);
    return response;
}

const LedgerReads::User* signedInUser(Services& services, std::int64_t userId) {
    auto known = services.reads.users.find(userId);
    if (known != services.reads.users.end()) return &known->second;
    Json::Value rows = services.repository.query(
        "SELECT u.id,u.username,u.displayname,u.id_role,p.lang AS own_lang,p.theme AS "
        "own_theme FROM ztl_users u LEFT JOIN ztl_user_preferences p ON p.id_user=u.id WHERE "
        "u.id=?",
        {Json::Int64(userId)});
    if (rows.empty()) return nullptr;
    LedgerReads::User user;
    Json::Value lang;
    Json::Value theme;
    rows[0].removeMember("own_lang", &lang);
    rows[0].removeMember("own_theme", &theme);
    user.row = std::move(rows[0]);
    // A language or theme chosen when the ledger still had it, and gone since, gives way
    // to the ledger's.
    if (lang.isString() && services.assets.hasLocale(lang.asString()))
        user.ownLang = lang.asString();
    if (theme.isString() && services.assets.themes().count(theme.asString()))
        user.ownTheme = theme.asString();
    return &services.reads.users.emplace(userId, std::move(user)).first->second;
}

void enter(Services& services, RequestContext& context, const LedgerReads::User& user) {
    context.user = &user.row;
    context.userId = user.row["id"].asInt64();
    context.role = user.row["id_role"].asInt64();
    context.ownLang = user.ownLang;
    context.ownTheme = user.ownTheme;
    if (!context.ownLang.empty()) {
        context.lang = context.ownLang;
        context.texts = &services.assets.texts(context.lang);
    }
}

std::optional<Response> gate(Services& services, RequestContext& context) {
    const Request& request = context.request;
    context.token = cookieToken(request.cookie);
    Session* found = services.sessions.find(context.token);
    if (!found) {
        if (context.jsonFailures || !context.get) throw Error(errors::unauthorized);
        return redirect("/login");
    }
    const LedgerReads::User* user = signedInUser(services, found->userId);
    if (!user) {
        services.sessions.end(context.token);
        throw Error(errors::unauthorized);
    }
    if (!Role(user->row["id_role"].asInt64()).valid()) throw Error(errors::forbidden);
    if (!context.get && request.csrf != found->csrf) throw Error(errors::csrf);
    found->expires = context.now + sessionLifetime;
    context.session = found;
    enter(services, context, *user);
    return std::nullopt;
}

Response signOut(Services& services, RequestContext& context) {
    services.sessions.end(context.token);
    context.session = nullptr;
    Response response = data(Json::Value(Json::objectValue), 200);
    response.cookie = sessionCookie(services, "");
    return response;
}

Response me(Services&, RequestContext& context) {
    Json::Value answer = *context.user;
    answer["csrf"] = context.session->csrf;
    answer["default_currency"] = context.settings["default_currency"];
    return data(answer, 200);
}

Json::Value writeRecord(Services& services, RequestContext& context, const Resource& resource,
                        std::int64_t id, bool& deleted) {
    Repository& repository = services.repository;
    const Request& request = context.request;
    bool user = resource.table == "ztl_users" && id != 0;
    Json::Value roleBefore;
    if (user) {
        Json::Value rows =
            repository.query("SELECT id_role FROM ztl_users WHERE id=?", {Json::Int64(id)});
        if (!rows.empty()) roleBefore = rows[0]["id_role"];
    }
    // A refusal of the write itself (access, method, an unknown record) comes before one of
    // a body that cannot be decoded.
    checkWrite(repository, resource, request.method, context.role, context.userId, id);
    Json::Value body;
    if (request.method == "POST" || request.method == "PATCH") body = inputFor(request);
    Json::Value result = writeResource(repository, resource, request.method, body, context.role,
                                       context.userId, id, deleted);
    if (!user) return result;
    // Whoever knew the old password, or held the old role, keeps nothing of it. The session
    // that made the change stays: a user who sets his own password goes on working.
    bool ends = deleted || body.isMember("password");
    if (!ends && body.isMember("id_role")) {
        Json::Value rows =
            repository.query("SELECT id_role FROM ztl_users WHERE id=?", {Json::Int64(id)});
        ends = rows.empty() || rows[0]["id_role"] != roleBefore;
    }
    if (ends) services.sessions.endOthers(id, context.token);
    // A role lowered narrows the user's tokens by itself, since they act with his role as it
    // is; a new password ends them.
    if (!deleted && body.isMember("password")) endAccessTokens(repository, id);
    return result;
}

}  // namespace ztl::app
