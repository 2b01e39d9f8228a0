#include "server/test_support.h"

#include "core/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

extern char** environ;

namespace ztl::program {

std::filesystem::path executable() { return fixtures::buildTree() / "zentally"; }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // The descriptor held so far is closed first; the source is then left at -1, so its destructor
    // closes nothing.
    reset();
    value = std::exchange(other.value, -1);
    return *this;
}

void Descriptor::reset() {
    if (value >= 0) ::close(value);
    value = -1;
}

// Close-on-exec keeps these ends out of started programs. The copies that dup2 makes for a child's
// standard streams do not carry the flag.
Pipe::Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = Descriptor(ends[0]);
    write = Descriptor(ends[1]);
}

// Reads single bytes so that nothing after the line feed is consumed; a later readAll still gets
// it. The two minutes apply to each byte anew.
std::string readLine(int descriptor) {
    std::string line;
    char c;
    pollfd wait{descriptor, POLLIN, 0};
    while (::poll(&wait, 1, 120000) > 0) {
        const ssize_t count = ::read(descriptor, &c, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        line += c;
        if (c == '\n') break;
    }
    return line;
}

std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

Process::Process(const std::vector<std::string>& arguments, const Environment& environment,
                 const std::vector<int>& inherited) {
    // Everything that allocates is prepared before the fork, because a child forked from a program
    // with threads may only make calls that are safe in a signal handler.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        bool replaced = variable.rfind("ZENTALLY_CONTAINER_BIND=", 0) == 0;
        // The "=" makes the whole name match, so that replacing PATH leaves PATH_EXTRA alone.
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        if (value) variables.push_back(name + "=" + *value);
    std::vector<std::string> argumentTexts = {executable().string()};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings, so neither vector of texts may change between here
    // and execve.
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : variables) envp.push_back(text.data());
    envp.push_back(nullptr);

    pid = ::fork();
    if (pid == 0) {
        ::dup2(out.write.get(), 1);
        ::dup2(err.write.get(), 2);
        // Standard input is at its end from the start, so the child cannot wait for the test's
        // terminal.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        // Clears close-on-exec in the child alone; the parent's descriptors keep their flag.
        for (int descriptor : inherited) ::fcntl(descriptor, F_SETFD, 0);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent must give up its write ends, or readAll would wait for a writer that is the test
    // itself.
    out.write.reset();
    err.write.reset();
}

Process::~Process() {
    // Once the child has been reaped its number may belong to another process, so `exited` guards
    // the kill.
    if (pid > 0 && !exited) {
        ::kill(pid, SIGKILL);
        wait();
    }
}

void Process::signal(int number) { ::kill(pid, number); }

// The result is kept, so repeated calls return the same code. A child ended by SIGKILL, signal 9,
// gives 128 + 9 = 137.
int Process::wait() {
    if (exited) return code;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    exited = true;
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code;
}

std::unique_ptr<Process> listen(
    const std::function<std::filesystem::path(std::uint16_t port)>& configure,
    const std::string& bindHost, const Environment& environment, std::uint16_t& port) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        port = client::freePort();
        auto process = std::make_unique<Process>(
            std::vector<std::string>{"-c", configure(port).string()}, environment);
        const std::string ready = process->outputLine();
        // An empty line means that the output ended, or stayed silent too long, before the program
        // was ready.
        if (!ready.empty()) {
            EXPECT_EQ(ready,
                      "Zentally listening on " + bindHost + ":" + std::to_string(port) + "\n");
            return process;
        }
        // Errors are read to their end before waiting, so the child cannot block on a full pipe.
        // Only the message about a used address leads to another attempt.
        const std::string errors = process->errors();
        process->wait();
        if (errors.find("Address already in use") == std::string::npos) {
            ADD_FAILURE() << errors;
            return nullptr;
        }
    }
    ADD_FAILURE() << "no free port";
    return nullptr;
}

Server::Server(const std::filesystem::path& folder, const std::string& bindHost,
               const Environment& environment) {
    const std::filesystem::path share = executable().parent_path() / "share/zentally";
    Environment variables = environment;
    if (bindHost != "127.0.0.1") variables.emplace_back("ZENTALLY_CONTAINER_BIND", bindHost);
    process = listen(
        [&](std::uint16_t chosen) {
            const std::filesystem::path file = folder / "config.yaml";
            std::ofstream(file) << "app:\n  host: 127.0.0.1\n  port: " << chosen
                                << "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: "
                                   "data/zentally.sqlite\npaths:\n  languages: "
                                << (share / "lang").string()
                                << "\n  plugins: " << (share / "plugins").string()
                                << "\n  themes: " << (share / "themes").string() << "\n";
            return file;
        },
        bindHost, variables, port);
    if (!process) port = 0;
}

Server::~Server() { stop(); }

void Server::kill() {
    if (!process) return;
    process->signal(SIGKILL);
    process->wait();
    process.reset();
}

int Server::stop() {
    if (!process) return -1;
    process->signal(SIGTERM);
    const int status = process->wait();
    std::cerr << process->errors();
    process.reset();
    return status;
}

}  // namespace ztl::program
