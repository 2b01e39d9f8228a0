// The HTTP front end over a raw loopback socket: a real listener, a recording stand-in
// for the application, and requests written byte by byte.
#include "server/controller.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/file.h"
#include "core/gzip.h"
#include "server/listener.h"
#include "server/test_support.h"

namespace {

using ztl::Request;
using ztl::Response;
using ztl::client::Reply;

// Written out a second time because the server's constant is local to its source file; a change of
// the policy must be made in both places.
const std::string policy =
    "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

void expectFixedHeaders(const Reply& reply, const std::string& contentType) {
    EXPECT_TRUE(reply.answered);
    EXPECT_EQ(reply.header("Content-Type"), contentType);
    EXPECT_EQ(reply.header("Cache-Control"), "no-store");
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(reply.header("Content-Security-Policy"), policy);
    EXPECT_EQ(reply.header("Connection"), "close");
    EXPECT_EQ(reply.header("Vary"), "Accept-Encoding");
}

// A front-end answer: plain text with the fixed headers.
void expectRefusal(const Reply& reply, int status, const std::string& text) {
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body, text);
    expectFixedHeaders(reply, "text/plain");
}

// A front-end refusal under "/api/": the application's envelope (here its stand-in's, which
// names the path and the Accept-Language it was asked with) with the fixed headers.
void expectEnvelope(const Reply& reply, int status, const std::string& code,
                    const std::string& path, const std::string& language = "") {
    EXPECT_EQ(reply.status, status) << code;
    EXPECT_EQ(reply.body,
              R"({"error":{"code":")" + code + R"(","message":")" + path + " " + language + "\"}}");
    expectFixedHeaders(reply, "application/json; charset=utf-8");
}

// The bytes repeat every 251 positions, a prime, so the period does not line up with buffers sized
// in powers of two. If a block of 4,096 bytes were lost, the bytes after it would be off by 80
// (4,096 modulo 251) and the comparison would fail. The pattern also contains zero bytes, which a
// body handled as a C string would not survive.
std::string pattern(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class FrontEnd : public testing::Test {
protected:
    // Starts a listener on a free port whose application records every request.
    void start(bool checkHost) {
        for (int attempt = 0; attempt < 20 && !listener; ++attempt) {
            port = ztl::client::freePort();
            try {
                listener = std::make_unique<ztl::Listener>(
                    [this](const Request& request) { return record(request); },
                    [this](const Request& request, const ztl::ErrorKind& kind) {
                        return recordRefusal(request, kind);
                    },
                    checkHost, "127.0.0.1", port);
            } catch (const std::runtime_error&) {
                // Taken meanwhile by someone else: try another one.
            }
        }
        ASSERT_TRUE(listener);
        ASSERT_EQ(listener->port(), port);
    }

    // Stores the request before answering, so a request whose answer throws is counted too. The
    // answer function is copied under the lock but runs outside it: a slow one holds up no other
    // connection, and one that throws leaves the mutex free.
    Response record(const Request& request) {
        std::function<Response(const Request&)> answering;
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(request);
            answering = answer;
        }
        return answering(request);
    }

    // The application's refusal, standing in for its envelope: the code, and the path and
    // language it was asked for.
    Response recordRefusal(const Request& request, const ztl::ErrorKind& kind) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            refusals.push_back(request);
        }
        return Response(kind.status, "application/json; charset=utf-8",
                        std::string(R"({"error":{"code":")") + kind.code + R"(","message":")" +
                            request.path + " " + request.acceptLanguage + "\"}}");
    }

    // Returns a copy, so a test can walk through it while connection threads go on appending.
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    std::vector<Request> refused() {
        std::lock_guard<std::mutex> lock(mutex);
        return refusals;
    }

    // Holds for requests recorded from now on; one already being answered keeps the function it
    // copied.
    void setAnswer(std::function<Response(const Request&)> function) {
        std::lock_guard<std::mutex> lock(mutex);
        answer = std::move(function);
    }

    Reply ask(const std::string& request) { return ztl::client::ask(port, request); }

    std::uint16_t port = 0;
    std::unique_ptr<ztl::Listener> listener;

private:
    std::mutex mutex;
    std::vector<Request> seen;      // guarded by mutex
    std::vector<Request> refusals;  // guarded by mutex
    std::function<Response(const Request&)> answer = [](const Request&) {
        return Response(200, "text/plain", "ok");
    };  // guarded by mutex
};

TEST_F(FrontEnd, HostMustNameThisMachineWhenChecked) {
    start(true);
    const std::string p = std::to_string(port);
    const struct {
        std::string hostLine;  // the whole header line, or nothing
        bool accepted;
    } cases[] = {
        {"Host: localhost:" + p + "\r\n", true},
        {"Host: 127.0.0.1:" + p + "\r\n", true},
        {"Host: localhost\r\n", true},
        {"Host: 127.0.0.1\r\n", true},
        {"host: localhost:" + p + "\r\n", true},
        {"Host: LOCALHOST:" + p + "\r\n", false},
        {"Host: localhost:" + std::to_string(port + 1) + "\r\n", false},
        {"Host: [::1]:" + p + "\r\n", false},
        {"Host: 127.0.0.2:" + p + "\r\n", false},
        {"Host: evil.example\r\n", false},
        {"Host: localhost.evil.example\r\n", false},
        {"", false},
    };
    std::size_t expectedCalls = 0;
    for (const auto& c : cases) {
        for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
            for (const std::string path : {"/api/v1/menu", "/menu"}) {
                const Reply reply = ask("GET " + path + " " + version + "\r\n" + c.hostLine +
                                        "Accept-Language: de\r\n\r\n");
                if (c.accepted) {
                    ++expectedCalls;
                    EXPECT_EQ(reply.status, 200) << c.hostLine << version;
                } else if (path == "/menu") {
                    expectRefusal(reply, 403, "Invalid Host header");
                } else {
                    expectEnvelope(reply, 403, "invalid_host", path, "de");
                }
                EXPECT_EQ(requests().size(), expectedCalls) << c.hostLine << version;
            }
        }
    }
}

TEST_F(FrontEnd, AnyHostPassesWhenNotChecked) {
    start(false);
    for (const std::string hostLine : {"Host: evil.example\r\n", ""}) {
        // HTTP/1.0 keeps the request without a Host header well formed, so only the switched-off
        // check is tested.
        EXPECT_EQ(ask("GET / HTTP/1.0\r\n" + hostLine + "\r\n").status, 200) << hostLine;
    }
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(FrontEnd, PathAndKnownQueryParametersComeRaw) {
    start(false);
    using Query = std::map<std::string, std::string>;
    const struct {
        std::string target;
        std::string path;
        Query query;
    } cases[] = {
        {"/p?page=2&x=1&page_size=", "/p", {{"page", "2"}, {"page_size", ""}}},
        {"/?a=1", "/", {}},
        {"/a%20b?sort=n%61me&lang&from=1=2",
         "/a%20b",
         {{"sort", "n%61me"}, {"lang", ""}, {"from", "1=2"}}},
        {"/p%3Fq?page=%zz", "/p%3Fq", {{"page", "%zz"}}},
        {"/x#fragment?page=1", "/x", {}},
        {"/r?id_account=3&status=open&to=9&id_currency=1&account_type=savings&page_size=10"
         "&sort=-date&page=2&lang=de_DE&from=1&other=x&PAGE=3&pag=4&id_category=2"
         "&amount_from=1.5&amount_to=-2&q=Caf%C3%A9+%25&Q=x&query=y",
         "/r",
         {{"id_category", "2"},
          {"amount_from", "1.5"},
          {"amount_to", "-2"},
          {"q", "Caf%C3%A9+%25"},
          {"id_account", "3"},
          {"status", "open"},
          {"to", "9"},
          {"id_currency", "1"},
          {"account_type", "savings"},
          {"page_size", "10"},
          {"sort", "-date"},
          {"page", "2"},
          {"lang", "de_DE"},
          {"from", "1"}}},
        {"/plain", "/plain", {}},
        {"/trailing?", "/trailing", {}},
        {"/amp?&&page=1&", "/amp", {{"page", "1"}}},
    };
    for (const auto& c : cases) {
        const Reply reply = ask("GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_EQ(reply.status, 200) << c.target;
        const Request request = requests().back();
        EXPECT_EQ(request.path, c.path) << c.target;
        EXPECT_EQ(request.query, c.query) << c.target;
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.precheck);
    }
}

// Every route whose handler reads query parameters, with the ones it reads: each arrives with
// its raw value, alone and beside every other. One the front end dropped would leave a
// listing's, a history's or a report's filter silently unapplied. A parameter no handler
// reads is dropped, on every route.
TEST_F(FrontEnd, EveryParameterAHandlerReadsReachesIt) {
    start(false);
    const struct {
        std::string path;
        std::vector<std::string> parameters;
    } routes[] = {
        {"/api/v1/expenses",
         {"page", "page_size", "sort", "q", "from", "to", "id_account", "id_category",
          "id_currency", "amount_from", "amount_to"}},
        {"/api/v1/planned-expenses", {"status"}},
        {"/api/v1/accounts/current/1/history", {"from", "to", "page"}},
        {"/api/v1/accounts/current/1/register", {"page"}},
        {"/api/v1/lookups/currencies", {"page"}},
        {"/api/v1/reports/balances", {"account_type", "from", "to", "id_account", "id_currency"}},
        {"/api/v1/reports/budget", {"month", "id_currency"}},
        {"/setup", {"lang"}},
    };
    for (const auto& route : routes) {
        std::string all;
        std::map<std::string, std::string> expected;
        for (const std::string& name : route.parameters) {
            SCOPED_TRACE(route.path + " " + name);
            const std::string value = "-1%2C" + name;
            ASSERT_EQ(ask("GET " + route.path + "?unread=1&" + name + "=" + value + "&" + name +
                          "s=2 HTTP/1.1\r\nHost: x\r\n\r\n")
                          .status,
                      200);
            EXPECT_EQ(requests().back().query, (std::map<std::string, std::string>{{name, value}}));
            all += "&" + name + "=" + value;
            expected[name] = value;
        }
        ASSERT_EQ(
            ask("GET " + route.path + "?" + all.substr(1) + "&Page=3&x HTTP/1.1\r\nHost: x\r\n\r\n")
                .status,
            200);
        EXPECT_EQ(requests().back().query, expected) << route.path;
    }
}

TEST_F(FrontEnd, HeadersReachTheApplicationByAnyCase) {
    start(false);
    ask("POST /api/v1/login HTTP/1.1\r\nHost: x\r\ncookie: ztl_session=abc; other=1\r\n"
        "X-CSRF-TOKEN: t0k3n\r\ncontent-TYPE: application/json; charset=utf-8\r\n"
        "Content-Length: 2\r\n\r\n{}");
    ASSERT_EQ(requests().size(), 1u);
    const Request request = requests().front();
    EXPECT_EQ(request.cookie, "ztl_session=abc; other=1");
    EXPECT_EQ(request.csrf, "t0k3n");
    EXPECT_EQ(request.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(request.body, "{}");

    // Headers that were not sent arrive as empty strings, with nothing left over from the request
    // before.
    ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const Request bare = requests().back();
    EXPECT_EQ(bare.cookie, "");
    EXPECT_EQ(bare.csrf, "");
    EXPECT_EQ(bare.contentType, "");
}

TEST_F(FrontEnd, OnlyTheSevenMethodsReachTheApplication) {
    start(false);
    for (const std::string method : {"GET", "POST", "PATCH", "DELETE", "PUT", "OPTIONS", "HEAD"}) {
        const Reply reply = ask(method + " /x HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(reply.status, 200) << method;
        EXPECT_EQ(reply.body, method == "HEAD" ? "" : "ok") << method;
        expectFixedHeaders(reply, "text/plain");
        EXPECT_EQ(requests().back().method, method);
    }
    const std::size_t accepted = requests().size();
    for (const std::string method : {"BREW", "get", "TRACE", "PROPFIND"}) {
        expectRefusal(ask(method + " /x HTTP/1.1\r\nHost: x\r\n\r\n"), 405, "Method Not Allowed");
        expectEnvelope(ask(method + " /api/v1/x?page=1 HTTP/1.1\r\nHost: x\r\n\r\n"), 405, "method",
                       "/api/v1/x");
    }
    EXPECT_EQ(requests().size(), accepted);
}

TEST_F(FrontEnd, TransferEncodingIsRefused) {
    start(false);
    const std::string cases[] = {
        "GET /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        "POST /api/v1/x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        "2\r\n{}\r\n0\r\n\r\n",
        "POST /api/v1/x HTTP/1.1\r\nHost: x\r\ntransfer-encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
    };
    expectRefusal(ask(cases[0]), 400, "A fixed Content-Length is required");
    for (const std::string& request : {cases[1], cases[2]})
        expectEnvelope(ask(request), 400, "fixed_length", "/api/v1/x");
    EXPECT_TRUE(requests().empty());
}

TEST_F(FrontEnd, BodyLimitsHoldAtTheLimitAndRefuseOneAbove) {
    start(false);
    setAnswer([](const Request& request) {
        return request.precheck ? Response(204, "text/plain", "")
                                : Response(200, "text/plain", "ok");
    });
    const struct {
        std::string method;
        std::string path;
        std::size_t length;
        bool accepted;
    } cases[] = {
        {"POST", "/api/v1/records/expenses", 65536, true},
        {"POST", "/api/v1/records/expenses", 65537, false},
        {"PUT", "/api/v1/records/expenses/1", 65537, false},
        {"POST", "/api/v1/import/preview", 1048576, true},
        {"POST", "/api/v1/import/preview", 1048577, false},
        {"PATCH", "/api/v1/import/preview", 1048576, true},
        {"POST", "/api/v1/settings/restore", 67108864, true},
        {"POST", "/api/v1/settings/restore", 67108865, false},
        {"POST", "/api/v1/setup/restore", 67108865, false},
        {"PUT", "/api/v1/settings/restore", 65537, false},
        {"POST", "/api/v1/settings/restore/", 65537, false},
        {"POST", "/api/v1/import/preview?x=1", 65537, true},
    };
    for (const auto& c : cases) {
        const std::size_t before = requests().size();
        ztl::client::Connection connection("127.0.0.1", port);
        ASSERT_TRUE(connection.connected());
        connection.send(c.method + " " + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                        std::to_string(c.length) + "\r\n\r\n");
        if (!c.accepted) {
            // The answer arrives although not a byte of the body has been sent.
            expectEnvelope(connection.reply(), 413, "body_limit",
                           c.path.substr(0, c.path.find('?')));
            EXPECT_EQ(requests().size(), before) << c.path << " " << c.length;
            continue;
        }
        const std::string body = pattern(c.length);
        ASSERT_TRUE(connection.send(body));
        const Reply reply = connection.reply();
        EXPECT_EQ(reply.status, 200) << c.path << " " << c.length;
        const std::vector<Request> seen = requests();
        ASSERT_FALSE(seen.empty());
        EXPECT_FALSE(seen.back().precheck);
        EXPECT_TRUE(seen.back().body == body) << c.path << " " << c.length;
    }
}

TEST_F(FrontEnd, RestoreUploadIsPrecheckedBeforeItsBodyIsRead) {
    start(false);
    const std::string head =
        "POST /api/v1/setup/restore HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n";

    // Refused: the application's answer arrives without the body having been sent.
    setAnswer([](const Request&) {
        Response refusal(403, "application/json", R"({"error":{"code":"forbidden"}})");
        refusal.cookie = "a=b";
        return refusal;
    });
    {
        ztl::client::Connection connection("127.0.0.1", port);
        connection.send(head);
        const Reply reply = connection.reply();
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.body, R"({"error":{"code":"forbidden"}})");
        EXPECT_EQ(reply.header("Set-Cookie"), "a=b");
        expectFixedHeaders(reply, "application/json");
    }
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_TRUE(requests()[0].precheck);
    EXPECT_EQ(requests()[0].body, "");
    EXPECT_EQ(requests()[0].path, "/api/v1/setup/restore");

    // Accepted: asked twice, the second time with the body.
    setAnswer([](const Request& request) {
        return request.precheck ? Response(204, "text/plain", "ignored")
                                : Response(200, "application/json", "{}");
    });
    const std::string body = pattern(1000);
    EXPECT_EQ(ask(head + body).status, 200);
    ASSERT_EQ(requests().size(), 3u);
    EXPECT_TRUE(requests()[1].precheck);
    EXPECT_EQ(requests()[1].body, "");
    EXPECT_FALSE(requests()[2].precheck);
    EXPECT_TRUE(requests()[2].body == body);

    // A failing pre-check is a bad request, never a crash.
    setAnswer([](const Request& request) -> Response {
        if (request.precheck) throw std::runtime_error("database gone");
        return Response(200, "text/plain", "ok");
    });
    expectEnvelope(ask(head), 400, "invalid_input", "/api/v1/setup/restore");
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(FrontEnd, GetBodyIsNeverRead) {
    start(false);
    // All ten announced bytes are sent, yet the application gets an empty body, because start()
    // dispatches a GET without asking for them.
    const Reply reply = ask("GET /x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789");
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].body, "");
    // Nor is an announced one that never comes.
    ztl::client::Connection connection("127.0.0.1", port);
    connection.send("GET /y HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n");
    EXPECT_EQ(connection.reply().status, 200);
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(FrontEnd, ContentLengthValues) {
    start(false);
    // Zero, empty and absent lengths are dispatched at once with an empty body; a length
    // repeated with the same value counts once.
    const struct {
        std::string lengthLines;
        std::string body;
    } taken[] = {
        {"Content-Length: 0\r\n", ""},
        {"Content-Length: \r\n", ""},
        {"", ""},
        {"Content-Length: 3\r\ncontent-length: 3\r\n", "abc"},
    };
    for (const auto& c : taken) {
        EXPECT_EQ(
            ask("POST /api/v1/logout HTTP/1.1\r\nHost: x\r\n" + c.lengthLines + "\r\n" + c.body)
                .status,
            200)
            << c.lengthLines;
        EXPECT_EQ(requests().back().body, c.body) << c.lengthLines;
    }
    const std::size_t dispatched = requests().size();
    // Every other length is refused by the front end before a byte of the body is read, in
    // one answer: plain text on a page, the envelope under /api/.
    const struct {
        std::string lengthLines;
        int status;
        std::string text;
        std::string code;
    } refused[] = {
        {"Content-Length: -1\r\n", 400, "Invalid Content-Length", "invalid_length"},
        {"Content-Length: 12abc\r\n", 400, "Invalid request body", "invalid_length"},
        {"Content-Length: +5\r\n", 400, "Invalid request body", "invalid_length"},
        {"Content-Length: 1 2\r\n", 400, "Invalid request body", "invalid_length"},
        {"Content-Length: 0x10\r\n", 400, "Invalid request body", "invalid_length"},
        {"Content-Length: 5, 5\r\n", 400, "Invalid request body", "invalid_length"},
        {"Content-Length: 3\r\nContent-Length: 5\r\n", 400, "Invalid Content-Length",
         "invalid_length"},
        {"Content-Length: 5\r\nContent-Length: \r\n", 400, "Invalid Content-Length",
         "invalid_length"},
        {"Content-Length: 18446744073709551615\r\n", 413, "Request body exceeds the limit",
         "body_limit"},
        {"Content-Length: 99999999999999999999999\r\n", 413, "Request body exceeds the limit",
         "body_limit"},
    };
    for (const auto& c : refused) {
        for (const std::string path : {"/x", "/api/v1/x"}) {
            SCOPED_TRACE(c.lengthLines + path);
            const std::string raw = ztl::client::exchange(
                port, "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + c.lengthLines + "\r\n12345");
            EXPECT_EQ(ztl::client::statusLines(raw), 1u) << raw;
            const Reply reply = ztl::client::parseReply(raw);
            if (path == "/x")
                expectRefusal(reply, c.status, c.text);
            else
                expectEnvelope(reply, c.status, c.code, path);
        }
    }
    EXPECT_EQ(requests().size(), dispatched);
}

TEST_F(FrontEnd, HalfSentBodyNeverReachesTheApplication) {
    start(false);
    ztl::client::Connection connection("127.0.0.1", port);
    connection.send("POST /api/v1/x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12345");
    // Ends the sending side after 5 of 10 announced bytes; the connection can still receive an
    // answer.
    connection.closeSending();
    const Reply reply = connection.reply();
    // Two outcomes are allowed, a 400 or a connection closed without an answer. What must hold in
    // both is the last check, that the application was not called.
    if (reply.answered) {
        EXPECT_EQ(reply.status, 400);
    }
    EXPECT_TRUE(requests().empty());
}

// Every status the program answers with: each kind of failure in the error registry, and
// the numbers of its sources' Response(status, ...), data(value, status) and choices of two
// statuses. A status added anywhere shows up here.
std::set<int> statusesTheProgramSends() {
    const std::regex sent(R"((?:Response\(|data\([^;]*?,\s*)([1-5]\d\d)\))");
    const std::regex answered(R"((?:[Rr]esponse|plain)\(([1-5]\d\d),)");
    const std::regex chosen(R"(\?\s*([1-5]\d\d)\s*:\s*[1-5]\d\d\))");  // post ? 201 : 200)
    std::set<int> statuses;
    for (const ztl::ErrorKind& kind : ztl::errors::all) statuses.insert(kind.status);
    const std::filesystem::path source(ZENTALLY_SOURCE);
    for (const char* layer : {"server", "core", "platform", "storage", "records", "reports",
                              "exchange", "app", "tray"}) {
        if (!std::filesystem::is_directory(source / layer)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / layer)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".cpp") || name.ends_with("_test.cpp")) continue;
            const std::string text = ztl::readFile(entry.path());
            for (const std::regex* pattern : {&sent, &answered, &chosen})
                for (std::sregex_iterator match(text.begin(), text.end(), *pattern), end;
                     match != end; ++match)
                    statuses.insert(std::stoi((*match)[1]));
        }
    }
    return statuses;
}

// The phrase a client expects: the HTTP library's own table, which this program's table
// replaces, or for 413 the name it had before RFC 9110 renamed it.
std::string expectedPhrase(int status) {
    using Phrase = const char* (*)(unsigned int);
    // RTLD_NEXT searches the libraries loaded after the program itself. That skips the program's
    // replacement of this function and finds the library's own, which a direct call could not
    // reach. The static keeps the result, so the lookup runs once.
    static const auto library =
        reinterpret_cast<Phrase>(dlsym(RTLD_NEXT, "MHD_get_reason_phrase_for"));
    if (status == 413) return "Payload Too Large";
    // If the lookup found nothing, the expected phrase is empty and the comparison fails instead
    // of calling a null pointer.
    return library ? library(static_cast<unsigned int>(status)) : "";
}

TEST_F(FrontEnd, EveryStatusTheProgramSendsCarriesThePhraseAClientExpects) {
    start(false);
    // Read from the sources at run time, so a new status is tested without a change here. If its
    // phrase is missing from the server's table, the reply says "Internal Server Error" and the
    // comparison fails.
    const std::set<int> sent = statusesTheProgramSends();
    // The scan itself must find what the program plainly sends.
    for (int status : {200, 201, 204, 303, 400, 401, 403, 404, 405, 409, 413, 415, 422, 429, 503})
        EXPECT_TRUE(sent.count(status)) << status << " not found in the sources";
    struct Case {
        int status;
        std::string reason;
    };
    std::vector<Case> statuses;
    for (int status : sent) statuses.push_back({status, expectedPhrase(status)});
    // A status outside the table keeps its number and says "Internal Server Error".
    statuses.push_back({500, "Internal Server Error"});
    statuses.push_back({302, "Internal Server Error"});
    statuses.push_back({418, "Internal Server Error"});
    for (const auto& s : statuses) {
        // Capturing `s` by reference holds because ask() waits for the reply within the same
        // round, and the function is replaced before another request is made.
        setAnswer([&s](const Request&) {
            // HTTP allows no content with a 204, so its body stays empty.
            return Response(s.status, "application/json", s.status == 204 ? "" : "{}");
        });
        const Reply reply = ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(reply.status, s.status);
        EXPECT_EQ(reply.reason, s.reason) << s.status;
        expectFixedHeaders(reply, "application/json");
        // The application left these three fields empty, and send() adds such a header only for a
        // field that is filled.
        EXPECT_FALSE(reply.has("Content-Disposition"));
        EXPECT_FALSE(reply.has("Set-Cookie"));
        EXPECT_FALSE(reply.has("Location"));
    }

    // Fills all three optional fields at once, a combination that shows they do not depend on one
    // another.
    setAnswer([](const Request&) {
        Response download(200, "text/csv; charset=utf-8", "a,b\r\n1,2\r\n");
        download.filename = "export.csv";
        download.cookie = "ztl_session=abc; Path=/; HttpOnly; SameSite=Strict";
        download.location = "/elsewhere";
        return download;
    });
    const Reply download = ask("GET /export HTTP/1.1\r\nHost: x\r\n\r\n");
    expectFixedHeaders(download, "text/csv; charset=utf-8");
    EXPECT_EQ(download.header("Content-Disposition"), "attachment; filename=\"export.csv\"");
    EXPECT_EQ(download.header("Set-Cookie"), "ztl_session=abc; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(download.header("Location"), "/elsewhere");
    // Two lines of five bytes each, with CR and LF counted.
    EXPECT_EQ(download.header("Content-Length"), "10");
    EXPECT_EQ(download.body, "a,b\r\n1,2\r\n");
}

// Requests the HTTP library refuses on its own, before the Controller sees them. Each is
// answered once, with the phrase of its status and the fixed headers; under /api/ as the
// application's envelope when the library has read the request line, else as the
// library's own page.
TEST_F(FrontEnd, TheLibrarysOwnRefusalsAreAnsweredOnceWithTheFixedHeaders) {
    start(false);
    struct Case {
        std::string name;
        std::string requestLine;  // with "{path}" for the path
        std::string headers;
        int status;
        std::string reason;
        std::string code;  // the envelope's under /api/; empty: the library's page there too
    };
    const std::string pastMemory(ztl::Listener::connectionMemory + 1000, 'b');
    const std::vector<Case> cases = {
        {"a request line beyond the library's memory",
         "GET {path}/" + std::string(ztl::Listener::connectionMemory, 'a') + " HTTP/1.1", "", 414,
         "URI Too Long", ""},
        {"headers beyond the library's memory", "GET {path} HTTP/1.1",
         "X-Filler: " + pastMemory + "\r\n", 431, "Request Header Fields Too Large",
         "header_limit"},
        {"a header line without a colon", "GET {path} HTTP/1.1", "NoColonHere\r\n", 400,
         "Bad Request", "invalid_request"},
        {"an HTTP version the library does not speak", "GET {path} HTTP/2.0", "", 505,
         "HTTP Version Not Supported", ""},
    };
    for (const Case& c : cases) {
        for (const std::string path : {"/x", "/api/v1/x"}) {
            SCOPED_TRACE(c.name + " " + path);
            std::string line = c.requestLine;
            line.replace(line.find("{path}"), 6, path);
            const std::string raw = ztl::client::exchange(
                port, line + "\r\nAccept-Language: es\r\nHost: x\r\n" + c.headers + "\r\n");
            EXPECT_EQ(ztl::client::statusLines(raw), 1u) << raw.substr(0, 2000);
            const Reply reply = ztl::client::parseReply(raw);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.reason, c.reason);
            if (path == "/api/v1/x" && !c.code.empty()) {
                expectEnvelope(reply, c.status, c.code, path, "es");
            } else {
                expectFixedHeaders(reply, "text/html; charset=utf-8");
                EXPECT_NE(reply.body.find("<html>"), std::string::npos) << reply.body;
            }
        }
    }
    EXPECT_TRUE(requests().empty());
}

// Heads beyond the front end's limit that the library still holds are refused by the
// Controller: the request line alone beyond it with 414, the whole head with 431. Below
// the limit they are served, up to the sizes that the library once took whole and then
// had no room left to answer in.
TEST_F(FrontEnd, HeadsBeyondTheLimitAreRefusedByTheFrontEnd) {
    start(false);
    const std::size_t limit = ztl::Controller::headLimit;
    struct Case {
        std::string name;
        std::size_t target;  // extra bytes of the request-target
        std::string field;   // the name of one header
        std::size_t header;  // bytes of its value
        int status;
        std::string text;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"a head just below the limit", 0, "X-Filler", limit - 450, 200, "ok", ""},
        {"a 32 KB header line", 0, "X-Filler", 32 * 1024, 431, "Request Header Fields Too Large",
         "header_limit"},
        {"a header line past the limit", 0, "X-Filler", limit + 8000, 431,
         "Request Header Fields Too Large", "header_limit"},
        // The library once copied the cookies for itself, and failed at that copy.
        {"a cookie past the limit", 0, "Cookie", limit + 8000, 431,
         "Request Header Fields Too Large", "header_limit"},
        {"a request-target past the limit", limit + 10, "X-Filler", 0, 414, "URI Too Long",
         "target_limit"},
    };
    for (const Case& c : cases) {
        for (const std::string path : {"/x", "/api/v1/x"}) {
            SCOPED_TRACE(c.name + " " + path);
            const std::string target = path + "?sort=" + std::string(c.target, 's');
            const std::string raw =
                ztl::client::exchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + c.field +
                                                ": " + std::string(c.header, 'h') + "\r\n\r\n");
            EXPECT_EQ(ztl::client::statusLines(raw), 1u) << raw.substr(0, 2000);
            const Reply reply = ztl::client::parseReply(raw);
            if (c.status == 200) {
                EXPECT_EQ(reply.status, 200);
                ASSERT_FALSE(requests().empty());
                EXPECT_EQ(requests().back().path, path);
            } else if (path == "/x") {
                expectRefusal(reply, c.status, c.text);
            } else {
                expectEnvelope(reply, c.status, c.code, path);
            }
        }
    }
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(FrontEnd, LargeAnswersArriveWhole) {
    start(false);
    // 5,242,887 bytes: the 7 odd bytes make the last piece a short one, so an answer sent only in
    // full blocks would come up short.
    const std::string body = pattern(5 * 1024 * 1024 + 7);
    setAnswer([&body](const Request&) { return Response(200, "application/octet-stream", body); });
    const Reply reply = ask("GET /backup HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body == body);
}

// The body a reply stands for: decompressed when it says it is gzip. Anything but gzip or
// nothing as Content-Encoding fails the test.
std::string decoded(const Reply& reply) {
    if (!reply.has("Content-Encoding")) return reply.body;
    EXPECT_EQ(reply.header("Content-Encoding"), "gzip");
    return ztl::gunzip(reply.body);
}

TEST_F(FrontEnd, TextAnswersGoOutCompressedToClientsThatTakeGzip) {
    start(false);
    const std::string json = "{\"items\":[" + std::string(3000, '1') + "],\"text\":\"Grüße\"}";
    setAnswer([&json](const Request&) { return Response(200, "application/json", json); });
    const struct {
        const char* acceptLine;  // the whole header line, or nothing
        bool gzip;
    } cases[] = {
        {"", false},
        {"Accept-Encoding: gzip\r\n", true},
        {"Accept-Encoding: gzip, deflate, br, zstd\r\n", true},
        {"accept-encoding: GZip\r\n", true},
        {"Accept-Encoding: x-gzip\r\n", true},
        {"Accept-Encoding: br;q=1.0, gzip;q=0.5\r\n", true},
        {"Accept-Encoding: *\r\n", true},
        {"Accept-Encoding: \r\n", false},
        {"Accept-Encoding: identity\r\n", false},
        {"Accept-Encoding: deflate, br\r\n", false},
        {"Accept-Encoding: gzip;q=0\r\n", false},
        {"Accept-Encoding: gzip ; Q=0.000\r\n", false},
        {"Accept-Encoding: *;q=0\r\n", false},
        {"Accept-Encoding: gzip;q=0, *\r\n", false},
        {"Accept-Encoding: gzip;q=2\r\n", false},
        {"Accept-Encoding: gzip;q=abc\r\n", false},
        {"Accept-Encoding: gzipped\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acceptLine);
        const Reply reply =
            ask(std::string("GET /api/v1/x HTTP/1.1\r\nHost: x\r\n") + c.acceptLine + "\r\n");
        expectFixedHeaders(reply, "application/json");
        EXPECT_EQ(reply.has("Content-Encoding"), c.gzip);
        if (c.gzip) {
            EXPECT_LT(reply.body.size(), json.size() / 4);
        }
        EXPECT_EQ(decoded(reply), json);
    }
}

TEST_F(FrontEnd, OnlyTextAnswersOfSomeSizeAreCompressed) {
    start(false);
    const std::string text(2000, 'x');
    const struct {
        Response answer;
        bool gzip;
    } cases[] = {
        {Response(200, "text/html; charset=utf-8", text), true},
        {Response(200, "text/css; charset=utf-8", text), true},
        {Response(200, "text/javascript; charset=utf-8", text), true},
        {Response(422, "application/json; charset=utf-8", text), true},
        {Response(200, "text/html", std::string(255, 'x')), false},
        {Response(204, "application/json", ""), false},
        {Response(200, "text/plain", text), false},
        {Response(200, "application/octet-stream", text), false},
        {Response(200, "application/zip", text), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.contentType + " " + std::to_string(c.answer.body.size()));
        setAnswer([&c](const Request&) { return c.answer; });
        const Reply reply = ask("GET / HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n");
        expectFixedHeaders(reply, c.answer.contentType);
        EXPECT_EQ(reply.status, c.answer.status);
        EXPECT_EQ(reply.has("Content-Encoding"), c.gzip);
        EXPECT_EQ(decoded(reply), c.answer.body);
    }
    // A download stays as it is, whatever its type: the browser saves what it receives.
    setAnswer([&text](const Request&) {
        Response answer(200, "application/json", text);
        answer.filename = "ledger.json";
        return answer;
    });
    const Reply download = ask("GET / HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_FALSE(download.has("Content-Encoding"));
    EXPECT_EQ(download.body, text);
}

TEST_F(FrontEnd, PreparedGzipBodyIsSentAsItIs) {
    start(false);
    const std::string script = "console.log('ready');\n";
    // Compressed at another level than the front end's own, so that its own would differ.
    auto prepared = std::make_shared<const std::string>(ztl::gzip(script, 1));
    setAnswer([&](const Request&) {
        Response answer(200, "text/javascript; charset=utf-8", script);
        answer.gzipBody = prepared;
        return answer;
    });
    const Reply compressed = ask("GET /a.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_EQ(compressed.header("Content-Encoding"), "gzip");
    EXPECT_TRUE(compressed.body == *prepared);
    const Reply plain = ask("GET /a.js HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(plain.has("Content-Encoding"));
    EXPECT_EQ(plain.body, script);
}

TEST_F(FrontEnd, FaultsOfTheApplicationBecomeInternalErrors) {
    start(false);
    setAnswer([](const Request&) -> Response { throw std::runtime_error("escaped"); });
    expectRefusal(ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), 500, "Internal Server Error");
    expectEnvelope(ask("GET /api/v1/x HTTP/1.1\r\nHost: x\r\n\r\n"), 500, "internal", "/api/v1/x");

    // A header value the library refuses is never sent half-formed.
    setAnswer([](const Request&) {
        Response answer(200, "text/plain", "x");
        answer.filename = "a.csv\"\r\nX-Injected: 1";
        return answer;
    });
    const Reply reply = ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    expectRefusal(reply, 500, "Internal Server Error");
    EXPECT_FALSE(reply.has("X-Injected"));
}

TEST_F(FrontEnd, ManyClientsAtOnce) {
    start(false);
    std::vector<std::thread> clients;
    // Guards `answered` alone; the fixture's mutex is private and protects its own fields.
    std::mutex mutex;
    int answered = 0;
    for (int client = 0; client < 8; ++client) {
        clients.emplace_back([&, client] {
            for (int round = 0; round < 5; ++round) {
                // Lengths run from 0 (client 0, round 0) to 7,004 (client 7, round 4), and no two
                // are equal. A body mixed up between connections would miss its announced length,
                // and finish() would answer 400.
                const std::string body = pattern(static_cast<std::size_t>(1000 * client + round));
                const Reply reply = ztl::client::ask(
                    port, "POST /api/v1/x HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
                std::lock_guard<std::mutex> lock(mutex);
                if (reply.status == 200) ++answered;
            }
        });
    }
    // After the joins no thread touches `answered` any more, so it is read without the lock. The
    // 40 are 8 clients with 5 rounds each.
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(answered, 40);
    EXPECT_EQ(requests().size(), 40u);
}

TEST_F(FrontEnd, StalledClientBlocksNeitherOthersNorTheStop) {
    start(false);
    ztl::client::Connection stalled("127.0.0.1", port);
    ASSERT_TRUE(stalled.connected());
    // Sends 4 of 100 announced bytes, so this request stays waiting for its body.
    stalled.send("POST /api/v1/x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\npart");
    // Connects and sends nothing, so the server has not even a request line from it.
    ztl::client::Connection silent("127.0.0.1", port);
    ASSERT_TRUE(silent.connected());

    EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
    listener.reset();  // returns although two clients still hold connections
    // The stop closes the half-sent request without an answer.
    EXPECT_FALSE(stalled.reply().answered);
    // Only the GET was recorded; neither stalled client reached the application, not even during
    // the stop.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(FrontEnd, TakenPortFailsWithTheAddressAndTheReason) {
    start(false);
    try {
        ztl::Listener second([](const Request&) { return Response(200, "text/plain", ""); },
                             [](const Request&, const ztl::ErrorKind& kind) {
                                 return Response(kind.status, "text/plain", "");
                             },
                             false, "127.0.0.1", port);
        FAIL() << "bound a taken port";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot listen on 127.0.0.1:" + std::to_string(port) +
                                                 ": Address already in use");
    }
    EXPECT_EQ(ask("GET / HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);  // the first still serves
}

}  // namespace
