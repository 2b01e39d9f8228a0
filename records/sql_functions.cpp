#include "records/sql_functions.h"

#include "storage/repository.h"

namespace ztl {

std::string containsCondition(std::string_view column) {
    return std::string(containsFunction) + "(" + std::string(column) + ",?)";
}

std::string totalsExpression(std::string_view currency, std::string_view amount) {
    return std::string(totalsFunction) + "(" + std::string(currency) + "," + std::string(amount) +
           ")";
}

}  // namespace ztl
