#include "core/user_name.h"

#include "core/error.h"
#include "core/text.h"

namespace ztl {
namespace {

bool within(char32_t code, char32_t first, char32_t last) { return code >= first && code <= last; }

// Characters that turn the writing direction of what follows or surrounds them.
bool turnsDirection(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || within(code, 0x202A, 0x202E) ||
           within(code, 0x2066, 0x2069);
}

// Control characters, and those that show nothing of their own: Unicode's default-ignorable
// code points, the format characters that hide or join, the fillers and blanks that stand
// in for a letter, and the line and paragraph separators.
bool showsNothing(char32_t code) {
    return code < 0x20 || within(code, 0x7F, 0x9F) || code == 0xAD || code == 0x034F ||
           code == 0x115F || code == 0x1160 || code == 0x17B4 || code == 0x17B5 ||
           within(code, 0x180B, 0x180F) || within(code, 0x200B, 0x200D) ||
           within(code, 0x2028, 0x2029) || within(code, 0x2060, 0x2065) ||
           within(code, 0x206A, 0x206F) || code == 0x2800 || code == 0x3164 ||
           within(code, 0xFE00, 0xFE0F) || code == 0xFEFF || code == 0xFFA0 ||
           within(code, 0xFFF0, 0xFFFB) || within(code, 0x13430, 0x1343F) ||
           within(code, 0x1BCA0, 0x1BCA3) || within(code, 0x1D173, 0x1D17A) ||
           within(code, 0xE0000, 0xE0FFF);
}

// The spaces a reader sees as a gap between words, whichever of them was typed.
bool space(char32_t code) {
    return code == 0x20 || code == 0xA0 || code == 0x1680 || within(code, 0x2000, 0x200A) ||
           code == 0x202F || code == 0x205F || code == 0x3000;
}

}  // namespace

void checkDisplayName(std::string_view name) {
    bool blank = true;
    bool invisible = false;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Step step = decodeUtf8(name, at);
        if (!step.valid) throw Error(errors::invalidInput);
        if (turnsDirection(step.code)) throw Error(errors::displayNameDirection);
        invisible = invisible || showsNothing(step.code);
        blank = blank && space(step.code);
        at += step.length;
    }
    if (invisible) throw Error(errors::displayNameInvisible);
    if (blank && !name.empty()) throw Error(errors::displayNameBlank);
}

std::string displayNameKey(std::string_view name) {
    std::string spaced;
    bool gap = false;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Step step = decodeUtf8(name, at);
        if (step.valid && space(step.code)) {
            gap = true;
        } else {
            if (gap && !spaced.empty()) spaced += ' ';
            gap = false;
            spaced.append(name.substr(at, step.length));
        }
        at += step.length;
    }
    return foldCase(spaced);
}

}  // namespace ztl
