// Part of the exchange layer's face (exchange.h includes it): the file formats the dataset
// export writes and the datasets it writes as bank statements. exportData decides by them,
// and the application's front-end catalogue shows them.
#pragma once

#include <json/value.h>

#include <array>
#include <string_view>

#include "storage/repository.h"

namespace ztl {

struct ExportFormat {
    std::string_view name;      // the request's "format"
    std::string_view labelKey;  // locale key of its name
    // A bank statement (QIF, OFX, QFX): fixed columns, income and expenses only.
    bool statement;
};

// In the order the export page offers them.
inline constexpr std::array<ExportFormat, 6> exportFormats = {{
    {"csv", "export.format_csv", false},
    {"xlsx", "export.format_xlsx", false},
    {"ods", "export.format_ods", false},
    {"qif", "export.format_qif", true},
    {"ofx", "export.format_ofx", true},
    {"qfx", "export.format_qfx", true},
}};

// The format named `name`; null when the export writes none of that name.
const ExportFormat* exportFormat(std::string_view name);

// True when the dataset `name` can be written as a bank statement: income and expenses.
bool statementDataset(std::string_view name);

// How a file for people titles each column the export offers for the dataset `name`, as the
// locale texts it is made of: per column name {"key" (the locale key of the field's title),
// "fallback" (the title where the locale has none), "id" (true when the title is the field's
// id: "export.id_column" with the field's title for {field})}. What the export page titles
// its columns by, for people and for programs alike.
Json::Value exportTitles(Repository& repository, std::string_view name);

}  // namespace ztl
