#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/application.h"
#include "core/config.h"
#include "core/version.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "server/binding.h"
#include "server/listener.h"
#include "server/server.h"
#include "storage/storage.h"

namespace ztl {
namespace {

constexpr const char* usage =
    "Usage: zentally -c <config.yaml>\n"
    "       zentally --help | --version\n"
    "  -c <file>  Load configuration or start local setup.\n";
constexpr const char* argumentError = "Expected -c <config.yaml>. Use --help for usage.\n";

// A launcher's handle value: unsigned decimal digits and nothing else, and 0 for any other
// text (a sign, a space, a trailing letter, more than 64 bits). The same rule on every
// system: on Windows a wrapped "-1" would name the process itself, a handle that is always
// valid and never signalled.
std::uint64_t handleValue(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return 0;
    return value;
}

// Runs the server from start-up to an orderly stop; every failure leaves as an exception.
void run(const Config& config, const platform::ShutdownSignal& shutdown,
         platform::StartupReport& answer) {
    // A killed backup or restore leaves a copy of a whole ledger behind.
    removeAbandonedBackupDirectories();
    Application application(config);

    const Binding binding = chooseBinding(config, initialized(application.database()),
                                          std::getenv("ZENTALLY_CONTAINER_BIND"));

    // Declared after the application, so it stops before the application is destroyed.
    Listener listener(
        [&application](const Request& request) { return application.handle(request); },
        [&application](const Request& request, const ErrorKind& kind) {
            return application.refuse(request, kind);
        },
        binding.checkHost, binding.host, config.port);
    const std::string address = binding.host + ":" + std::to_string(config.port);
    // Declared after the listener, so it goes first: it never names an address that
    // nobody serves. A tray with the same configuration finds this server by it.
    const std::optional<platform::LiveNote> note = platform::announceServer(config.file, address);
    answer.ready(std::cout, address);
    shutdown.wait();
}

}  // namespace

int entry(const std::vector<std::string>& arguments) {
    const std::size_t count = arguments.size();
    if (count == 2 && arguments[1] == "--help") {
        std::cout << usage << std::flush;
        return 0;
    }
    if (count == 2 && arguments[1] == "--version") {
        std::cout << "Zentally " << programVersion << "\n" << std::flush;
        return 0;
    }
    const bool console = count == 3 && arguments[1] == "-c";
    const bool launcher = count == 6 && arguments[1] == "-c" && arguments[3] == win::helperHandles;
    if (!console && !launcher) {
        std::cerr << argumentError << std::flush;
        return 2;
    }

    // Declared outside the guard so that a failure can still be reported through the
    // pipe; the pipe closes when the function returns.
    platform::StartupPipe startupPipe(launcher ? handleValue(arguments[5]) : 0);
    platform::StartupReport answer(startupPipe);
    try {
        std::optional<platform::ShutdownSignal> shutdown;
        if (console)
            shutdown.emplace(platform::ShutdownSignal::console());
        else
            shutdown.emplace(platform::ShutdownSignal::inherited(handleValue(arguments[4])));
        // The argument is UTF-8 on every system; a path made from a plain string would
        // read it in the Windows code page.
        const std::string& file = arguments[2];
        run(Config::load(std::filesystem::path(std::u8string(file.begin(), file.end())), nullptr),
            *shutdown, answer);
    } catch (const std::exception& error) {
        answer.failed(std::cerr, error.what());
        return 1;
    }
    return 0;
}

}  // namespace ztl
