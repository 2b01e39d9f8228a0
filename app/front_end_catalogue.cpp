// The catalogue the pages read once at start-up: the record types, the limits the forms
// check before sending, what the export takes and the report pages, each read from the table or
// constant that decides it on the server, so the pages never keep copies of their own.
#include <json/value.h>

#include "app/front_end_catalogue.h"
#include "core/password.h"
#include "exchange/exchange.h"
#include "records/history.h"
#include "records/limited_rows.h"
#include "records/records.h"
#include "reports/reports.h"

namespace ztl {
namespace {

Json::Value recordTypes(Repository& repository) {
    Json::Value types(Json::arrayValue);
    for (const Resource& resource : resources) {
        Json::Value& type = types.append(Json::objectValue);
        type["path"] = resource.path;
        type["label_key"] = resource.labelKey;
        type["history"] = resource.history;
        type["dated"] = resource.dated;
        type["lookups"] = resource.lookups;
        type["own_currency"] = resource.ownCurrency;
        // Its rows' pages show who changed what ("<path>/<id>/changes").
        type["changes"] = recordsChanges(resource);
        // The record types its columns refer to, as its listing's fields name them: a page
        // asks for their labels together with the rows instead of after them.
        Json::Value& references = type["references"] = Json::objectValue;
        // The bytes each text column takes, counted as the server counts them (UTF-8), so
        // that a form says a text is too long at the field before sending it.
        Json::Value& longest = type["longest"] = Json::objectValue;
        for (const Json::Value& column : fields(repository, resource)) {
            const std::string name = column["name"].asString();
            if (column.isMember("resource")) references[name] = column["resource"];
            const std::string declared = column["type"].asString();
            if (declared != "INTEGER" && declared != "REAL" && name != "password")
                longest[name] = static_cast<Json::UInt64>(longestText(name));
        }
    }
    return types;
}

Json::Value limits() {
    Json::Value answer(Json::objectValue);
    answer["shortest_password"] = static_cast<Json::UInt64>(shortestPassword);
    answer["import_rows"] = static_cast<Json::UInt64>(importRowLimit);
    answer["import_request_bytes"] = static_cast<Json::Int64>(importPreviewLimit);
    answer["largest_page_size"] = static_cast<Json::Int64>(largestPageSize);
    answer["default_page_size"] = static_cast<Json::Int64>(defaultPageSize);
    answer["lookup_page_size"] = static_cast<Json::Int64>(lookupPageSize);
    answer["last_page"] = static_cast<Json::Int64>(lastPage);
    answer["longest_search"] = static_cast<Json::UInt64>(longestSearch);
    answer["largest_amount"] = moneyLimit;
    return answer;
}

Json::Value exportChoices(Repository& repository) {
    Json::Value answer(Json::objectValue);
    Json::Value& formats = answer["formats"] = Json::arrayValue;
    for (const ExportFormat& format : exportFormats) {
        Json::Value& entry = formats.append(Json::objectValue);
        entry["name"] = std::string(format.name);
        entry["label_key"] = std::string(format.labelKey);
        entry["statement"] = format.statement;
    }
    Json::Value& datasets = answer["datasets"] = Json::arrayValue;
    for (const DatasetName& name : datasetNames()) {
        const Dataset dataset = datasetFor(name.name);
        Json::Value& entry = datasets.append(Json::objectValue);
        entry["path"] = name.name;
        entry["label_key"] = name.labelKey;
        entry["statement"] = statementDataset(name.name);
        Json::Value& filters = entry["filters"] = Json::arrayValue;
        for (std::string_view filter : filterNames)
            if (takesFilter(dataset, filter)) filters.append(std::string(filter));
        const std::string accounts = accountType(dataset);
        entry["accounts"] = accounts.empty() ? Json::Value() : Json::Value(accounts);
        entry["titles"] = exportTitles(repository, name.name);
    }
    return answer;
}

// The report pages in menu order, each with the filters of the report it draws: the table
// report() refuses any other filter by.
Json::Value reportChoices() {
    Json::Value pages(Json::arrayValue);
    for (const ReportPage& page : reportPages) {
        Json::Value& entry = pages.append(Json::objectValue);
        entry["path"] = std::string(page.path);
        entry["title_key"] = std::string(page.titleKey);
        entry["report"] = std::string(page.report);
        Json::Value& filters = entry["filters"] = Json::arrayValue;
        for (std::string_view filter : reportKind(page.report)->filters)
            filters.append(std::string(filter));
    }
    return pages;
}

}  // namespace

Json::Value frontEndCatalogue(Repository& repository) {
    Json::Value answer(Json::objectValue);
    answer["records"] = recordTypes(repository);
    answer["limits"] = limits();
    answer["export"] = exportChoices(repository);
    answer["reports"] = reportChoices();
    return answer;
}

}  // namespace ztl
