#include "records/ledger_rows.h"

#include "core/role.h"
#include "records/records.h"

namespace ztl {

Json::Value settingsRow(Repository& repository) {
    Json::Value rows = repository.query("SELECT * FROM ztl_settings LIMIT 1", {});
    return rows.empty() ? Json::Value() : rows[0];
}

Json::Value updateSettings(Repository& repository, const std::vector<Json::Value>& values) {
    repository.execute("UPDATE ztl_settings SET instance_name=?,lang=?,default_currency=?,theme=?",
                       values);
    return single(repository.query("SELECT * FROM ztl_settings", {}));
}

bool ledgerInUse(Repository& repository) {
    return !repository.query("SELECT id FROM ztl_settings LIMIT 1", {}).empty() ||
           !repository.query("SELECT id FROM ztl_users LIMIT 1", {}).empty();
}

void installLedger(Repository& repository, const Json::Value& administrator,
                   std::vector<Json::Value> settings, const std::string& schemaVersion) {
    repository.execute(
        "INSERT INTO ztl_users(username,password,displayname,firstname,lastname,is_admin,"
        "id_role) VALUES(?,?,?,?,?,1,?)",
        {administrator["username"], administrator["password"], administrator["displayname"],
         administrator["firstname"], administrator["lastname"],
         static_cast<Json::Int64>(Role::administratorNumber)});
    settings.emplace_back(schemaVersion);
    repository.execute(
        "INSERT INTO ztl_settings(id,instance_name,lang,default_currency,theme,db_version) "
        "VALUES(1,?,?,?,?,?)",
        settings);
}

Json::Value pluginRows(Repository& repository) {
    return repository.query("SELECT id,name,path,enabled FROM ztl_plugins ORDER BY id", {});
}

bool pluginEnabled(Repository& repository, const std::string& path) {
    return !repository.query("SELECT id FROM ztl_plugins WHERE path=? AND enabled=1", {path})
                .empty();
}

std::string pluginPath(Repository& repository, std::int64_t id) {
    return single(repository.query("SELECT path FROM ztl_plugins WHERE id=?",
                                   {Json::Int64(id)}))["path"]
        .asString();
}

void setPluginEnabled(Repository& repository, std::int64_t id, bool enabled) {
    repository.execute("UPDATE ztl_plugins SET enabled=? WHERE id=?",
                       {enabled ? 1 : 0, Json::Int64(id)});
}

void registerPlugin(Repository& repository, const std::string& name, const std::string& path) {
    repository.execute(
        "INSERT INTO ztl_plugins(name,path,enabled) SELECT ?,?,0 WHERE NOT EXISTS(SELECT 1 "
        "FROM ztl_plugins WHERE path=?)",
        {name, path, path});
}

Json::Value currencyChoices(Repository& repository) {
    return repository.query("SELECT id,iso,name FROM ztl_currencies ORDER BY iso,name", {});
}

}  // namespace ztl
