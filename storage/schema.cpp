#include "storage/schema.h"

#include "core/text.h"

#include <stdexcept>

namespace ztl::storage {

Json::Value tables(Repository& repository) {
    return repository.query(
        "SELECT name,sql FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name",
        {});
}

Json::Value postingTriggers(Repository& repository) {
    return repository.query(std::string("SELECT name,sql FROM sqlite_schema WHERE type='trigger' "
                                        "AND name IN ") +
                                postingTriggerNames + " ORDER BY name",
                            {});
}

std::string qualified(const std::string& name) {
    // Quoting alone escapes nothing: a quote inside the name would end the literal early, so the
    // check must come first.
    if (!identifier(name)) throw std::runtime_error("Unexpected schema identifier");
    return "'" + name + "'";
}

bool hasColumn(Repository& repository, const std::string& table, const std::string& column) {
    for (const Json::Value& row :
         repository.query("PRAGMA table_info(" + qualified(table) + ")", {})) {
        if (row["name"].isString() && row["name"].asString() == column) return true;
    }
    return false;
}

Json::Value columns(Repository& repository, const std::string& table) {
    Json::Value result(Json::objectValue);
    for (Json::Value row : repository.query("PRAGMA table_info(" + qualified(table) + ")", {})) {
        const std::string name = row["name"].asString();
        // cid is the column's position; without it, the same column at another place yields an
        // equal description.
        row.removeMember("cid");
        result[name] = std::move(row);
    }
    return result;
}

}  // namespace ztl::storage
