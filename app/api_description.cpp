// The description of the JSON API as an OpenAPI 3.1 document, for people who write scripts
// against it. The routes whose answers do not follow the catalogue (sign-in, settings,
// reports, ...) are the data file share/zentally/api/openapi.json; what the record types
// take and answer is worked out here, at every request, from the catalogue and the tables'
// own columns, and the error answers from the registry of failures, so that the document
// says what this server does rather than what it did when somebody last copied it.
#include <json/value.h>

#include <limits>
#include <map>
#include <set>

#include "app/access_tokens.h"
#include "app/assets.h"
#include "app/handlers.h"
#include "core/error.h"
#include "core/file.h"
#include "core/json.h"
#include "core/password.h"
#include "core/version.h"
#include "records/history.h"

namespace ztl::app {
namespace {

// The failures any request may meet before or beside its route: the HTTP layer's refusals
// of a request it does not take (400, 403 for a foreign Host header, 413, 414, 431, 505), a
// query value that is not text (400), an internal failure and a locked database.
constexpr int everywhere[] = {400, 403, 413, 414, 431, 500, 503, 505};

// The name of a record type's row schema: OpenAPI names hold no "/".
std::string schemaName(const std::string& path) {
    std::string name = path;
    for (char& c : name)
        if (c == '/') c = '.';
    return name;
}

Json::Value reference(const std::string& target) {
    Json::Value value;
    value["$ref"] = target;
    return value;
}

Json::Value errorAnswer(int status) {
    return reference("#/components/responses/error_" + std::to_string(status));
}

Json::Value jsonContent(const Json::Value& schema) {
    Json::Value content;
    content["application/json"]["schema"] = schema;
    return content;
}

Json::Value answer(const std::string& description, const Json::Value& schema) {
    Json::Value value;
    value["description"] = description;
    value["content"] = jsonContent(schema);
    return value;
}

Json::Value typed(const char* type, bool nullable) {
    Json::Value schema;
    if (!nullable) {
        schema["type"] = type;
        return schema;
    }
    schema["type"].append(type);
    schema["type"].append("null");
    return schema;
}

bool hasColumn(const Json::Value& columns, const std::string& name) {
    for (const Json::Value& column : columns)
        if (column["name"].asString() == name) return true;
    return false;
}

// Columns a record never shows, and never takes as a member.
bool hidden(const std::string& name) { return name == "password" || name == "is_admin"; }

// One column's value: as a row shows it, or as a create or change takes it (`writing`),
// where an integer may also come as its digits and a text has the length the server takes.
Json::Value valueSchema(const Json::Value& column, bool writing) {
    const std::string name = column["name"].asString();
    const std::string declared = column["type"].asString();
    const bool nullable = column["notnull"].asInt() == 0 && column["pk"].asInt() == 0;
    Json::Value schema;
    if (declared == "INTEGER") {
        if (writing) {
            schema["type"].append("integer");
            schema["type"].append("string");
            if (nullable) schema["type"].append("null");
            schema["description"] = "An integer, or its digits as text.";
        } else {
            schema = typed("integer", nullable);
        }
        if (name == "date" || name == "billing_date") {
            schema["minimum"] = Json::Int64(earliestTime);
            schema["maximum"] = Json::Int64(latestTime);
            schema["description"] = schema["description"].asString() + " Seconds since 1970 UTC.";
        } else if (writing && name.starts_with("id_")) {
            schema["minimum"] = 1;
        }
    } else if (declared == "REAL") {
        schema = typed("number", nullable);
    } else {
        schema = typed("string", nullable);
        if (writing) {
            schema["maxLength"] = static_cast<Json::UInt64>(longestText(name));
            schema["description"] =
                "At most " + std::to_string(longestText(name)) + " bytes as UTF-8.";
            if (name == "password") {
                schema["minLength"] = static_cast<Json::UInt64>(shortestPassword);
                schema["description"] = "At least " + std::to_string(shortestPassword) +
                                        " bytes; stored only as its hash.";
            }
        }
    }
    if (column.isMember("resource")) {
        const std::string target = column["resource"].asString();
        schema["description"] = schema["description"].asString() +
                                (schema["description"].asString().empty() ? "" : " ") +
                                "The id of a row of " + target + " (GET /api/v1/" + target + ").";
    }
    return schema;
}

// A type holds money when it has an amount and a currency to count it in, its own or its
// current account's; only its listings sum it ("totals") and take amount bounds.
bool holdsMoney(const Json::Value& columns) {
    return hasColumn(columns, "amount") &&
           (hasColumn(columns, "id_currency") || hasColumn(columns, "id_account"));
}

Json::Value rowSchema(const Resource& resource, const Json::Value& columns) {
    Json::Value schema;
    schema["type"] = "object";
    schema["additionalProperties"] = false;
    Json::Value& properties = schema["properties"] = Json::objectValue;
    Json::Value& required = schema["required"] = Json::arrayValue;
    for (const Json::Value& column : columns) {
        const std::string name = column["name"].asString();
        if (hidden(name)) continue;
        properties[name] = valueSchema(column, false);
        required.append(name);
    }
    if (const std::string member = currencyMemberOf(resource); !member.empty()) {
        properties[member] = typed("string", true);
        properties[member]["description"] = "The ISO code of the currency, or its name.";
        required.append(member);
    }
    return schema;
}

// Income and expenses are posted to their account's balance as they are written, which
// takes an amount even though the column may hold none ("posting_amount_required").
bool posted(const Resource& resource) {
    return resource.table == "ztl_income" || resource.table == "ztl_expenses";
}

// The members a create (`creating`) or a change takes. A create needs every NOT NULL
// column, and a user his user name and password; only an ordinary user may leave out the
// owner of his own rows.
Json::Value inputSchema(const Resource& resource, const Json::Value& columns, bool creating) {
    Json::Value schema;
    schema["type"] = "object";
    schema["additionalProperties"] = false;
    schema["minProperties"] = 1;
    Json::Value& properties = schema["properties"] = Json::objectValue;
    Json::Value required(Json::arrayValue);
    for (const Json::Value& column : columns) {
        const std::string name = column["name"].asString();
        if (name == "id" || name == "is_admin") continue;
        properties[name] = valueSchema(column, true);
        if (name == resource.ownerColumn && name == "id_user")
            properties[name]["description"] =
                "The owner; an ordinary user may leave it out or name only himself.";
        const bool needed = column["notnull"].asInt() == 1 || name == "username" ||
                            name == "password" || (name == "amount" && posted(resource));
        if (creating && needed) required.append(name);
    }
    if (!required.empty()) schema["required"] = required;
    return schema;
}

Json::Value parameter(const std::string& name, const char* in, const Json::Value& schema,
                      const std::string& description = "") {
    Json::Value value;
    value["name"] = name;
    value["in"] = in;
    if (std::string(in) == "path") value["required"] = true;
    if (!description.empty()) value["description"] = description;
    value["schema"] = schema;
    return value;
}

Json::Value bounded(std::int64_t minimum, std::int64_t maximum) {
    Json::Value schema;
    schema["type"] = "integer";
    schema["minimum"] = Json::Int64(minimum);
    schema["maximum"] = Json::Int64(maximum);
    return schema;
}

Json::Value idParameter() { return parameter("id", "path", reference("#/components/schemas/Id")); }

Json::Value pageParameter() {
    Json::Value schema = bounded(1, lastPage);
    schema["default"] = 1;
    return parameter("page", "query", schema);
}

Json::Value timeParameter(const char* name, const char* description) {
    return parameter(name, "query", bounded(earliestTime, latestTime), description);
}

// The query parameters a listing of the type takes: the filters on the columns it has, the
// search, the order and the page.
Json::Value listingParameters(const Json::Value& columns) {
    Json::Value parameters(Json::arrayValue);
    if (hasColumn(columns, "date")) {
        parameters.append(timeParameter("from", "Rows dated at or after this time."));
        parameters.append(timeParameter("to", "Rows dated at or before this time."));
    }
    for (const char* name : {"id_account", "id_category", "id_currency"})
        if (hasColumn(columns, name))
            parameters.append(parameter(name, "query",
                                        bounded(1, std::numeric_limits<std::int64_t>::max()),
                                        "Rows that refer to it."));
    if (hasColumn(columns, "status")) {
        Json::Value schema;
        schema["type"] = "integer";
        parameters.append(parameter("status", "query", schema));
    }
    if (holdsMoney(columns)) {
        Json::Value schema;
        schema["type"] = "string";
        schema["pattern"] = "^-?[0-9]+(\\.[0-9]+)?$";
        parameters.append(parameter("amount_from", "query", schema, "A plain decimal."));
        parameters.append(parameter("amount_to", "query", schema, "A plain decimal."));
    }
    if (hasColumn(columns, "name") || hasColumn(columns, "description")) {
        Json::Value schema;
        schema["type"] = "string";
        schema["maxLength"] = static_cast<Json::UInt64>(longestSearch);
        parameters.append(parameter("q", "query", schema,
                                    "Rows whose name or description contains it, whatever the "
                                    "case; at most " +
                                        std::to_string(longestSearch) + " bytes."));
    }
    Json::Value sort;
    sort["type"] = "string";
    for (const Json::Value& column : columns) {
        const std::string name = column["name"].asString();
        if (hidden(name)) continue;
        sort["enum"].append(name);
        sort["enum"].append("-" + name);
    }
    parameters.append(
        parameter("sort", "query", sort,
                  "A column, ascending; with a leading \"-\" descending. Ties by id."));
    parameters.append(pageParameter());
    Json::Value size = bounded(1, largestPageSize);
    size["default"] = Json::Int64(defaultPageSize);
    parameters.append(parameter("page_size", "query", size));
    return parameters;
}

Json::Value pageSchema(const Resource& resource, const Json::Value& columns) {
    Json::Value schema;
    schema["type"] = "object";
    schema["additionalProperties"] = false;
    Json::Value& properties = schema["properties"];
    properties["items"]["type"] = "array";
    properties["items"]["items"] = reference("#/components/schemas/" + schemaName(resource.path));
    for (const char* name : {"page", "page_size", "total"}) properties[name]["type"] = "integer";
    properties["fields"]["type"] = "array";
    properties["fields"]["items"] = reference("#/components/schemas/Field");
    properties["writable"]["type"] = "boolean";
    properties["writable"]["description"] = "Whether the signed-in user may write this type.";
    for (const char* name : {"items", "page", "page_size", "total", "fields", "writable"})
        schema["required"].append(name);
    if (!resource.ownerColumn.empty()) {
        properties["readonly"]["type"] = "array";
        properties["readonly"]["items"]["type"] = "integer";
        properties["readonly"]["description"] =
            "The ids of the page's rows that the user sees but may not change.";
        schema["required"].append("readonly");
    }
    if (resource.ownerColumn == "id_user") {
        properties["bookable"]["type"] = "array";
        properties["bookable"]["items"]["type"] = "integer";
        properties["bookable"]["description"] =
            "The ids of the page's accounts the user may book on: his own and those shared "
            "with him to write.";
        schema["required"].append("bookable");
    } else if (resource.ownerColumn == "id_account") {
        properties["readonly_far_end"]["type"] = "array";
        properties["readonly_far_end"]["items"]["type"] = "integer";
        properties["readonly_far_end"]["description"] =
            "For a type whose rows name a second account (a transfer): the ids among readonly "
            "that the user may book on at their own account but not at the other one.";
    }
    if (holdsMoney(columns)) {
        properties["totals"] = reference("#/components/schemas/Totals");
        schema["required"].append("totals");
    }
    return schema;
}

Json::Value operation(const std::string& summary, const std::string& id) {
    Json::Value value;
    value["tags"].append("records");
    value["summary"] = summary;
    value["operationId"] = id;
    return value;
}

// A JSON body: a form body carries every value as text, which a number column refuses.
Json::Value body(const Json::Value& schema) {
    Json::Value value;
    value["required"] = true;
    value["content"] = jsonContent(schema);
    return value;
}

void addErrors(Json::Value& operation, std::initializer_list<int> statuses) {
    for (int status : statuses)
        operation["responses"][std::to_string(status)] = errorAnswer(status);
}

std::string operationName(const std::string& verb, const std::string& path) {
    std::string name = verb + "_";
    for (char c : path) name += c == '/' || c == '-' ? '_' : c;
    return name;
}

// Every path of one record type.
void describeRecords(Json::Value& paths, Json::Value& schemas, const Resource& resource,
                     const Json::Value& columns) {
    const std::string& type = resource.path;
    const std::string base = "/api/v1/" + type;
    const std::string row = "#/components/schemas/" + schemaName(type);
    schemas[schemaName(type)] = rowSchema(resource, columns);
    std::string who = resource.administratorsOnly ? " Administrators only." : "";
    std::string writers = resource.access == Access::none
                              ? " Nobody writes this type: always forbidden."
                          : resource.access == Access::administrators
                              ? " Written by administrators only."
                              : " Written by administrators and users, not by "
                                "read-only users.";
    if (!resource.ownerColumn.empty())
        who +=
            " Users other than administrators see only their own rows and those shared "
            "with them.";

    Json::Value& collection = paths[base];
    Json::Value& list = collection["get"] = operation("List " + type, operationName("list", type));
    list["description"] = "One page of rows." + who;
    list["parameters"] = listingParameters(columns);
    list["responses"]["200"] = answer("One page", pageSchema(resource, columns));
    addErrors(list, {422});

    Json::Value& create = collection["post"] =
        operation("Create a row of " + type, operationName("create", type));
    create["description"] = "Answers the row as the writer now sees it." + writers;
    create["requestBody"] = body(inputSchema(resource, columns, true));
    create["responses"]["201"] = answer("The new row", reference(row));
    addErrors(create, {405, 409, 415, 422});

    Json::Value& one = paths[base + "/{id}"];
    one["parameters"].append(idParameter());
    Json::Value& read = one["get"] =
        operation("Read a row of " + type, operationName("read", type));
    read["description"] = "A row the user may not see is not found." + who;
    read["responses"]["200"] = answer("The row", reference(row));
    addErrors(read, {404, 422});

    Json::Value& change = one["patch"] =
        operation("Change a row of " + type, operationName("change", type));
    change["description"] = "Members left out keep their values." + writers;
    change["requestBody"] = body(inputSchema(resource, columns, false));
    change["responses"]["200"] = answer("The row as the writer now sees it", reference(row));
    addErrors(change, {404, 405, 409, 415, 422});

    Json::Value& remove = one["delete"] =
        operation("Delete a row of " + type, operationName("delete", type));
    remove["description"] = "Rows that others still refer to stay (\"constraint\")." + writers;
    remove["responses"]["204"]["description"] = "Deleted";
    addErrors(remove, {404, 405, 409, 422});

    if (resource.history) {
        Json::Value& path = paths[base + "/{id}/history"];
        path["parameters"].append(idParameter());
        Json::Value& get = path["get"] =
            operation("Balance history of an account", operationName("history", type));
        get["parameters"].append(timeParameter("from", "Entries at or after this time."));
        get["parameters"].append(timeParameter("to", "Entries at or before this time."));
        get["parameters"].append(pageParameter());
        get["responses"]["200"] =
            answer("One page, newest first", reference("#/components/schemas/History"));
        addErrors(get, {404, 405, 422});

        Json::Value& bookings = paths[base + "/{id}/register"];
        bookings["parameters"].append(idParameter());
        Json::Value& entries = bookings["get"] = operation(
            "Bookings of an account with the balance after each", operationName("register", type));
        entries["parameters"].append(pageParameter());
        entries["responses"]["200"] =
            answer("One page, newest day first", reference("#/components/schemas/Register"));
        addErrors(entries, {404, 405, 422});
    }
    if (type.starts_with("accounts/")) {
        Json::Value& path = paths[base + "/{id}/shares"];
        path["parameters"].append(idParameter());
        Json::Value& get = path["get"] =
            operation("Who else sees the account", operationName("shares", type));
        get["description"] = "For its owner or an administrator.";
        get["responses"]["200"] = answer("The shares", reference("#/components/schemas/Shares"));
        addErrors(get, {404, 405, 422});
        Json::Value& put = path["put"] =
            operation("Replace the account's shares", operationName("share", type));
        put["requestBody"] = body(reference("#/components/schemas/SharesInput"));
        put["responses"]["200"] = answer("The shares", reference("#/components/schemas/Shares"));
        addErrors(put, {404, 405, 415, 422});
    }
    if (recordsChanges(resource)) {
        Json::Value& path = paths[base + "/{id}/changes"];
        path["parameters"].append(idParameter());
        Json::Value& get = path["get"] = operation("What was changed of the row, by whom and when",
                                                   operationName("changes", type));
        get["description"] =
            "For those who see the row; an account's owner also sees the changes "
            "of its shares.";
        get["parameters"].append(pageParameter());
        get["responses"]["200"] =
            answer("One page, newest first", reference("#/components/schemas/Changes"));
        addErrors(get, {404, 405, 422});
    }
    if (resource.lookups) {
        Json::Value& get = paths["/api/v1/lookups/" + type]["get"];
        get["tags"].append("workspace");
        get["summary"] = "Choices for a column that refers to " + type;
        get["operationId"] = operationName("lookup", type);
        get["description"] = "Up to " + std::to_string(lookupPageSize) +
                             " ids with a readable label, ordered by label." + who;
        get["parameters"].append(pageParameter());
        get["responses"]["200"] = answer("One page", reference("#/components/schemas/Lookup"));
        addErrors(get, {422});
    }
}

// The bounds of the history and the trash, from the constants that keep them.
void describeHistory(Json::Value& paths) {
    paths["/api/v1/changes"]["get"]["description"] =
        "Newest first; administrators only. The history keeps at most " +
        std::to_string(keptChanges) + " entries and none older than " +
        std::to_string(keptChangeDays) + " days, the oldest dropped first.";
    paths["/api/v1/trash"]["get"]["description"] =
        "The bookings deleted in the last " + std::to_string(trashDays) +
        " days and not put back, of the accounts the user sees or deleted by himself; newest "
        "first, at most " +
        std::to_string(largestPageSize) + ".";
}

// One answer per status of the registry, each naming the codes that come with it.
void describeErrors(Json::Value& components) {
    std::map<int, std::vector<std::string>> byStatus;
    std::set<std::string> codes;
    for (const ErrorKind& kind : errors::all) {
        byStatus[kind.status].push_back(kind.code);
        codes.insert(kind.code);
    }
    Json::Value& codeSchema = components["schemas"]["ErrorCode"];
    codeSchema["enum"] = Json::arrayValue;
    for (const std::string& code : codes) codeSchema["enum"].append(code);
    for (const auto& [status, statusCodes] : byStatus) {
        Json::Value schema;
        schema["allOf"].append(reference("#/components/schemas/Error"));
        Json::Value& code = schema["allOf"].append(Json::objectValue);
        Json::Value& only = code["properties"]["error"]["properties"]["code"]["enum"];
        std::string description = "Refused:";
        for (const std::string& name : statusCodes) {
            only.append(name);
            description += " " + name;
        }
        components["responses"]["error_" + std::to_string(status)] = answer(description, schema);
    }
}

// Signed-in unless the operation says otherwise; every method but GET with the session's
// token too, or with an access token where one reaches. Every operation may meet the failures that
// no route decides.
void completeOperations(Json::Value& paths) {
    static const std::set<std::string> methods = {"get", "put", "post", "patch", "delete"};
    for (const std::string& path : paths.getMemberNames()) {
        for (const std::string& method : paths[path].getMemberNames()) {
            if (!methods.count(method)) continue;
            Json::Value& operation = paths[path][method];
            if (!operation.isMember("security")) {
                Json::Value requirement;
                requirement["session"] = Json::arrayValue;
                if (method != "get") requirement["csrf"] = Json::arrayValue;
                operation["security"].append(requirement);
                if (reachedByTokens(path)) {
                    Json::Value token;
                    token["accessToken"] = Json::arrayValue;
                    operation["security"].append(token);
                }
                addErrors(operation, {401, 403});
            }
            for (int status : everywhere)
                if (!operation["responses"].isMember(std::to_string(status)))
                    operation["responses"][std::to_string(status)] = errorAnswer(status);
        }
    }
}

}  // namespace

Json::Value apiDescription(Repository& repository, const Assets& assets,
                           const std::filesystem::path& share) {
    Json::Value document = parseJson(readFile(share / "api/openapi.json"));
    document["info"]["version"] = programVersion;
    Json::Value& components = document["components"];
    Json::Value& locales = components["schemas"]["Locale"]["enum"] = Json::arrayValue;
    for (const auto& [id, name] : assets.localeNames()) locales.append(id);
    Json::Value& themes = components["schemas"]["Theme"]["enum"] = Json::arrayValue;
    for (const auto& [id, file] : assets.themes()) themes.append(id);
    components["securitySchemes"]["signInMarker"]["description"] =
        "The sign-in marker, the fixed text \"" + std::string(loginMarker) +
        "\": it tells the server that the sign-in comes from a script reading the answer, not "
        "from a form of another site. Only for POST /api/v1/auth/login.";
    for (const Resource& resource : resources)
        describeRecords(document["paths"], components["schemas"], resource,
                        fields(repository, resource));
    describeHistory(document["paths"]);
    describeErrors(components);
    completeOperations(document["paths"]);
    return document;
}

Response apiDocument(Services& services, RequestContext&) {
    return data(apiDescription(services.repository, services.assets, services.config.share), 200);
}

}  // namespace ztl::app
