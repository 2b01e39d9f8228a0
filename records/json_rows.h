// Inside the records layer: result rows written as JSON text while the statement steps, for
// the listings, whose pages would otherwise be copied into a JSON value per row and then
// written out. The text is the one ztl::json gives for the array Repository::query answers:
// each row an object with its members in ascending name order, a later column of the same
// name winning, texts written as UTF-8 with malformed sequences as U+FFFD.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "storage/repository.h"

namespace ztl {

class JsonRows {
public:
    // Appends the object of `row`. Every row must come from the same statement: the member
    // order is worked out from the first one.
    void add(const RowView& row);

    // The array of the rows added so far.
    std::string text() const { return text_ + "]"; }
    std::size_t size() const { return rows_; }

private:
    // Per member, in the order written: `"name":` and the column it comes from.
    std::vector<std::pair<std::string, int>> members_;
    std::string text_ = "[";
    std::size_t rows_ = 0;
};

}  // namespace ztl
