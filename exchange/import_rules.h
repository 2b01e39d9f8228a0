// Inside the exchange layer: the import's category rules as the preview applies them.
// Not part of the layer's face; the endpoints that list and write the rules are in
// exchange.h.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/repository.h"

namespace ztl {

// Every rule of the household, read once for one preview. Holds no connection.
class CategoryRules {
public:
    CategoryRules() = default;  // no rules: nothing matches
    explicit CategoryRules(Repository& repository);

    // The rule whose text the payee `name` contains, whatever the case of either
    // (ztl::foldCase, as the listings search): of several, the one with the longest text,
    // then the oldest, so that "REWE Markt" wins over "REWE". {"id", "payee", "id_category"};
    // null when none matches or `name` is no text.
    Json::Value match(const Json::Value& name) const;

private:
    struct Rule {
        Json::Value row;     // {"id", "payee", "id_category"} as stored
        std::string folded;  // the case fold of "payee"
    };
    std::vector<Rule> rules;  // longest text first, then by id
};

}  // namespace ztl
