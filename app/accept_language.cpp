#include "app/accept_language.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace ztl::app {
namespace {

// Items past more ranges than any browser sends are ignored, so a hostile header costs little.
constexpr std::size_t maximumRanges = 32;
// Language subtags have at most 8 letters; a whole range is a few such parts.
constexpr std::size_t longestRange = 35;

struct Range {
    std::string tag;  // lower case, "-" between the parts: "de-at"
    int quality;      // thousandths, 0 to 1000
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "0.8" as 800; nothing for a value that is not a quality (RFC 9110: 0 to 1, at most three
// decimals).
std::optional<int> quality(std::string_view text) {
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return std::nullopt;
    int whole = text[0] - '0';
    text.remove_prefix(1);
    if (text.empty()) return whole * 1000;
    if (text[0] != '.' || text.size() > 4) return std::nullopt;
    int thousandths = 0;
    int scale = 100;
    for (char digit : text.substr(1)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        thousandths += (digit - '0') * scale;
        scale /= 10;
    }
    if (whole == 1 && thousandths != 0) return std::nullopt;
    return whole * 1000 + thousandths;
}

// One "tag;q=value" item, or nothing when it is malformed.
std::optional<Range> parseRange(std::string_view item) {
    const std::size_t semicolon = item.find(';');
    std::string_view tag = trimmed(item.substr(0, semicolon));
    if (tag.empty() || tag.size() > longestRange) return std::nullopt;
    Range range{"", 1000};
    for (char c : tag) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '*')
            return std::nullopt;
        range.tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (semicolon == std::string_view::npos) return range;
    std::string_view parameter = trimmed(item.substr(semicolon + 1));
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=')
        return std::nullopt;
    std::optional<int> value = quality(trimmed(parameter.substr(2)));
    if (!value) return std::nullopt;
    range.quality = *value;
    return range;
}

// "de_DE" as the tag "de-de".
std::string tagOf(const std::string& id) {
    std::string tag;
    for (char c : id)
        tag += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

std::string languageOf(const std::string& tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

std::string preferredLocale(std::string_view header,
                            const std::map<std::string, std::string>& locales) {
    std::vector<Range> ranges;
    for (std::size_t items = 0; !header.empty() && items < maximumRanges; ++items) {
        const std::size_t comma = header.find(',');
        if (std::optional<Range> range = parseRange(header.substr(0, comma))) {
            if (range->quality > 0 && range->tag != "*") ranges.push_back(*range);
        }
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const Range& a, const Range& b) { return a.quality > b.quality; });
    for (const Range& range : ranges) {
        for (const auto& locale : locales)
            if (tagOf(locale.first) == range.tag) return locale.first;
        for (const auto& locale : locales)
            if (languageOf(tagOf(locale.first)) == languageOf(range.tag)) return locale.first;
    }
    return "";
}

}  // namespace ztl::app
