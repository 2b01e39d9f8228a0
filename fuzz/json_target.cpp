// Request bodies as JSON: the strict reader either refuses with "invalid_input" or gives
// an object that the writer turns into UTF-8 text the reader takes back unchanged.
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    Json::Value value;
    try {
        value = parseJson(fuzz::bytes(data, size));
    } catch (const Error& error) {
        fuzz::require(error.status == 400 && std::string_view(error.what()) == "invalid_input",
                      "a refused body is invalid_input 400");
        return 0;
    }
    fuzz::require(value.isObject(), "a body is an object");
    const std::string text = json(value);
    fuzz::require(wellFormedUtf8(text), "written JSON is UTF-8");
    fuzz::require(parseJson(text) == value, "written JSON reads back equal");
    fuzz::require(json(parseJson(text)) == text, "writing is stable");
    return 0;
}
