// The supervisor's state machine over the platform's server child.
#include <stdexcept>
#include <string>
#include <utility>

#include "tray/tray.h"

namespace ztl {
namespace {

// What the user is told of a server that runs for the configuration but was started
// elsewhere: it was opened (`url`), or it runs and the tray can neither start nor stop it.
std::string openedElsewhereText(const std::string& url) {
    return "Zentally was already running for this configuration, started outside the tray: "
           "the running Zentally was opened (" +
           url + ").";
}

std::string runningElsewhereText(const std::string& url) {
    return "Zentally is already running for this configuration (" + url +
           "), started outside the tray. The tray cannot stop it; stop it where it was started.";
}

}  // namespace

ServerProcess::ServerProcess(std::filesystem::path program, OpenBrowser openBrowser, Notify notify,
                             SupervisionLimits limits)
    : program(std::move(program)),
      openBrowser(std::move(openBrowser)),
      notify(std::move(notify)),
      limits(limits) {}

std::optional<std::string> ServerProcess::elsewhere(const std::filesystem::path& configFile) {
    const std::optional<std::string> address = platform::runningServer(configFile);
    if (!address) return std::nullopt;
    return browserUrl(*address);
}

void ServerProcess::start(const std::filesystem::path& configFile) {
    clear();
    process = platform::ServerChild::launch(program, configFile);
    deadline = std::chrono::steady_clock::now() + limits.startup;
}

void ServerProcess::clear() {
    // Destroying the child closes both pipes and kills a server that still runs.
    process.reset();
    openWhenReady = false;
    url.clear();
}

void ServerProcess::stop() {
    if (process) {
        process->requestStop();
        if (!process->waitForEnd(limits.orderly)) {
            process->kill();
            process->waitForEnd(limits.killed);
        }
    }
    clear();
}

bool ServerProcess::running() { return process && !process->ended(); }

void ServerProcess::poll() {
    if (!process) return;
    // Looked at before the pipe: a server that answered and then ended has its answer
    // waiting there, and its text must not be lost to "exited unexpectedly".
    const bool ended = process->ended();
    if (process->startupPipeOpen()) {
        if (std::optional<std::string> data = process->readStartupAnswer()) {
            // The answer is read exactly once, whatever it says.
            process->closeStartupPipe();
            const platform::StartupAnswer answer = platform::parseStartupAnswer(*data);
            if (!answer.ready) {
                clear();
                throw std::runtime_error("Zentally startup failed.\n\n" + answer.text);
            }
            url = browserUrl(answer.text);
            if (openWhenReady) {
                openWhenReady = false;
                openBrowser(url);
            }
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop();
            throw std::runtime_error("Zentally did not start within 20 seconds");
        }
    }
    if (ended) {
        clear();
        throw std::runtime_error("Zentally exited unexpectedly");
    }
}

void ServerProcess::open(const std::filesystem::path& configFile) {
    if (!running()) {
        if (const std::optional<std::string> other = elsewhere(configFile)) {
            openBrowser(*other);
            notify(openedElsewhereText(*other));
            return;
        }
        start(configFile);
    }
    if (url.empty())
        openWhenReady = true;
    else
        openBrowser(url);
}

void ServerProcess::toggle(const std::filesystem::path& configFile) {
    if (running()) {
        stop();
        return;
    }
    if (const std::optional<std::string> other = elsewhere(configFile)) {
        notify(runningElsewhereText(*other));
        return;
    }
    start(configFile);
}

}  // namespace ztl
