// Inside the exchange layer: income and expenses of one current account in one currency
// written as a bank statement (QIF, or OFX 2.2 in XML form, also sent as QFX). exportData
// hands over once the request and its selection are checked.
#pragma once

#include <string>
#include <string_view>

#include "core/http.h"
#include "records/limited_rows.h"
#include "storage/repository.h"

namespace ztl {

// The preview (download false) or the statement file of the entries in `selection`.
// `name` is "expenses" or "income", `format` "qif", "ofx" or "qfx". Refuses a selection
// without entries ("export_no_transactions"), of more than one account or currency
// ("export_single_scope"), with an entry lacking a usable date or amount
// ("export_incomplete_transactions") and, for OFX/QFX, a currency without a three-letter
// ISO code ("currency_missing"); all 422.
Response transactionExport(Repository& repository, std::string_view name, const Dataset& dataset,
                           const Selection& selection, std::string_view format, bool download);

}  // namespace ztl
