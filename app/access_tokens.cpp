#include "app/access_tokens.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "app/handlers.h"
#include "app/input.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "records/records.h"
#include "records/visibility.h"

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

// The account tables a token's limit may name, by the kind its API calls them.
struct AccountKind {
    const char* kind;
    const char* table;
    const char* column;  // of ztl_access_token_accounts
};
constexpr AccountKind accountKinds[] = {
    {"current", "ztl_accounts_current", "id_current"},
    {"savings", "ztl_accounts_savings", "id_savings"},
    {"credit", "ztl_accounts_credit", "id_credit"},
};

// The accounts token `id` is limited to: [{"kind", "id", "name"}], in kind and id order.
Json::Value limitOf(Repository& repository, const Json::Value& id) {
    Json::Value accounts(Json::arrayValue);
    for (const AccountKind& kind : accountKinds) {
        for (const Json::Value& account : repository.query(
                 std::string("SELECT a.id,a.name FROM ztl_access_token_accounts l JOIN ") +
                     kind.table + " a ON a.id=l." + kind.column +
                     " WHERE l.id_token=? ORDER BY a.id",
                 {id})) {
            Json::Value entry;
            entry["kind"] = kind.kind;
            entry["id"] = account["id"];
            entry["name"] = account["name"];
            accounts.append(entry);
        }
    }
    return accounts;
}

// The accounts of the input's "accounts" as (kind, id), each one the user sees; null or
// absent is every account he reaches. Refuses anything else.
std::vector<std::pair<const AccountKind*, std::int64_t>> chosenAccounts(Services& services,
                                                                        RequestContext& context,
                                                                        const Json::Value& input) {
    std::vector<std::pair<const AccountKind*, std::int64_t>> chosen;
    const Json::Value& accounts = input["accounts"];
    if (accounts.isNull()) return chosen;
    if (!accounts.isArray() || accounts.empty() || accounts.size() > accountsPerToken)
        throw Error(errors::invalidInput);
    AccountRights rights(services.repository, context.role, context.userId);
    for (const Json::Value& account : accounts) {
        if (!account.isObject() || !account["kind"].isString()) throw Error(errors::invalidInput);
        const AccountKind* kind = nullptr;
        for (const AccountKind& candidate : accountKinds)
            if (account["kind"].asString() == candidate.kind) kind = &candidate;
        const Json::Value& id = account["id"];
        if (!kind || !id.isIntegral() || id.isBool()) throw Error(errors::invalidInput);
        // A token reaches no account its user does not see.
        if (rights.access(kind->table, id) == AccountAccess::none)
            throw Error(errors::invalidReference);
        std::pair<const AccountKind*, std::int64_t> entry{kind, id.asInt64()};
        if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end()) chosen.push_back(entry);
    }
    return chosen;
}

Json::Value listed(Repository& repository, const Json::Value& row) {
    Json::Value entry;
    entry["id"] = row["id"];
    entry["name"] = row["name"];
    entry["may_write"] = row["may_write"].asInt64() != 0;
    entry["created"] = row["created"];
    entry["last_used"] = row["last_used"];
    entry["expires"] = row["expires"];
    entry["accounts"] =
        row["accounts_limited"].asInt64() != 0 ? limitOf(repository, row["id"]) : Json::Value();
    return entry;
}

Json::Value liveTokens(Repository& repository, std::int64_t userId) {
    Json::Value rows = repository.query(
        "SELECT t.id,t.name,t.may_write,t.created,t.last_used,t.expires,t.accounts_limited,"
        "t.password AS mark,u.password FROM ztl_access_tokens t JOIN ztl_users u ON u.id=t.id_user "
        "WHERE "
        "t.id_user=? ORDER BY t.created DESC,t.id DESC",
        {Json::Int64(userId)});
    Json::Value tokens(Json::arrayValue);
    for (const Json::Value& row : rows)
        if (row["mark"].asString() == passwordMark(row["password"]))
            tokens.append(listed(repository, row));
    return tokens;
}

Response listTokens(Services& services, RequestContext& context) {
    Json::Value answer;
    answer["tokens"] = liveTokens(services.repository, context.userId);
    answer["lifetimes"] = Json::Value(Json::arrayValue);
    for (std::int64_t days : tokenLifetimes) answer["lifetimes"].append(Json::Int64(days));
    answer["longest_name"] = static_cast<Json::UInt64>(longestTokenName);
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
    const auto accounts = chosenAccounts(services, context, input);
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
        "expires,accounts_limited) VALUES(?,?,?,?,?,?,?,?,?)",
        {userId, name, prefix, sha256Hex(secret), passwordMark(stored["password"]),
         mayWrite.asBool() ? 1 : 0, Json::Int64(now), Json::Int64(expires),
         accounts.empty() ? 0 : 1});
    for (const auto& [kind, account] : accounts)
        repository.execute(std::string("INSERT INTO ztl_access_token_accounts(id_token,") +
                               kind->column + ") VALUES(?,?)",
                           {Json::Int64(id), Json::Int64(account)});
    const Json::Value limit =
        accounts.empty() ? Json::Value() : limitOf(repository, Json::Int64(id));
    transaction.commit();

    Json::Value answer;
    answer["id"] = Json::Int64(id);
    answer["name"] = name;
    answer["may_write"] = mayWrite.asBool();
    answer["created"] = Json::Int64(now);
    answer["last_used"] = Json::Value();
    answer["expires"] = Json::Int64(expires);
    answer["accounts"] = limit;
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
        "SELECT t.id,t.id_user,t.secret,t.password AS mark,t.may_write,t.expires,"
        "t.accounts_limited,u.password,u.id_role FROM ztl_access_tokens t JOIN ztl_users u ON "
        "u.id=t.id_user WHERE t.prefix=?",
        {token->prefix});
    // The prefix only finds the row and is no secret; the secret is compared by its digest, in
    // a time that does not tell how much of it was right.
    const Json::Value row = rows.empty() ? Json::Value(Json::objectValue) : rows[0];
    const std::int64_t now = secondsNow();
    const bool ok = !rows.empty() &&
                    sameSecret(sha256Hex(token->secret), row["secret"].asString()) &&
                    row["expires"].asInt64() > now &&
                    sameSecret(row["mark"].asString(), passwordMark(row["password"]));
    // The user as the session gate reads him; one whose role is no role may not act at all.
    const LedgerReads::User* user = ok ? signedInUser(services, row["id_user"].asInt64()) : nullptr;
    if (!user || !Role(user->row["id_role"].asInt64()).valid()) throw Error(errors::unauthorized);
    limits.succeeded(attempt);

    if (!reachedByTokens(request.path)) throw Error(errors::forbidden);
    if (!context.get && row["may_write"].asInt64() == 0) throw Error(errors::forbidden);
    repository.execute("UPDATE ztl_access_tokens SET last_used=? WHERE id=?",
                       {Json::Int64(now), row["id"]});
    enter(services, context, *user);
    if (row["accounts_limited"].asInt64() != 0)
        context.role = context.role.limitedToAccountsOf(row["id"].asInt64());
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
    // Rows of both, whatever the foreign keys of the connection do.
    repository.execute("DELETE FROM main.ztl_access_token_accounts", {});
    repository.execute("DELETE FROM main.ztl_access_tokens", {});
}

}  // namespace ztl::app
