#include "server/live_support.h"

#include <signal.h>

#include <json/reader.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "core/json.h"

namespace ztl::live {

namespace fs = std::filesystem;

Server::Server(const fs::path& folder, const std::string& bindHost) {
    const fs::path share = program::executable().parent_path() / "share/zentally";
    process = program::listen(
        [&](std::uint16_t chosen) {
            const fs::path file = folder / "config.yaml";
            std::ofstream(file) << "app:\n  host: 127.0.0.1\n  port: " << chosen
                                << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: "
                                   "data/zentally.sqlite\npaths:\n  languages: "
                                << (share / "lang").string()
                                << "\n  plugins: " << (share / "plugins").string()
                                << "\n  themes: " << (share / "themes").string() << "\n";
            return file;
        },
        bindHost,
        bindHost == "127.0.0.1" ? program::Environment{}
                                : program::Environment{{"ZENTALLY_CONTAINER_BIND", bindHost}},
        port);
    if (!process) port = 0;
}

Server::~Server() {
    if (process) stop();
}

void Server::kill() {
    if (!process) return;
    process->signal(SIGKILL);
    // Waiting makes sure the process is gone before a new Server is started on the same folder.
    process->wait();
    process.reset();
}

int Server::stop() {
    // -1 means nothing was running, for example after kill().
    if (!process) return -1;
    process->signal(SIGTERM);
    const int status = process->wait();
    std::cerr << process->errors();
    process.reset();
    return status;
}

Answer call(std::uint16_t port, const Browser* browser, const std::string& method,
            const std::string& target, const std::string& body, const std::string& contentType) {
    std::string request = method + " " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    if (browser) request += "Cookie: " + browser->cookie + "\r\n";
    // A GET gets no Content-Length, so its `body` must be left empty.
    if (method != "GET") {
        request += "Content-Type: " + contentType +
                   "\r\nX-CSRF-Token: " + (browser ? browser->csrf : std::string("login")) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    const client::Reply reply = client::ask(port, request + "\r\n" + body);
    Answer answer{reply.answered, reply.status, reply.body, Json::Value()};
    // A prefix test, because the header may go on with "; charset=utf-8".
    if (reply.header("content-type").starts_with("application/json")) {
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream stream(reply.body);
        if (!Json::parseFromStream(builder, stream, &answer.json, &errors))
            answer.json = Json::Value();
    }
    return answer;
}

bool setUp(std::uint16_t port, const std::string& password) {
    const Answer page = call(port, nullptr, "GET", "/setup");
    const std::string marker = "name=\"csrf\" value=\"";
    const std::size_t at = page.body.find(marker);
    if (page.status != 200 || at == std::string::npos) return false;
    std::string encoded;
    // Just spaces are encoded, so the password must not contain characters with a meaning in a
    // form, such as `&`, `+`, `%` or `=`.
    for (char c : password) encoded += c == ' ' ? '+' : c;
    // The form's token is the 64 characters that follow the marker in the page.
    const Answer done = call(port, nullptr, "POST", "/setup",
                             "csrf=" + page.body.substr(at + marker.size(), 64) +
                                 "&lang=en_US&theme=default&instance_name=Home&default_currency="
                                 "&username=admin&password=" +
                                 encoded,
                             "application/x-www-form-urlencoded");
    // The server redirects with 303 once it has accepted the form; another status counts as a
    // refusal.
    return done.status == 303;
}

Browser signIn(std::uint16_t port, const std::string& username, const std::string& password) {
    Json::Value input;
    input["username"] = username;
    input["password"] = password;
    // Built by hand instead of through call(), whose Answer does not keep the headers: the session
    // cookie arrives in one.
    std::string request =
        "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nConnection: close\r\nContent-Type: application/json\r\n"
        "X-CSRF-Token: login\r\n";
    const std::string body = json(input);
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const client::Reply reply = client::ask(port, request);
    if (reply.status != 200) return {};
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(reply.body);
    if (!Json::parseFromStream(builder, stream, &answer, &errors)) return {};
    const std::string cookie = reply.header("set-cookie");
    // Keeps the name and value and drops the attributes: "a=b; Path=/" becomes "a=b", ready to be
    // sent back as a Cookie header.
    return Browser{cookie.substr(0, cookie.find(';')), answer["csrf"].asString()};
}

}  // namespace ztl::live
