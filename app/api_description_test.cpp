// The API description against the router: every route under /api/v1/ is described and every
// described path is one the router answers, so that neither can change without the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/test_support.h"
#include "records/records.h"

namespace ztl {
namespace {

constexpr std::string_view api = "/api/v1/";

class ApiDescriptionTest : public AppTest {
protected:
    Json::Value paths() {
        Response answer = get("/api/v1/openapi.json");
        EXPECT_EQ(answer.status, 200);
        return parse(answer.body)["paths"];
    }
};

// Whether the described operations of `item` fit a route line's method.
bool takes(const Json::Value& item, const std::string& method) {
    if (method.empty()) {
        for (const char* verb : {"get", "put", "post", "patch", "delete"})
            if (item.isMember(verb)) return true;
        return false;
    }
    return item.isMember(method == "GET" ? "get" : "post");
}

TEST_F(ApiDescriptionTest, EveryRouteOfTheTablesIsDescribed) {
    start();
    install();
    const Json::Value described = paths();
    std::size_t checked = 0;
    for (const app::RouteLine& line : app::routeLines()) {
        if (!line.path.starts_with(api)) continue;
        ++checked;
        bool found = false;
        for (const std::string& path : described.getMemberNames()) {
            const bool fits = line.prefix
                                  ? path.size() > line.path.size() && path.starts_with(line.path)
                                  : path == line.path;
            if (fits && takes(described[path], line.method)) found = true;
        }
        EXPECT_TRUE(found) << (line.method.empty() ? "any" : line.method) << " " << line.path
                           << (line.prefix ? "..." : "") << " is not described";
    }
    EXPECT_GT(checked, 20u);
    // The record types are routed from the catalogue rather than from a table line.
    for (const Resource& resource : resources) {
        const std::string base = std::string(api) + resource.path;
        EXPECT_TRUE(described.isMember(base)) << base;
        EXPECT_TRUE(described.isMember(base + "/{id}")) << base;
    }
}

TEST_F(ApiDescriptionTest, EveryDescribedPathIsRouted) {
    start();
    install();
    const std::vector<app::RouteLine> lines = app::routeLines();
    const Json::Value described = paths();
    for (const std::string& path : described.getMemberNames()) {
        bool routed = false;
        for (const app::RouteLine& line : lines)
            if (line.prefix ? path.starts_with(line.path) && path.size() > line.path.size()
                            : path == line.path)
                routed = true;
        for (const Resource& resource : resources) {
            const std::string base = std::string(api) + resource.path;
            if (path == base || path.starts_with(base + "/")) routed = true;
        }
        EXPECT_TRUE(routed) << path << " is described but no route takes it";
    }
}

// The document describes no data: it is answered before setup and without a session, and
// it does not change what the other paths answer.
TEST_F(ApiDescriptionTest, AnsweredToEverybody) {
    start();
    Response before = get("/api/v1/openapi.json");
    EXPECT_EQ(before.status, 200);
    EXPECT_EQ(parse(before.body)["openapi"].asString(), "3.1.0");
    install();
    Response after = get("/api/v1/openapi.json");
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(errorCode(get("/api/v1/openapi")), "unauthorized");
    EXPECT_EQ(errorCode(call("POST", "/api/v1/openapi.json", nullptr)), "unauthorized");
}

}  // namespace
}  // namespace ztl
