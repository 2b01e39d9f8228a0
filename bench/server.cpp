#include "bench/server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/json.h"

extern char** environ;

namespace ztl::bench {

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
