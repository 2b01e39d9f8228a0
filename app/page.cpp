// The page shell: the template language, the layout around every page, the workspace page
// that the scripts fill, and the HTML choice lists and restore form of the setup and
// settings pages. Everything placed into HTML is escaped unless it is a prepared fragment.
#include "app/page.h"

#include <stdexcept>

#include "app/handlers.h"
#include "core/text.h"
#include "records/ledger_rows.h"

namespace ztl::app {

std::string render(std::string_view text, const Texts& values, const Texts& raw,
                   const Texts* fallback) {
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
        if (close == std::string_view::npos) throw std::logic_error("Malformed template");
        std::string key(text.substr(open + 2, close - open - 2));
        if (auto found = raw.find(key); found != raw.end()) {
            result += found->second;
        } else if (auto value = values.find(key); value != values.end()) {
            result += escape(value->second);
        } else if (fallback) {
            if (auto text = fallback->find(key); text != fallback->end())
                result += escape(text->second);
        }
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

namespace {

std::string option(const std::string& value, const std::string& label,
                   const std::string& selected) {
    return "<option value=\"" + escape(value) + "\"" + (value == selected ? " selected" : "") +
           ">" + escape(label) + "</option>";
}

// The scripts of a page: app.js draws every signed-in page, workflows.js the forms of the
// public ones. Each comes after the parts it imports before it runs, so that the browser
// asks for them all at once.
std::string scriptTags(const Assets& assets, bool signedIn) {
    const std::string script = signedIn ? "js/app.js" : "js/workflows.js";
    std::string html;
    for (const std::string& part : assets.preloads(script))
        html += "<link rel=\"modulepreload\" href=\"/assets/" + escape(part) + "\">\n";
    return html + "<script type=\"module\" src=\"/assets/" + script + "\"></script>";
}

}  // namespace

Response page(const Services& services, const RequestContext& context, const std::string& title,
              const std::string& content, const std::string& csrf) {
    const Json::Value& settings = context.settings;
    std::string instance = settings.isObject() ? settings["instance_name"].asString() : "";
    Texts values = {
        {"locale", documentLanguage(context.lang)},
        {"title", title},
        {"brand", instance.empty() ? "Zentally" : instance},
        {"csrf", csrf},
        {"layout_class", csrf.empty() ? "public-page" : "signed-in"},
    };
    return Response(
        200, "text/html; charset=utf-8",
        render(services.assets.templates().layout, values,
               {{"content", content}, {"scripts", scriptTags(services.assets, !csrf.empty())}},
               context.texts));
}

Response workspacePage(const Services& services, const RequestContext& context,
                       const std::string& title, const std::string& route) {
    return page(services, context, title,
                "<h1>" + escape(title) + "</h1><div id=\"workspace\" data-route=\"" +
                    escape(route) + "\"></div>",
                context.session->csrf);
}

std::string languageOptions(const Assets& assets, const std::string& selected) {
    std::string html;
    for (const auto& [id, name] : assets.localeNames()) html += option(id, name, selected);
    return html;
}

std::string themeOptions(const Assets& assets, const RequestContext& context) {
    const Json::Value& settings = context.settings;
    std::string selected = settings.isObject() ? settings["theme"].asString() : "";
    if (selected.empty()) selected = "default";
    std::string html;
    for (const auto& [name, file] : assets.themes()) {
        std::string label =
            name == "default" || name == "dark" ? context.text("theme_" + name) : name;
        html += option(name, label, selected);
    }
    return html;
}

std::string currencyOptions(Repository& repository, const std::string& selected) {
    std::string html;
    for (const auto& row : currencyChoices(repository)) {
        std::string iso = row["iso"].asString();
        std::string name = row["name"].asString();
        html +=
            option(row["id"].asString(), iso.empty() ? name : iso + " \u00b7 " + name, selected);
    }
    return html;
}

std::string restoreForm(const Services& services, const RequestContext& context,
                        const std::string& token, bool setupMode) {
    Texts values = {
        {"restore_token", token},
        {"restore_url", setupMode ? "/api/v1/setup/restore" : "/api/v1/settings/restore"},
        {"restore_hint", context.text(setupMode ? "setup_restore_hint" : "settings_restore_hint")},
        {"restore_confirmation", setupMode ? "" : context.text("confirm_restore")},
    };
    return render(services.assets.templates().restore, values, {}, context.texts);
}

}  // namespace ztl::app
