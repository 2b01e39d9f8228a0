// Inside the records layer: the ledger's own rows beside the household's records, which no
// record type of the catalogue describes: the one settings row, the plugins registered in the
// ledger, the first administrator that setup makes, and the currencies as the setup and
// settings pages offer them. Plain functions over the caller's repository and transaction; no
// state of their own.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/repository.h"

namespace ztl {

// The settings row; null when the ledger has none (setup has not run).
Json::Value settingsRow(Repository& repository);

// Writes the settings the pages change: `values` are instance_name, lang, default_currency and
// theme, in this order. Returns the row as it then stands.
Json::Value updateSettings(Repository& repository, const std::vector<Json::Value>& values);

// Whether the ledger already has a settings row or a user: setup may run only without both.
bool ledgerInUse(Repository& repository);

// The first administrator and the settings row of a new ledger, in the caller's transaction:
// `administrator` has username, password (its stored hash), displayname, firstname and
// lastname; `settings` is instance_name, lang, default_currency and theme; the row records
// `schemaVersion`.
void installLedger(Repository& repository, const Json::Value& administrator,
                   std::vector<Json::Value> settings, const std::string& schemaVersion);

// The plugins registered in the ledger, {id, name, path, enabled}, in id order.
Json::Value pluginRows(Repository& repository);
// Whether the plugin of `path` is registered and enabled.
bool pluginEnabled(Repository& repository, const std::string& path);
// The path of the plugin row `id`; "not_found" (404) when there is none.
std::string pluginPath(Repository& repository, std::int64_t id);
void setPluginEnabled(Repository& repository, std::int64_t id, bool enabled);
// Registers the plugin `path` under `name`, disabled, unless a row has that path already.
void registerPlugin(Repository& repository, const std::string& name, const std::string& path);

// Every currency, {id, iso, name}, ordered by ISO code and name: the choices of the default
// currency.
Json::Value currencyChoices(Repository& repository);

}  // namespace ztl
