// A stand-in launcher for the server test: starts zentally.exe as the tray does, writes the
// server's process id into the file named by its second argument once the server has
// answered, and then waits to be killed. Usage: helper CONFIG PIDFILE
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/launcher.h"
#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    // The build tree above the tests' folder, or the installation the test names.
    const wchar_t* installed = _wgetenv(L"ZENTALLY_PROGRAM_DIR");
    const std::filesystem::path programs =
        installed && *installed ? std::filesystem::path(installed)
                                : ztl::platform::executablePath().parent_path().parent_path();
    auto child = ztl::platform::ServerChild::launch(programs / "zentally.exe", argv[1]);
    for (int i = 0; i < 3000 && !child->readStartupAnswer(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(std::filesystem::path(argv[2])) << child->pid() << "\n";
    Sleep(INFINITE);
    return 0;
}
