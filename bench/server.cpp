/*
 * Runs the server program as a child process and speaks plain HTTP to it over blocking loopback
 * sockets. The pieces are used in order: freePort gives a port, writeConfig puts it into a
 * configuration file, a RunningServer starts on that file and returns from its constructor once
 * the server is ready, and signIn then sends a login through exchange and keeps what later
 * requests need. The child's pid also serves statusKibibytes, which reads memory figures from
 * /proc. Apart from writeConfig, which checks no write, failures surface as std::runtime_error.
 */
#include "bench/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/json.h"

extern char** environ;

namespace ztl::bench {

std::string exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("Cannot create a socket");
    // Closes the socket on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("Cannot connect to the server");
    // A send may take only part of the data: if 1000 of 1500 bytes go out, the next round starts
    // at offset 1000 with 500 left.
    for (std::size_t sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; the default
        // SIGPIPE would end the whole benchmark.
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("Cannot send the request");
        sent += static_cast<std::size_t>(n);
    }
    // Closes only the sending side, so the server sees the end of the request while the answer can
    // still be read.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[65536];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) throw std::runtime_error("Cannot read the answer");
        // The peer's close is the only end of the answer known here, as Content-Length is not
        // looked at. The request must therefore make the server close, which signIn does with its
        // Connection header.
        if (n == 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 from the initialisation, which asks the kernel for an unused one;
    // getsockname then writes the chosen port into the address.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("Cannot find a free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

RunningServer::RunningServer(const std::filesystem::path& program,
                             const std::filesystem::path& config) {
    int pipes[2];
    if (pipe(pipes) != 0) throw std::runtime_error("Cannot create a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, where the loop below looks
    // for the ready line.
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::string programText = program.string();
    std::string configText = config.string();
    char* argv[] = {programText.data(), const_cast<char*>("-c"), configText.data(), nullptr};
    int failed = posix_spawn(&pid_, programText.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end: while it is open, the read below would never report
    // the end of the output if the server died early.
    close(pipes[1]);
    if (failed != 0) {
        close(pipes[0]);
        throw std::runtime_error("Cannot start the server");
    }
    // Wait for the ready line; the read ends when the server ends or prints it.
    std::string output;
    char buffer[256];
    // The whole collected text is searched each time because the phrase may be split between two
    // reads.
    while (output.find("listening on") == std::string::npos) {
        ssize_t n = read(pipes[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipes[0]);
    if (output.find("listening on") == std::string::npos) {
        // A constructor that throws never gets its destructor run, so the child has to be ended
        // and reaped here.
        stop();
        throw std::runtime_error("The server ended before it was ready");
    }
}
RunningServer::~RunningServer() { stop(); }

void RunningServer::stop() {
    // The guard matters beyond repeated calls: kill with pid -1 would signal every process this
    // user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Waiting reaps the child, so no zombie stays and the server has ended by the time the object
    // is gone.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void writeConfig(const std::filesystem::path& config, int port,
                 const std::filesystem::path& database, const std::filesystem::path& share) {
    // Paths are written as JSON strings, which YAML reads as double-quoted scalars, so a space or
    // colon in them does no harm. The unnamed stream closes at the end of the statement, so the
    // data is handed over before a server is started on it.
    std::ofstream(config) << "app:\n  host: 127.0.0.1\n  port: " << port
                          << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: "
                          << json(database.string())
                          << "\npaths:\n  languages: " << json((share / "lang").string())
                          << "\n  plugins: " << json((share / "plugins").string())
                          << "\n  themes: " << json((share / "themes").string()) << "\n";
}

Session signIn(int port, const std::string& username, const std::string& password) {
    Session session;
    // The line end is part of the value, so it can be put straight into a request's headers.
    session.host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    Json::Value credentials(Json::objectValue);
    credentials["username"] = username;
    credentials["password"] = password;
    const std::string body = json(credentials);
    const std::string answer = exchange(
        port, "POST /api/v1/auth/login HTTP/1.1\r\n" + session.host +
                  "Content-Type: application/json\r\nX-CSRF-Token: login\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    const std::size_t cookieAt = answer.find("ztl_session=");
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    if (cookieAt == std::string::npos || bodyAt == std::string::npos)
        throw std::runtime_error("Sign-in failed");
    // Keeps name and value up to the first semicolon, dropping attributes such as a path. Without
    // a semicolon the length is larger than the rest, and substr stops at the end of the answer.
    session.cookie = answer.substr(cookieAt, answer.find(';', cookieAt) - cookieAt);
    const Json::Value signedIn = parseJson(answer.substr(bodyAt + 4));
    // The token is accepted both inside a data object and at the top level of the body.
    session.csrf = signedIn.isMember("data") ? signedIn["data"]["csrf"].asString()
                                             : signedIn["csrf"].asString();
    return session;
}

long statusKibibytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line and with the colon, so a field whose name merely
        // begins the same is passed over. The number after it is read past blanks, and the unit is
        // left unread.
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            long kibibytes = 0;
            value >> kibibytes;
            return kibibytes;
        }
    }
    throw std::runtime_error("No " + field + " for process " + std::to_string(pid));
}

}  // namespace ztl::bench
