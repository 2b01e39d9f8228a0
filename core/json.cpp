#include "core/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

#include "core/error.h"

namespace ztl {
namespace {

// The reader keeps "allowComments" false, but JsonCpp 1.9.5 still skips a comment
// that follows a member value. Comments can only start with "/" outside strings, so
// one scan over the text outside string literals finds every one of them.
bool hasComment(std::string_view text) {
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/') {
            return true;
        }
    }
    return false;
}

const Json::CharReaderBuilder& readerSettings() {
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        b["rejectDupKeys"] = true;
        b["failIfExtra"] = true;
        b["allowComments"] = false;
        return b;
    }();
    return builder;
}

const Json::StreamWriterBuilder& writerSettings() {
    static const Json::StreamWriterBuilder builder = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    return builder;
}

}  // namespace

std::string json(const Json::Value& value) {
    // Scalars are written as the stream writer writes them, without setting one up: that costs
    // far more than the value itself when an export writes its cells one by one.
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
            return Json::valueToString(value.asLargestInt());
        case Json::uintValue:
            return Json::valueToString(value.asLargestUInt());
        case Json::realValue:
            return Json::valueToString(value.asDouble());
        case Json::booleanValue:
            return Json::valueToString(value.asBool());
        default:
            break;
    }
    std::unique_ptr<Json::StreamWriter> writer(writerSettings().newStreamWriter());
    std::ostringstream out;
    writer->write(value, &out);
    return out.str();
}

Json::Value parseJson(std::string_view text) {
    if (hasComment(text)) throw Error("invalid_input", 400);
    std::unique_ptr<Json::CharReader> reader(readerSettings().newCharReader());
    Json::Value value;
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception&) {
        // JsonCpp throws instead of failing when nesting exceeds its limit.
        ok = false;
    }
    if (!ok || !value.isObject()) throw Error("invalid_input", 400);
    return value;
}

}  // namespace ztl
