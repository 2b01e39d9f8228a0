// The signed-in workspace's data: reference lookups, the import and export steps, the
// report pages and their data, and every record type's pages and API (list, read, create,
// change, delete, an account's history).
#include "app/front_end_catalogue.h"
#include "app/handlers.h"
#include "app/input.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
#include "exchange/exchange.h"
#include "records/history.h"
#include "reports/reports.h"

namespace ztl::app {

namespace {

// How long an import preview may be committed.
constexpr std::chrono::seconds importLifetime{600};

}  // namespace

Response catalogue(Services& services, RequestContext&) {
    return data(frontEndCatalogue(services.repository), 200);
}

Response lookups(Services& services, RequestContext& context) {
    std::int64_t page = queryInt(context.request, "page", 1);
    if (page < 1 || page > lastPage) throw Error(errors::invalidInput);
    std::string_view name =
        std::string_view(context.request.path).substr(std::string_view("/api/v1/lookups/").size());
    return data(lookup(services.repository, name, context.role, context.userId, page), 200);
}

Response importPage(Services& services, RequestContext& context) {
    if (!context.role.mayImport()) throw Error(errors::forbidden);
    return workspacePage(services, context, context.text("import_file"), "data/import");
}

Response exportPage(Services& services, RequestContext& context) {
    return workspacePage(services, context, context.text("export_file"), "data/export");
}

Response reportPage(Services& services, RequestContext& context) {
    const std::string& path = context.request.path;
    for (const auto& report : reportPages)
        if (path == report.path)
            return workspacePage(services, context, context.text(std::string(report.titleKey)),
                                 path.substr(1));
    throw Error(errors::notFound);
}

Response reportData(Services& services, RequestContext& context) {
    std::string_view name =
        std::string_view(context.request.path).substr(std::string_view("/api/v1/reports/").size());
    return Response(200, "application/json; charset=utf-8",
                    reportText(services.repository, name, context.request.query, context.role,
                               context.userId, context.today));
}

Response exportStep(Services& services, RequestContext& context) {
    // A file for people is written in the signed-in user's language.
    return exportData(services.repository, inputFor(context.request),
                      context.request.path == "/api/v1/export/download", context.role,
                      context.userId, {context.lang, context.texts});
}

Response importStep(Services& services, RequestContext& context) {
    if (!context.role.mayImport()) throw Error(errors::forbidden);
    Json::Value input = inputFor(context.request);
    Repository& repository = services.repository;
    Session& session = *context.session;
    if (context.request.path == "/api/v1/import/preview") {
        Json::Value preview = previewExpenses(repository, input, context.role, context.userId);
        preview["token"] = ztl::token();
        session.pendingImport = preview;
        session.pendingImportExpires = context.now + importLifetime;
        return data(preview, 200);
    }
    bool confirmed = input["confirm"].isBool() && input["confirm"].asBool();
    if (!confirmed || session.pendingImport.isNull() ||
        context.now >= session.pendingImportExpires ||
        input["token"] != session.pendingImport["token"])
        throw Error(errors::previewNeeded);
    Json::Value result =
        commitExpenses(repository, session.pendingImport, input["rows"], context.role,
                       context.userId, input.get("categories", Json::Value()));
    session.pendingImport = Json::Value();
    return data(result, 200);
}

Response importRulesRoute(Services& services, RequestContext& context) {
    if (!context.role.mayImport()) throw Error(errors::forbidden);
    const std::string& path = context.request.path;
    constexpr std::string_view base = "/api/v1/import/rules";
    std::int64_t id = 0;
    if (path != base) {
        id = integer(std::string_view(path).substr(base.size() + 1));
        if (id < 1) throw Error(errors::notFound);
    }
    if (context.get) {
        if (id) throw Error(errors::method);
        return data(importRules(services.repository, context.role), 200);
    }
    // The method is refused before the body is read: a body is no reason to answer another
    // method than the path takes.
    const std::string& method = context.request.method;
    if (!(id ? method == "PATCH" || method == "DELETE" : context.post)) throw Error(errors::method);
    Json::Value body = method == "DELETE" ? Json::Value() : inputFor(context.request);
    Json::Value rule = writeImportRule(services.repository, method, body, context.role, id);
    if (method == "DELETE") return Response(204, "application/json", "");
    return data(rule, context.post ? 201 : 200);
}

Response recordRoute(Services& services, RequestContext& context) {
    const Request& request = context.request;
    const std::string& path = request.path;
    for (const Resource& resource : resources) {
        std::string base = (context.api ? "/api/v1/" : "/") + resource.path;
        if (path != base && !path.starts_with(base + "/")) continue;

        if (!reachable(resource, context.role)) throw Error(errors::forbidden);
        std::int64_t id = 0;
        bool historyPath = false;
        bool registerPath = false;
        bool sharesPath = false;
        bool changesPath = false;
        if (path != base) {
            std::string tail = path.substr(base.size() + 1);
            if (std::size_t slash = tail.find('/'); slash != std::string::npos) {
                const std::string rest = tail.substr(slash);
                bool account = resource.path.starts_with("accounts/");
                historyPath = rest == "/history" && resource.history;
                registerPath = rest == "/register" && resource.history;
                sharesPath = rest == "/shares" && context.api;
                changesPath = rest == "/changes" && context.api && recordsChanges(resource);
                if (!changesPath && (!account || !(historyPath || registerPath || sharesPath)))
                    throw Error(errors::notFound);
                tail.resize(slash);
            }
            id = integer(tail);
            if (id < 1) throw Error(errors::notFound);
        }
        Repository& repository = services.repository;
        if (changesPath) {
            if (!context.get) throw Error(errors::method);
            return data(recordChanges(repository, resource, context.role, context.userId, id,
                                      queryInt(request, "page", 1)),
                        200);
        }
        if (historyPath) {
            if (!context.get) throw Error(errors::method);
            return history(services, context, resource, id);
        }
        if (registerPath) {
            if (!context.get) throw Error(errors::method);
            if (!context.api) {
                browse(repository, resource, request, context.role, context.userId, id);
                return workspacePage(services, context, context.text("register.title"),
                                     resource.path + "/" + std::to_string(id) + "/register");
            }
            return data(accountRegister(repository, resource, context.role, context.userId, id,
                                        queryInt(request, "page", 1)),
                        200);
        }
        if (sharesPath) {
            if (context.get)
                return data(accountShares(repository, resource, context.role, context.userId, id),
                            200);
            if (request.method != "PUT") throw Error(errors::method);
            checkWrite(repository, resource, "PATCH", context.role, context.userId, id);
            return data(replaceAccountShares(repository, resource, context.role, context.userId, id,
                                             inputFor(request)),
                        200);
        }
        if (!context.api) {
            if (!context.get) throw Error(errors::method);
            std::string route = resource.path;
            if (id) {
                browse(repository, resource, request, context.role, context.userId, id);
                route += "/" + std::to_string(id);
            }
            return workspacePage(services, context, context.text(resource.labelKey), route);
        }
        if (context.get && id == 0)
            return Response(
                200, "application/json; charset=utf-8",
                browsePage(repository, resource, request, context.role, context.userId));
        if (context.get)
            return data(browse(repository, resource, request, context.role, context.userId, id),
                        200);
        bool deleted = false;
        Json::Value result = writeRecord(services, context, resource, id, deleted);
        if (deleted) return Response(204, "application/json", "");
        return data(result, context.post ? 201 : 200);
    }
    throw Error(errors::notFound);
}

}  // namespace ztl::app
