#include "core/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <cstring>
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
    // Most names are printable ASCII without quotes or backslashes: copied as they are.
    bool plain = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        plain = plain && byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\';
    }
    if (plain) {
        out.push_back('"');
        out += text;
        out.push_back('"');
        return;
    }
    if (wellFormedUtf8(text)) {
        appendQuoted(out, text);
    } else {
        appendQuoted(out, repairedUtf8(text));
    }
}

void appendJsonInteger(std::string& out, std::int64_t number) {
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, written.ptr);
}

namespace {

// The digits of |number| rounded to 17 significant ones, as %.17g rounds them (to nearest,
// ties to even, from the exact binary value), for 1e-4 <= |number| < 1e17: the magnitudes of
// amounts and times, where %.17g writes no exponent. `exponent` is the power of ten of the
// first digit. Works exactly in 128-bit integers; false outside that range.
__extension__ using Wide = unsigned __int128;

bool seventeenDigits(double number, std::uint64_t& digits, int& exponent) {
    const double size = std::fabs(number);
    if (!(size >= 1e-4 && size < 1e17)) return false;
    // size = mantissa * 2^binary, the mantissa of 53 bits with its leading one.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &size, sizeof bits);
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binary = static_cast<int>(bits >> 52) - 1075;
    static constexpr std::uint64_t powers[] = {1ULL,
                                               10ULL,
                                               100ULL,
                                               1000ULL,
                                               10000ULL,
                                               100000ULL,
                                               1000000ULL,
                                               10000000ULL,
                                               100000000ULL,
                                               1000000000ULL,
                                               10000000000ULL,
                                               100000000000ULL,
                                               1000000000000ULL,
                                               10000000000000ULL,
                                               100000000000000ULL,
                                               1000000000000000ULL,
                                               10000000000000000ULL,
                                               100000000000000000ULL,
                                               1000000000000000000ULL,
                                               10000000000000000000ULL};
    constexpr std::uint64_t low = powers[16];
    // The power of ten of the first digit, from the binary exponent (log10(2) ~ 78913/2^18),
    // corrected below when it is one off.
    int decimal = ((binary + 52) * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 16 - decimal;  // digits = size * 10^scale, rounded
        if (scale < 0 || scale > 20) return false;
        Wide scaled = static_cast<Wide>(mantissa) * powers[scale < 20 ? scale : 19];
        if (scale == 20) scaled *= 10;
        Wide rounded = scaled;
        if (binary >= 0) {
            rounded <<= binary;
        } else {
            const int shift = -binary;
            if (shift >= 127) return false;
            const Wide one = 1;
            const Wide rest = scaled & ((one << shift) - 1);
            const Wide half = one << (shift - 1);
            rounded = scaled >> shift;
            if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
        }
        if (rounded >= low * 10) {
            ++decimal;
        } else if (rounded < low) {
            --decimal;
        } else {
            digits = static_cast<std::uint64_t>(rounded);
            exponent = decimal;
            return true;
        }
    }
    return false;
}

}  // namespace

// What the value writer writes for a double, %.17g with ".0" where that shows no fraction or
// exponent, without the printf behind it: rows of many amounts spend most of their writing
// here otherwise. Infinities are left to the writer itself.
void appendJsonReal(std::string& out, double number) {
    if (!std::isfinite(number)) {
        out += Json::valueToString(number);
        return;
    }
    std::uint64_t digits = 0;
    int exponent = 0;
    if (seventeenDigits(number, digits, exponent)) {
        char text[17];
        for (int i = 16; i >= 0; --i, digits /= 10) text[i] = static_cast<char>('0' + digits % 10);
        int end = 17;  // %g drops the fraction's trailing zeros
        while (end > 1 && end > exponent + 1 && text[end - 1] == '0') --end;
        if (std::signbit(number)) out.push_back('-');
        if (exponent >= 0) {
            out.append(text, static_cast<std::size_t>(exponent + 1));
            out.push_back('.');
            if (end > exponent + 1)
                out.append(text + exponent + 1, static_cast<std::size_t>(end - exponent - 1));
            else
                out.push_back('0');
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(text, static_cast<std::size_t>(end));
        }
        return;
    }
    char buffer[40];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 17);
    const std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

namespace {

// The value's text as the stream writer writes it with the settings above: compact, members
// in the object's (byte) order, texts as they are but for the escapes. Every text must be
// well-formed UTF-8.
void appendJson(std::string& out, const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            out += "null";
            return;
        case Json::intValue:
            appendJsonInteger(out, value.asInt64());
            return;
        case Json::uintValue: {
            char buffer[24];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value.asUInt64());
            out.append(buffer, written.ptr);
            return;
        }
        case Json::realValue:
            appendJsonReal(out, value.asDouble());
            return;
        case Json::booleanValue:
            out += value.asBool() ? "true" : "false";
            return;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            value.getString(&begin, &end);
            appendQuoted(out, std::string_view(begin, static_cast<std::size_t>(end - begin)));
            return;
        }
        case Json::arrayValue: {
            out.push_back('[');
            bool first = true;
            for (const Json::Value& item : value) {
                if (!first) out.push_back(',');
                first = false;
                appendJson(out, item);
            }
            out.push_back(']');
            return;
        }
        case Json::objectValue: {
            out.push_back('{');
            bool first = true;
            for (auto item = value.begin(); item != value.end(); ++item) {
                if (!first) out.push_back(',');
                first = false;
                const char* end = nullptr;
                const char* name = item.memberName(&end);
                appendQuoted(out, std::string_view(name, static_cast<std::size_t>(end - name)));
                out.push_back(':');
                appendJson(out, *item);
            }
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

std::string json(const Json::Value& value) {
    if (wellFormedText(value)) {
        // What the stream writer writes, without setting one up and its stream: small
        // answers spent most of their time there.
        std::string out;
        appendJson(out, value);
        return out;
    }
    // Repairing may merge two member names into one; the writer orders what remains.
    std::unique_ptr<Json::StreamWriter> writer(writerSettings().newStreamWriter());
    std::ostringstream out;
    Json::Value repaired = value;
    repairText(repaired);
    writer->write(repaired, &out);
    return out.str();
}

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
