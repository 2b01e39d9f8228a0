// A launcher for the supervisor's tests on Windows: starts the stand-in server beside it as
// the tray starts zentally.exe, then waits to be killed. Usage: supervising_launcher CONFIG
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "tray/tray.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path folder = ztl::platform::executablePath().parent_path();
    ztl::ServerProcess server(
        folder / "fake_server.exe", [](const std::string&) {}, [](const std::string&) {});
    try {
        server.start(argv[1]);
    } catch (...) {
        return 1;
    }
    // Never outlives a failed test by long.
    Sleep(120000);
    return 0;
}
