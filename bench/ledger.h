// The owner every benchmark ledger starts with: the settings row and one administrator who
// can sign in with `ownerPassword`.
#pragma once

#include "storage/storage.h"

namespace ztl::bench {

inline constexpr const char* ownerName = "bench";
inline constexpr const char* ownerPassword = "bench password 2026";

// Writes the settings row (English, euro as the default currency) and the administrator
// `ownerName`; call it inside the transaction that fills the rest of the ledger.
void seedOwner(Repository& ledger);

}  // namespace ztl::bench
