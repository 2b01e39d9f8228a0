#include "storage/sql_functions.h"
#include "storage/repository.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/text.h"

namespace ztl::storage {
namespace {

std::string_view textOf(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

void deleteText(void* text) { delete static_cast<std::string*>(text); }

// The search is the same for every row of a statement (a bound parameter), so its fold is
// made once and kept with the statement as SQLite's auxiliary data of the argument.
void contains(sqlite3_context* context, int, sqlite3_value** values) {
    try {
        if (sqlite3_value_type(values[0]) == SQLITE_NULL ||
            sqlite3_value_type(values[1]) == SQLITE_NULL) {
            sqlite3_result_int(context, 0);
            return;
        }
        std::string folded;
        const auto* search = static_cast<const std::string*>(sqlite3_get_auxdata(context, 1));
        if (search == nullptr) {
            folded = foldCase(textOf(values[1]));
            search = &folded;
            // SQLite frees the copy at once when it cannot keep it; this row uses its own.
            sqlite3_set_auxdata(context, 1, new std::string(folded), deleteText);
        }
        thread_local std::string text;
        foldCase(textOf(values[0]), text);
        sqlite3_result_int(context, text.find(*search) != std::string::npos ? 1 : 0);
    } catch (const std::exception&) {
        sqlite3_result_error_nomem(context);
    }
}

// One currency's sum, compensated (Kahan-Babuska-Neumaier): what plain addition loses to
// rounding is kept aside and added at the end.
struct Sum {
    double sum = 0;
    double lost = 0;
    std::int64_t count = 0;

    void add(double value) {
        const double next = sum + value;
        lost += std::fabs(sum) >= std::fabs(value) ? (sum - next) + value : (value - next) + sum;
        sum = next;
    }
    double value() const { return sum + lost; }
};

// The sums of one run of the aggregate, by currency; nullopt stands for a NULL currency and
// orders first.
using Sums = std::map<std::optional<std::int64_t>, Sum>;

// The aggregate's context holds a pointer to its sums, made by the first row and freed by
// totalsFinal, which SQLite calls once for every run that saw a row, also when the statement
// is reset early.
void totalsStep(sqlite3_context* context, int, sqlite3_value** values) {
    try {
        auto** slot = static_cast<Sums**>(sqlite3_aggregate_context(context, sizeof(Sums*)));
        if (slot == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
        if (*slot == nullptr) *slot = new Sums;
        std::optional<std::int64_t> currency;
        if (sqlite3_value_type(values[0]) != SQLITE_NULL) currency = sqlite3_value_int64(values[0]);
        Sum& sum = (**slot)[currency];
        ++sum.count;
        const int type = sqlite3_value_type(values[1]);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            sum.add(sqlite3_value_double(values[1]));
    } catch (const std::exception&) {
        sqlite3_result_error_nomem(context);
    }
}

void appendNumber(std::string& out, double value) {
    char digits[32];
    // The shortest text that reads back as the same double.
    const auto [end, problem] = std::to_chars(digits, digits + sizeof digits, value);
    if (problem != std::errc()) throw std::runtime_error("Cannot write a sum");
    out.append(digits, end);
    // A whole number stays a real number for the reader.
    if (std::string_view(digits, static_cast<std::size_t>(end - digits)).find_first_of(".e") ==
        std::string_view::npos)
        out += ".0";
}

void totalsFinal(sqlite3_context* context) {
    auto** slot = static_cast<Sums**>(sqlite3_aggregate_context(context, 0));
    Sums* sums = slot ? *slot : nullptr;
    try {
        std::string out = "{\"totals\":[";
        bool first = true;
        if (sums)
            for (const auto& [currency, sum] : *sums) {
                if (!first) out += ",";
                first = false;
                const double value = sum.value();
                // A sum beyond what a double holds cannot be told as a number.
                if (!std::isfinite(value)) throw std::runtime_error("A sum is not finite");
                out += "{\"amount\":";
                appendNumber(out, value);
                out += ",\"count\":" + std::to_string(sum.count) + ",\"id_currency\":" +
                       (currency ? std::to_string(*currency) : std::string("null")) + "}";
            }
        out += "]}";
        sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
    } catch (const std::exception&) {
        sqlite3_result_error(context, "ztl_totals failed", -1);
    }
    delete sums;
}

// ztl_sum's running state, kept by SQLite in the aggregate context (zeroed by it on the first
// row, so it owns nothing). The integer sum and the compensated real sum run side by side, as
// SQLite's own SUM keeps them: the answer is an integer while every value was one and none
// overflowed, else the real sum.
struct RunningSum {
    Sum real;
    std::int64_t integer;
    std::int64_t count;
    bool approximate;

    void add(sqlite3_value* value, int sign) {
        const int type = sqlite3_value_numeric_type(value);
        if (type == SQLITE_NULL) return;
        count += sign;
        if (type == SQLITE_INTEGER) {
            const std::int64_t number = sqlite3_value_int64(value);
            real.add(static_cast<double>(sign) * static_cast<double>(number));
            const bool overflow = sign > 0 ? __builtin_add_overflow(integer, number, &integer)
                                           : __builtin_sub_overflow(integer, number, &integer);
            if (overflow) approximate = true;
        } else {
            // Text that is no number counts as 0, as it does for SUM.
            real.add(sign * sqlite3_value_double(value));
            approximate = true;
        }
    }
};

RunningSum* runningSum(sqlite3_context* context, int bytes) {
    return static_cast<RunningSum*>(sqlite3_aggregate_context(context, bytes));
}

void sumStep(sqlite3_context* context, int, sqlite3_value** values) {
    RunningSum* sum = runningSum(context, sizeof(RunningSum));
    if (sum == nullptr) return sqlite3_result_error_nomem(context);
    sum->add(values[0], 1);
}

// Only a window whose frame start moves takes rows back out.
void sumInverse(sqlite3_context* context, int, sqlite3_value** values) {
    RunningSum* sum = runningSum(context, sizeof(RunningSum));
    if (sum == nullptr) return sqlite3_result_error_nomem(context);
    sum->add(values[0], -1);
}

void sumValue(sqlite3_context* context) {
    const RunningSum* sum = runningSum(context, 0);
    if (sum == nullptr || sum->count == 0) return sqlite3_result_null(context);
    if (!sum->approximate) return sqlite3_result_int64(context, sum->integer);
    sqlite3_result_double(context, sum->real.value());
}

}  // namespace

namespace {

// The name collation for SQLite: texts arrive as UTF-8 byte ranges, not terminated.
int nameOrder(void*, int leftLength, const void* left, int rightLength, const void* right) {
    return ztl::compareNames(
        std::string_view(static_cast<const char*>(left), static_cast<std::size_t>(leftLength)),
        std::string_view(static_cast<const char*>(right), static_cast<std::size_t>(rightLength)));
}

}  // namespace

int addSqlFunctions(sqlite3* connection) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int code = sqlite3_create_collation_v2(connection, nameCollation, SQLITE_UTF8, nullptr,
                                           nameOrder, nullptr);
    if (code != SQLITE_OK) return code;
    code = sqlite3_create_function_v2(connection, containsFunction, 2, flags, nullptr, contains,
                                      nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return code;
    code = sqlite3_create_function_v2(connection, totalsFunction, 2, flags, nullptr, nullptr,
                                      totalsStep, totalsFinal, nullptr);
    if (code != SQLITE_OK) return code;
    return sqlite3_create_window_function(connection, sumFunction, 1, flags, nullptr, sumStep,
                                          sumValue, sumValue, sumInverse, nullptr);
}

}  // namespace ztl::storage
