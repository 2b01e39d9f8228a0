// The page shell: the template language, the layout around every page, the workspace page
// that the scripts fill, and the HTML choice lists and restore form of the setup and
// settings pages. Everything placed into HTML is escaped unless it is a prepared fragment.
#include <stdexcept>

#include "app/context.h"
#include "core/text.h"

namespace ztl {

namespace app {

// Replaces {{key}} marks in one pass from left to right. Inserted text is not scanned again, so
// braces inside a value stay plain text. The key is used exactly as written, spaces included, and
// a key found in neither map yields nothing.
std::string render(std::string_view text, const Texts& values, const Texts& raw) {
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t open = text.find("{{", position);
        if (open == std::string_view::npos) {
            result.append(text.substr(position));
            break;
        }
        result.append(text.substr(position, open - position));
        std::size_t close = text.find("}}", open + 2);
        // An opening mark without its end is a mistake in the template, not in user input, hence
        // logic_error.
        if (close == std::string_view::npos) throw std::logic_error("Malformed template");
        std::string key(text.substr(open + 2, close - open - 2));
        // raw is searched first and inserted unescaped, so it takes precedence over a value of the
        // same name. Callers must have escaped whatever they put there.
        if (auto found = raw.find(key); found != raw.end())
            result += found->second;
        else if (auto value = values.find(key); value != values.end())
            result += escape(value->second);
        position = close + 2;
    }
    return result;
}

// Status 303 makes the browser fetch the new location with GET, even after a POST.
Response redirect(const std::string& location) {
    Response response(303, "text/plain; charset=utf-8", "");
    response.location = location;
    return response;
}

// HTML language tags use a hyphen where the locale ids have an underscore: "en_US" becomes
// "en-US".
std::string documentLanguage(std::string lang) {
    for (char& c : lang)
        if (c == '_') c = '-';
    return lang;
}

// An unknown code gives a fixed neutral text, unlike localText(), which would show the key.
std::string errorMessage(const Texts& texts, const std::string& code) {
    auto found = texts.find("errors." + code);
    return found == texts.end() ? "Zentally" : found->second;
}

}  // namespace app

namespace {

std::string option(const std::string& value, const std::string& label,
                   const std::string& selected) {
    return "<option value=\"" + escape(value) + "\"" + (value == selected ? " selected" : "") +
           ">" + escape(label) + "</option>";
}

}  // namespace

// A missing text shows up as its own key, which keeps the page usable and the gap visible.
std::string Application::Context::localText(const std::string& key) const {
    auto found = texts.find(key);
    return found == texts.end() ? key : found->second;
}

// The layout's own values overwrite locale texts of the same key, so they are set after the copy.
// Title and brand are escaped by render(), but content is inserted raw and must arrive as finished
// HTML.
Response Application::Context::page(const std::string& title, const std::string& content,
                                    const std::string& csrf) const {
    app::Texts values = texts;
    // Settings may not be an object yet, for instance when none are loaded; indexing is skipped
    // then and the fixed brand is used.
    std::string instance = settings.isObject() ? settings["instance_name"].asString() : "";
    values["locale"] = app::documentLanguage(lang);
    values["title"] = title;
    values["brand"] = instance.empty() ? "Zentally" : instance;
    values["csrf"] = csrf;
    // An empty token stands for a page without a login and selects the public layout.
    values["layout_class"] = csrf.empty() ? "public-page" : "signed-in";
    return Response(200, "text/html; charset=utf-8",
                    app::render(application.layoutTemplate, values, {{"content", content}}));
}

Response Application::Context::workspacePage(const std::string& title, const std::string& route,
                                             const std::string& csrf) const {
    // The title goes to page() unescaped, because render() escapes it there; the copy in the
    // heading is part of the raw content and has to be escaped here.
    return page(title,
                "<h1>" + escape(title) + "</h1><div id=\"workspace\" data-route=\"" +
                    escape(route) + "\" aria-live=\"polite\"></div>",
                csrf);
}

std::string Application::Context::languageOptions(const std::string& selected) const {
    std::string html;
    for (const auto& [id, name] : application.localeNames) html += option(id, name, selected);
    return html;
}

std::string Application::Context::themeOptions() const {
    // Without settings or a stored theme, "default" is preselected.
    std::string selected = settings.isObject() ? settings["theme"].asString() : "";
    if (selected.empty()) selected = "default";
    std::string html;
    for (const auto& [name, file] : application.themeFiles) {
        // The two names with a translation are looked up; other themes show their own name.
        std::string label = name == "default" || name == "dark" ? localText("theme_" + name) : name;
        html += option(name, label, selected);
    }
    return html;
}

std::string Application::Context::currencyOptions(const std::string& selected) const {
    std::string html;
    Json::Value rows = application.repository->query(
        "SELECT id,iso,name FROM ztl_currencies ORDER BY iso,name", {});
    for (const auto& row : rows) {
        std::string iso = row["iso"].asString();
        std::string name = row["name"].asString();
        html +=
            option(row["id"].asString(), iso.empty() ? name : iso + " \u00b7 " + name, selected);
    }
    return html;
}

// Returns a fragment with its values already escaped, so it has to be inserted raw. The mode
// selects the target address and the hint, and in setup mode the confirmation text is left empty.
std::string Application::Context::restoreForm(const std::string& restoreToken,
                                              bool setupMode) const {
    app::Texts values = texts;
    values["restore_token"] = restoreToken;
    values["restore_url"] = setupMode ? "/api/v1/setup/restore" : "/api/v1/settings/restore";
    values["restore_hint"] = localText(setupMode ? "setup_restore_hint" : "settings_restore_hint");
    values["restore_confirmation"] = setupMode ? "" : localText("confirm_restore");
    return app::render(application.restoreTemplate, values, {});
}

}  // namespace ztl
