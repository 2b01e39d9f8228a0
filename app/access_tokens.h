// Inside the application layer: the access tokens with which a user's scripts reach the JSON
// API in his name. A token acts as its user, with his role and shares as they are at each
// request, never beyond them: a read-only token refuses every method but GET, and a user
// whose role has been lowered takes his tokens down with him. A token limited to chosen
// accounts reaches only those of them its user still sees. Only the SHA-256 of a token's
// secret is stored, with a short prefix to find the row; the whole token is shown once, when
// it is made. A token is no session: it is sent in the Authorization header of every
// request, carries no cookie and no request-protection token, and reaches neither the pages
// nor what belongs to a signed-in browser (the own account, its tokens, the import, a
// restore).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/request_context.h"

namespace ztl::app {

// The lifetimes, in days, a token may be made with. Every token expires: a script forgotten
// somewhere stops by itself.
inline constexpr std::array<std::int64_t, 3> tokenLifetimes{30, 90, 365};
// The bytes of a token's name.
inline constexpr std::size_t longestTokenName = 120;
// The tokens one user may hold; each is a row a guess could be made against.
inline constexpr std::size_t tokensPerUser = 50;
// The accounts one token may be limited to.
inline constexpr std::size_t accountsPerToken = 100;

// The text every token begins with, so that a leaked one is recognised for what it is.
inline constexpr std::string_view tokenMark = "ztl_";
// Hexadecimal characters of the lookup prefix that follows the mark.
inline constexpr std::size_t tokenPrefixLength = 12;

// Whether a token reaches the API path `path` at all: not what belongs to a signed-in browser
// (the own account and its tokens under "/api/v1/auth/", the import, a restore). A stolen
// token must not make more tokens, change the password that would end it, or replace the
// ledger.
bool reachedByTokens(std::string_view path);

// The gate for a request with an Authorization header: the token must be a live one of a user
// who may sign in, else "unauthorized" (401), and each such refusal counts against the
// client's sign-in limit as a wrong password does ("rate_limit", 429, once it is used up).
// Then a path outside the JSON API, or one a token does not reach, is "forbidden" (403), and
// so is every method but GET for a read-only token. Fills the context's user as the session
// gate does; the cookie, if one came too, is not looked at.
void tokenGate(Services& services, RequestContext& context);

// "/api/v1/auth/tokens" and "/api/v1/auth/tokens/{id}", for the signed-in browser:
// GET lists the user's live tokens {"tokens": [{"id", "name", "may_write", "created",
// "last_used", "expires", "accounts"}], "lifetimes": [days]}, newest first; "accounts" is
// null for a token that reaches every account its user reaches, else the accounts it is
// limited to [{"kind", "id", "name"}].
// POST {"name", "may_write", "days", "accounts"} makes one ("accounts" absent or null: not
// limited; else [{"kind": "current"|"savings"|"credit", "id"}], each one the user sees, else
// "invalid_reference") and answers 201 with its row and "token", the only time the whole
// token is told; DELETE of an id revokes that token at once ({}).
Response accessTokens(Services& services, RequestContext& context);

// Ends every token of user `userId`: his password changed, and whoever knew the old one may
// have made them.
void endAccessTokens(Repository& repository, std::int64_t userId);

// Ends every token of the ledger, for a restore.
void dropAccessTokens(Repository& repository);

}  // namespace ztl::app
