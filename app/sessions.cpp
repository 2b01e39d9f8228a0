// Sessions, sign-in and request protection. Sessions live only in memory; every request
// that changes something must also carry its session's token in the X-CSRF-Token header.
// Failed sign-ins are limited by one window shared by all clients. Also the decoding of
// request bodies that every endpoint reading input uses.
#include "app/context.h"
#include "core/json.h"
#include "core/password.h"

namespace ztl {

namespace {

// A window closes when more than this has passed since its start.
constexpr std::chrono::nanoseconds loginWindow{299'999'999'999};
// Failed sign-ins allowed per window.
constexpr std::uint32_t loginAttempts = 12;

// Gives 0 to 15 for a hex digit in either letter case and -1 for anything else, which decode turns
// into a 400.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace app {

// Walks the parts between semicolons and returns the value of the first ztl_session, or an empty
// string if there is none. The name is case-sensitive and must open its part after blanks, so
// "xztl_session=1" does not match. Blanks after the value stay in it.
std::string cookieToken(std::string_view cookie) {
    constexpr std::string_view name = "ztl_session=";
    while (true) {
        std::size_t end = cookie.find(';');
        std::string_view part = cookie.substr(0, end);
        std::size_t start = part.find_first_not_of(" \t");
        if (start != std::string_view::npos && part.substr(start).starts_with(name))
            return std::string(part.substr(start + name.size()));
        if (end == std::string_view::npos) return "";
        cookie.remove_prefix(end + 1);
    }
}

// Undoes form encoding in one name or value: a plus becomes a space, and %21 becomes 2 * 16 + 1 =
// 33, the exclamation mark.
std::string decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // Both digits must be there: in "%4" i + 2 equals the size, 2, so it is refused before
            // anything past the end is read.
            if (i + 2 >= text.size()) throw Error("invalid_input", 400);
            int high = hexDigit(text[i + 1]);
            int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) throw Error("invalid_input", 400);
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so a literal NUL and %00 are refused alike.
        if (c == '\0') throw Error("invalid_input", 400);
        out.push_back(c);
    }
    return out;
}

Json::Value inputFor(const Request& request) {
    // Matching by prefix lets parameters such as "; charset=utf-8" follow the type. The comparison
    // is case-sensitive.
    if (request.contentType.starts_with("application/json")) return parseJson(request.body);
    if (!request.contentType.starts_with("application/x-www-form-urlencoded"))
        throw Error("invalid_input", 415);
    Json::Value result(Json::objectValue);
    std::string_view body = request.body;
    while (!body.empty()) {
        std::size_t end = body.find('&');
        std::string_view part = body.substr(0, end);
        // A trailing "&" leaves nothing to read and is accepted, while an empty pair elsewhere, as
        // in "a=1&&b=2", fails the test for an equals sign.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) throw Error("invalid_input", 400);
        // Splitting comes before decoding, so %26 and %3D stay data. Only the first equals sign
        // separates: "a=b=c" gives a the value "b=c".
        std::string key = decode(part.substr(0, equals));
        // Names are compared in decoded form, so "a=1&%61=2" counts as a duplicate.
        if (result.isMember(key)) throw Error("invalid_input", 400);
        result[key] = decode(part.substr(equals + 1));
    }
    return result;
}

}  // namespace app

// An empty value adds Max-Age=0, which makes the browser drop the cookie. Name and path must stay
// the same in both uses, or the browser would keep the old cookie.
std::string Application::Context::sessionCookie(const std::string& value) const {
    return "ztl_session=" + value + "; Path=/; HttpOnly; SameSite=Strict" +
           (application.config.secureCookie ? "; Secure" : "") +
           (value.empty() ? "; Max-Age=0" : "");
}

// Serves the sign-in page or opens a session. Method, marker, rate limit and input are checked in
// that order, and only a refused name, password or role raises loginFailures, so malformed
// requests use up no attempts.
Response Application::Context::signIn() {
    if (get && request.path == "/login")
        return page(localText("login"), app::render(application.loginTemplate, texts, {}), "");
    if (!post) throw Error("method", 405);
    if (request.csrf != app::loginMarker) throw Error("csrf", 403);

    // The first attempt after the window has closed opens a new one with a count of zero. Inside a
    // window, once 12 failures are counted, the next attempt gets 429 before the body is decoded
    // or a password is derived.
    if (now - application.loginWindowStart > loginWindow) {
        application.loginWindowStart = now;
        application.loginFailures = 0;
    } else if (application.loginFailures >= loginAttempts) {
        throw Error("rate_limit", 429);
    }

    Json::Value input = app::inputFor(request);
    std::string username = stringField(input, "username", 120, true);
    std::string password = stringField(input, "password", longestPassword, true);
    Repository& repository = *application.repository;
    Json::Value rows =
        repository.query("SELECT id,password,id_role FROM ztl_users WHERE username=?", {username});
    std::string stored = rows.empty() ? "" : rows[0]["password"].asString();
    // The derivation runs whether or not the user exists, so timing tells nothing.
    bool ok = verifyPassword(password, stored);
    // A right password with a role outside 1 to 3 ends in the same login_failed as a wrong one,
    // and counts as a failure.
    if (ok && !rows.empty()) {
        std::int64_t userRole = rows[0]["id_role"].asInt64();
        ok = userRole >= 1 && userRole <= 3;
    } else {
        ok = false;
    }
    if (!ok) {
        ++application.loginFailures;
        throw Error("login_failed", 401);
    }

    std::int64_t id = rows[0]["id"].asInt64();
    // The condition on the old password keeps this update from overwriting one that changed after
    // the row was read.
    if (stored.size() == 64)  // the legacy unsalted form gives way to the current one
        repository.execute("UPDATE ztl_users SET password=? WHERE id=? AND password=?",
                           {passwordHash(password), Json::Int64(id), stored});

    // Ends the session this browser came with, so signing in again does not leave it behind. An
    // absent cookie gives an empty token, which matches no session.
    application.sessions.erase(app::cookieToken(request.cookie));
    std::string sessionToken = ztl::token();
    Session fresh;
    fresh.userId = id;
    fresh.csrf = ztl::token();
    fresh.expires = now + app::sessionLifetime;
    fresh.pendingImportExpires = Clock::time_point();
    application.sessions[sessionToken] = fresh;

    Response response;
    if (request.path == "/login") {
        response = app::redirect("/");
    } else {
        Json::Value answer;
        answer["csrf"] = fresh.csrf;
        response = data(answer, 200);
    }
    response.cookie = sessionCookie(sessionToken);
    return response;
}

// Admits a request to an existing session, or answers it. An empty optional means the request may
// go on, with token, session, user, userId and role set for the handlers. A page read without a
// session is redirected to sign-in, while API calls and changes get 401.
std::optional<Response> Application::Context::gate() {
    token = app::cookieToken(request.cookie);
    auto found = application.sessions.find(token);
    if (found == application.sessions.end()) {
        if (api || !get) throw Error("unauthorized", 401);
        return app::redirect("/login");
    }
    // The user is read afresh on each request, so a deleted account or changed role takes effect
    // at once, not at the next sign-in.
    Json::Value rows = application.repository->query(
        "SELECT id,username,displayname,id_role FROM ztl_users WHERE id=?",
        {Json::Int64(found->second.userId)});
    if (rows.empty()) {
        application.sessions.erase(found);
        throw Error("unauthorized", 401);
    }
    std::int64_t userRole = rows[0]["id_role"].asInt64();
    if (userRole < 1 || userRole > 3) throw Error("forbidden", 403);
    if (!get && request.csrf != found->second.csrf) throw Error("csrf", 403);
    // Extended only after the role and token checks, so a refused request cannot keep a session
    // alive.
    found->second.expires = now + app::sessionLifetime;
    session = &found->second;
    user = rows[0];
    userId = found->second.userId;
    role = static_cast<int>(userRole);
    return std::nullopt;
}

// Relies on gate having set token. The session pointer refers to the erased entry, so it is
// cleared with it.
Response Application::Context::signOut() {
    application.sessions.erase(token);
    session = nullptr;
    Response response = data(Json::Value(Json::objectValue), 200);
    response.cookie = sessionCookie("");
    return response;
}

// Needs gate to have run, since it reads session and user. The user row holds just the columns
// gate selected, which leaves the password out.
Response Application::Context::me() const {
    Json::Value answer = user;
    answer["csrf"] = session->csrf;
    answer["default_currency"] = settings["default_currency"];
    return data(answer, 200);
}

}  // namespace ztl
