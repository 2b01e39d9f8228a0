// Inside the records layer: the balance history of a current or savings account, which the
// posting triggers write (ztl_account_history_*): one page of it, newest first, and the
// currency it is told in. The caller has made sure the user sees the account.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>

#include "records/records.h"
#include "storage/repository.h"

namespace ztl {

// The rows on one page of a history.
inline constexpr std::int64_t historyPageSize = 50;

// Page `page` (1 to lastPage, else "invalid_input" 422) of the history of the account `id` of
// `resource` (accounts/current or accounts/savings), between `from` and `to` when given
// (points in time within the bounds, else "invalid_input"): {"total", "items": [{"id",
// "id_account", "date", "amount"}] newest first (ties by id), "page", "page_size",
// "currency": {"iso", "name"} of `idCurrency`}.
Json::Value balanceHistoryPage(Repository& repository, const Resource& resource, std::int64_t id,
                               const Json::Value& idCurrency, std::optional<std::int64_t> from,
                               std::optional<std::int64_t> to, std::int64_t page);

}  // namespace ztl
