#include "records/limited_rows.h"

#include "core/json.h"
#include "core/text.h"
#include "records/json_rows.h"
#include "records/records.h"

namespace ztl {

void require(bool ok, const ErrorKind& kind) {
    if (!ok) throw Error(kind);
}

Json::Value limitedQuery(Repository& repository, const std::string& sql,
                         const std::vector<Json::Value>& params) {
    Json::Value rows = repository.query(sql + " LIMIT " + std::to_string(rowLimit + 1), params);
    require(rows.size() <= rowLimit, errors::narrowFilters);
    // Every file written from these rows stays readable when a ledger holds text that was
    // stored before input was checked: its malformed bytes are shown as U+FFFD.
    repairText(rows);
    return rows;
}

void eachLimitedRow(Repository& repository, const std::string& sql,
                    const std::vector<Json::Value>& params,
                    const std::function<void(const RowView&)>& visit) {
    std::size_t count = 0;
    repository.eachRow(sql + " LIMIT " + std::to_string(rowLimit + 1), params,
                       [&](const RowView& row) {
                           require(++count <= rowLimit, errors::narrowFilters);
                           visit(row);
                       });
}

std::string limitedRowsText(Repository& repository, const std::string& sql,
                            const std::vector<Json::Value>& params) {
    JsonRows rows;
    eachLimitedRow(repository, sql, params, [&](const RowView& row) { rows.add(row); });
    return rows.text();
}

}  // namespace ztl
