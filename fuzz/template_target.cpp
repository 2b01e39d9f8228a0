// Page templates: rendering either refuses a "{{" without its "}}" or gives a page in
// which an escaped value never brings markup of its own.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/file.h"

#include "app/page.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ztl;
    const std::string_view input = fuzz::bytes(data, size);
    // The first line is a value, the rest the template.
    const std::size_t line = input.find('\n');
    const std::string value(input.substr(0, line));
    const std::string_view text =
        line == std::string_view::npos ? std::string_view() : input.substr(line + 1);

    const app::Texts values = {{"value", value}, {"title", "<b>&'\"</b>"}};
    const app::Texts raw = {{"content", "<p>raw</p>"}, {"value", "shadowed"}};
    try {
        const std::string page = app::render(text, values, {});
        // Every character of the page comes from the template or from an escaped value.
        if (text.find('<') == std::string_view::npos)
            fuzz::require(page.find('<') == std::string::npos, "no markup from a value");
        app::render(text, values, raw);
    } catch (const std::logic_error&) {
        fuzz::require(text.find("{{") != std::string_view::npos, "only an open tag is refused");
    }

    // The shipped templates with the value in every place a page fills.
    static const std::vector<std::string> templates = [] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(fuzz::share() / "templates"))
            found.push_back(readFile(entry.path()));
        return found;
    }();
    // A value may end in text that meets the template's own markup, so the pages are
    // compared by how many "<" they hold: an escaped value adds none.
    const auto filled = [&](const std::string& with) {
        app::Texts everywhere;
        for (const std::string& shipped : templates) {
            for (std::size_t open = shipped.find("{{"); open != std::string::npos;
                 open = shipped.find("{{", open + 2)) {
                const std::size_t close = shipped.find("}}", open);
                if (close != std::string::npos)
                    everywhere[shipped.substr(open + 2, close - open - 2)] = with;
            }
        }
        return everywhere;
    };
    const app::Texts hostile = filled("<" + value);
    const app::Texts plain = filled("x");
    const auto opened = [](const std::string& page) {
        return std::count(page.begin(), page.end(), '<');
    };
    for (const std::string& shipped : templates)
        fuzz::require(
            opened(app::render(shipped, hostile, {})) == opened(app::render(shipped, plain, {})),
            "a value is escaped in every shipped template");
    return 0;
}
