#include "app/access_tokens.h"

#include <algorithm>
#include <ctime>

#include "app/handlers.h"
#include "app/input.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "records/records.h"

namespace ztl::app {

namespace {

constexpr std::string_view bearer = "Bearer ";
// Mark, prefix, "_", and the 64 hexadecimal characters of the secret.
constexpr std::size_t tokenLength = tokenMark.size() + tokenPrefixLength + 1 + 64;
constexpr std::int64_t secondsPerDay = 86400;
// Attempts to find a prefix no token has; 48 random bits make a second one all but unheard of.
constexpr int prefixAttempts = 4;

// A token the holder sent, cut into its lookup prefix and its secret.
struct Presented {
    std::string prefix;
    std::string secret;
};

bool lowercaseHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The token of an Authorization header "Bearer ztl_<prefix>_<secret>"; nothing for any other
// header. The scheme's name is read in any case, as HTTP has it.
std::optional<Presented> presented(std::string_view header) {
    if (header.size() != bearer.size() + tokenLength) return std::nullopt;
    std::string scheme(header.substr(0, bearer.size()));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "bearer ") return std::nullopt;
    std::string_view token = header.substr(bearer.size());
    if (!token.starts_with(tokenMark)) return std::nullopt;
    std::string_view prefix = token.substr(tokenMark.size(), tokenPrefixLength);
    std::string_view rest = token.substr(tokenMark.size() + tokenPrefixLength);
    if (!rest.starts_with("_")) return std::nullopt;
    std::string_view secret = rest.substr(1);
    if (!lowercaseHex(prefix) || !lowercaseHex(secret)) return std::nullopt;
    return Presented{std::string(prefix), std::string(secret)};
}

std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The mark of a stored password a token keeps: a new password, set by whoever, ends it.
std::string passwordMark(const Json::Value& stored) {
    return sha256Hex(stored.isString() ? stored.asString() : "");
}

// The client a refused token counts against; the machine's own clients have its address too.
std::string clientOf(const Request& request) {
    return request.client.empty() ? "unknown" : request.client;
}

Json::Value listed(const Json::Value& row) {
    Json::Value entry;
    entry["id"] = row["id"];
    entry["name"] = row["name"];
    entry["may_write"] = row["may_write"].asInt64() != 0;
    entry["created"] = row["created"];
    entry["last_used"] = row["last_used"];
    entry["expires"] = row["expires"];
    return entry;
}

Json::Value liveTokens(Repository& repository, std::int64_t userId) {
    Json::Value rows = repository.query(
        "SELECT t.id,t.name,t.may_write,t.created,t.last_used,t.expires,t.password AS mark,"
        "u.password FROM ztl_access_tokens t JOIN ztl_users u ON u.id=t.id_user WHERE "
        "t.id_user=? ORDER BY t.created DESC,t.id DESC",
        {Json::Int64(userId)});
    Json::Value tokens(Json::arrayValue);
    for (const Json::Value& row : rows)
        if (row["mark"].asString() == passwordMark(row["password"])) tokens.append(listed(row));
    return tokens;
}

Response listTokens(Services& services, RequestContext& context) {
    Json::Value answer;
    answer["tokens"] = liveTokens(services.repository, context.userId);
    answer["lifetimes"] = Json::Value(Json::arrayValue);
    for (std::int64_t days : tokenLifetimes) answer["lifetimes"].append(Json::Int64(days));
    return data(answer, 200);
}

Response makeToken(Services& services, RequestContext& context) {
    Json::Value input = inputFor(context.request);
    std::string name = stringField(input, "name", longestTokenName, true);
    const Json::Value& mayWrite = input["may_write"];
    if (!mayWrite.isBool()) throw Error(errors::invalidInput);
    const Json::Value& days = input["days"];
    if (!days.isIntegral() || days.isBool() ||
        std::find(tokenLifetimes.begin(), tokenLifetimes.end(), days.asInt64()) ==
            tokenLifetimes.end())
        throw Error(errors::invalidInput);

    Repository& repository = services.repository;
    const Json::Int64 userId = context.userId;
    Transaction transaction(repository);
    if (liveTokens(repository, userId).size() >= tokensPerUser) throw Error(errors::constraint);
    const Json::Value stored =
        single(repository.query("SELECT password FROM ztl_users WHERE id=?", {userId}));
    const std::int64_t now = secondsNow();
    const std::int64_t expires = now + days.asInt64() * secondsPerDay;
    std::string prefix;
    for (int attempt = 0; attempt < prefixAttempts && prefix.empty(); ++attempt) {
        std::string candidate = ztl::token().substr(0, tokenPrefixLength);
        if (repository.query("SELECT 1 FROM ztl_access_tokens WHERE prefix=?", {candidate}).empty())
            prefix = candidate;
    }
    if (prefix.empty()) throw std::runtime_error("No free token prefix");
    const std::string secret = ztl::token();
    const std::int64_t id = repository.execute(
        "INSERT INTO ztl_access_tokens(id_user,name,prefix,secret,password,may_write,created,"
        "expires) VALUES(?,?,?,?,?,?,?,?)",
        {userId, name, prefix, sha256Hex(secret), passwordMark(stored["password"]),
         mayWrite.asBool() ? 1 : 0, Json::Int64(now), Json::Int64(expires)});
    transaction.commit();

    Json::Value answer;
    answer["id"] = Json::Int64(id);
    answer["name"] = name;
    answer["may_write"] = mayWrite.asBool();
    answer["created"] = Json::Int64(now);
    answer["last_used"] = Json::Value();
    answer["expires"] = Json::Int64(expires);
    answer["token"] = std::string(tokenMark) + prefix + "_" + secret;
    return data(answer, 201);
}

Response revokeToken(Services& services, RequestContext& context, const std::string& tail) {
    const std::int64_t id = integer(tail);
    Repository& repository = services.repository;
    const Json::Int64 userId = context.userId;
    // Another user's token is not found, as his records are not.
    if (repository
            .query("SELECT 1 FROM ztl_access_tokens WHERE id=? AND id_user=?",
                   {Json::Int64(id), userId})
            .empty())
        throw Error(errors::notFound);
    repository.execute("DELETE FROM ztl_access_tokens WHERE id=? AND id_user=?",
                       {Json::Int64(id), userId});
    return data(Json::Value(Json::objectValue), 200);
}

}  // namespace

bool reachedByTokens(std::string_view path) {
    return path.starts_with("/api/v1/") && !path.starts_with("/api/v1/auth/") &&
           path != "/api/v1/import/preview" && path != "/api/v1/import/commit" &&
           path != "/api/v1/settings/restore";
}

void tokenGate(Services& services, RequestContext& context) {
    const Request& request = context.request;
    SignInLimits& limits = services.sessions.limits();
    // Counted as a failure until the token proves good, as a sign-in is.
    SignInLimits::Attempt attempt = limits.admitClient(clientOf(request), context.now);

    std::optional<Presented> token = presented(request.authorization);
    if (!token) throw Error(errors::unauthorized);
    Repository& repository = services.repository;
    Json::Value rows = repository.query(
        "SELECT t.id,t.id_user,t.secret,t.password AS mark,t.may_write,t.expires,u.password,"
        "u.id_role FROM ztl_access_tokens t JOIN ztl_users u ON u.id=t.id_user WHERE t.prefix=?",
        {token->prefix});
    // The digest is taken whether or not the prefix is known, so that timing tells nothing.
    const std::string digest = sha256Hex(token->secret);
    const Json::Value row = rows.empty() ? Json::Value(Json::objectValue) : rows[0];
    const std::int64_t now = secondsNow();
    bool ok = sameSecret(digest, row["secret"].asString()) && !rows.empty() &&
              row["expires"].asInt64() > now &&
              sameSecret(row["mark"].asString(), passwordMark(row["password"])) &&
              Role(row["id_role"].asInt64()).valid();
    const LedgerReads::User* user = ok ? signedInUser(services, row["id_user"].asInt64()) : nullptr;
    if (!user || !Role(user->row["id_role"].asInt64()).valid()) throw Error(errors::unauthorized);
    limits.succeeded(attempt);

    if (!reachedByTokens(request.path)) throw Error(errors::forbidden);
    if (!context.get && row["may_write"].asInt64() == 0) throw Error(errors::forbidden);
    repository.execute("UPDATE ztl_access_tokens SET last_used=? WHERE id=?",
                       {Json::Int64(now), row["id"]});
    enter(services, context, *user);
}

Response accessTokens(Services& services, RequestContext& context) {
    const std::string& path = context.request.path;
    const std::string& method = context.request.method;
    static constexpr std::string_view base = "/api/v1/auth/tokens";
    if (path == base) {
        if (context.get) return listTokens(services, context);
        if (context.post) return makeToken(services, context);
        throw Error(errors::method);
    }
    if (method != "DELETE") throw Error(errors::method);
    return revokeToken(services, context, path.substr(base.size() + 1));
}

void endAccessTokens(Repository& repository, std::int64_t userId) {
    repository.execute("DELETE FROM ztl_access_tokens WHERE id_user=?", {Json::Int64(userId)});
}

void dropAccessTokens(Repository& repository) {
    repository.execute("DELETE FROM main.ztl_access_tokens", {});
}

}  // namespace ztl::app
