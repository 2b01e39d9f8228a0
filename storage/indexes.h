// The lookup indexes every prepared ledger carries beside the schema's own tables: one for
// each reference a child row holds (so deleting or checking a parent never scans its
// children) and the account-and-date pairs the listings filter on. Internal to the storage
// layer.
#pragma once

#include "storage/repository.h"

namespace ztl::storage {

// Creates the indexes that are missing ("IF NOT EXISTS"). The structural checks compare
// tables, keys and triggers only, so a ledger written by another version, with or without
// them, still passes; this runs after those checks and leaves existing indexes alone.
void addLookupIndexes(Repository& repository);

}  // namespace ztl::storage
