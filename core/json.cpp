#include "core/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

#include "core/error.h"
#include "core/text.h"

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

// Whether every string and member name of `value` is well-formed UTF-8.
bool wellFormedText(const Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            return begin == end || wellFormedUtf8(std::string_view(begin, end - begin));
        }
        case Json::arrayValue:
            for (const Json::Value& item : value)
                if (!wellFormedText(item)) return false;
            return true;
        case Json::objectValue:
            for (auto item = value.begin(); item != value.end(); ++item) {
                const char* end = nullptr;
                const char* name = item.memberName(&end);
                if (!wellFormedUtf8(std::string_view(name, end - name)) || !wellFormedText(*item))
                    return false;
            }
            return true;
        default:
            return true;
    }
}

}  // namespace

void repairText(Json::Value& value) {
    if (wellFormedText(value)) return;
    if (value.isString()) {
        value = repairedUtf8(value.asString());
    } else if (value.isArray()) {
        for (Json::Value& item : value) repairText(item);
    } else if (value.isObject()) {
        // Member names cannot be changed in place; the object is built anew. Two names that
        // differ only in their malformed bytes may become one; the later member stays.
        Json::Value repaired(Json::objectValue);
        for (const std::string& name : value.getMemberNames()) {
            Json::Value& member = value[name];
            repairText(member);
            repaired[repairedUtf8(name)] = std::move(member);
        }
        value = std::move(repaired);
    }
}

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
    // With "emitUTF8" the writer copies every byte of a string as it is, malformed ones too.
    if (wellFormedText(value)) {
        writer->write(value, &out);
    } else {
        Json::Value repaired = value;
        repairText(repaired);
        writer->write(repaired, &out);
    }
    return out.str();
}

namespace {

// Quotes well-formed UTF-8 as the stream writer does with "emitUTF8": the quotation mark, the
// backslash and the control characters escaped, everything else as it is.
void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // start of the run not yet appended
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 0xf]);
        }
    }
    out.append(text.substr(plain));
    out.push_back('"');
}

}  // namespace

void appendJsonText(std::string& out, std::string_view text) {
    if (wellFormedUtf8(text)) {
        appendQuoted(out, text);
    } else {
        appendQuoted(out, repairedUtf8(text));
    }
}

void appendJsonInteger(std::string& out, std::int64_t number) {
    out += Json::valueToString(static_cast<Json::LargestInt>(number));
}

void appendJsonReal(std::string& out, double number) { out += Json::valueToString(number); }

Json::Value parseJson(std::string_view text) {
    if (hasComment(text)) throw Error(errors::undecodableInput);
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
    // The reader copies raw bytes into strings unchecked and decodes an escaped lone
    // surrogate into the bytes of one, so the decoded text is what gets checked.
    if (!ok || !value.isObject() || !wellFormedText(value)) throw Error(errors::undecodableInput);
    return value;
}

}  // namespace ztl
