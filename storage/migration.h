// Schema migrations: brings a database of an older schema version to the current one.
// Internal to the storage layer; prepareDatabase calls it inside its transaction.
#pragma once

#include "storage/repository.h"

#include <string>

namespace ztl::storage {

// Walks `database` from `version` ("0.5", "0.6", "0.6.1", "0.7", "0.7.1", "0.7.2", "0.7.3" or
// "0.8") step by step to the current version. Tables and triggers in their current form come from
// `reference`, the database built from the schema file, never from SQL of this code. Refuses with
// std::runtime_error where existing data needs a person's judgement ("Migration blocked: ..."); the
// caller then rolls back and the database is unchanged.
void upgrade(Repository& database, Repository& reference, std::string version);

}  // namespace ztl::storage
