// What only the Windows implementation of the platform layer does, run under Wine on the
// build machine; the contract every system keeps is checked in contract_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_testing.h"

namespace {

namespace fs = std::filesystem;

// Wine stands in for Windows on the build machine; where it does not behave as Windows
// does, the check says so and is skipped there.
bool underWine() {
    // GetModuleHandleW finds a module that is already loaded and takes no reference, so there is
    // nothing to free. The export exists in Wine's ntdll and not in that of Windows, so finding
    // its address is enough; it need not be called.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The platform layer takes inherited handles as 64-bit numbers. The step through uintptr_t turns
// the pointer into an integer of its own width before widening.
std::uint64_t valueOf(HANDLE handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

using WindowsPlatformTest = ztl::platform::testing::FolderTest;

TEST_F(WindowsPlatformTest, ShareDirectoryIsTheFolderBesideTheProgramOnly) {
    const struct {
        std::string layout;    // created below root
        std::string expected;  // relative to root, or the fixed fallback
    } cases[] = {
        {"bin/share/zentally", "bin/share/zentally"},
        // The installed Linux layout (bin/ beside share/) is no Windows layout.
        {"share/zentally", "/source"},
        {"", "/source"},
    };
    for (const auto& c : cases) {
        // Starting from an empty root keeps the layout of one case from satisfying the next.
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        if (!c.layout.empty()) write(root / c.layout / "templates/layout.html", "<html>");
        const fs::path expected = c.expected == "/source" ? fs::path("/source") : root / c.expected;
        // zentally.exe is never created, only its folder: the answer has to follow from the path
        // passed in and the folders around it.
        EXPECT_EQ(ztl::platform::shareDirectory(root / "bin/zentally.exe"), expected) << c.layout;
    }
}

TEST_F(WindowsPlatformTest, MoveOntoAReadOnlyFileIsRefusedWithTheSystemsReason) {
    if (underWine()) GTEST_SKIP() << "Wine replaces a read-only file on a replacing move";
    write(root / "new", "new");
    write(root / "old", "old");
    // Windows keeps one read-only attribute instead of separate write bits for owner, group and
    // others, so the three are removed together to set it.
    fs::permissions(root / "old",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::error_code refused = ztl::platform::moveFile(root / "new", root / "old", true);
    EXPECT_EQ(refused, std::errc::permission_denied) << refused.message();
    EXPECT_EQ(read(root / "old"), "old");
    EXPECT_TRUE(fs::exists(root / "new"));
}

TEST_F(WindowsPlatformTest, SystemErrorCarriesTheSystemDescription) {
    // systemError receives only a message, so the code must come from the thread's last error.
    // Another system call between these two lines could overwrite it.
    SetLastError(ERROR_ACCESS_DENIED);
    const std::system_error error = ztl::platform::systemError("Cannot open it");
    EXPECT_EQ(error.code().value(), ERROR_ACCESS_DENIED);
    const std::string text = error.what();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text has this prefix. The wording after it depends on the system's language, hence the
    // mere length check below.
    EXPECT_EQ(text.rfind("Cannot open it: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("Cannot open it: ").size()) << text;
}

TEST_F(WindowsPlatformTest, AboutFacts) {
    const std::string system = ztl::platform::operatingSystem();
    EXPECT_EQ(system.rfind("Windows build ", 0), 0u) << system;
    EXPECT_GT(system.size(), std::string("Windows build ").size());
    EXPECT_EQ(ztl::platform::architecture(), "x86_64");
}

TEST_F(WindowsPlatformTest, InheritedShutdownSignalStopsWhenTheEventIsSet) {
    // The event is manual-reset and starts unset. Once set it stays set, so the wait below returns
    // even if the launcher thread runs first.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    HANDLE launcherCopy = nullptr;
    // The second handle names the same event object. It is needed because the signal takes over
    // and closes the first one, while the launcher must still have a handle to set.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &launcherCopy, 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    {
        ztl::platform::ShutdownSignal signal =
            ztl::platform::ShutdownSignal::inherited(valueOf(event));
        std::thread launcher([&] { EXPECT_TRUE(SetEvent(launcherCopy)); });
        signal.wait();
        // The thread must be joined before the block ends, since destroying a joinable std::thread
        // terminates the program.
        launcher.join();
    }
    // The signal owned its copy and closed it.
    DWORD flags = 0;
    // The query fails because the handle is no longer open. For the same reason the test closes
    // only launcherCopy and not event.
    EXPECT_FALSE(GetHandleInformation(event, &flags));
    CloseHandle(launcherCopy);
}

TEST_F(WindowsPlatformTest, InheritedShutdownSignalRefusesUnusableHandles) {
    // A value far above any handle this process has open.
    for (std::uint64_t handle : {std::uint64_t{0}, std::uint64_t{1} << 40}) {
        try {
            ztl::platform::ShutdownSignal::inherited(handle);
            // FAIL records the failure and returns from the test without throwing, so the handler
            // below does not swallow it.
            FAIL() << handle;
        } catch (const std::system_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Cannot create shutdown event: ", 0), 0u)
                << error.what();
        }
    }
}

TEST_F(WindowsPlatformTest, ConsoleShutdownSignalStopsOnCtrlCAndCtrlBreak) {
    // A test run with its output in a pipe has no console; it gets one of its own (a
    // second call fails harmlessly when it has one already).
    AllocConsole();
    for (DWORD control : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
        // The signal must exist before the control event is raised, because the default console
        // handler would end the process. It is destroyed after each round, so the second round
        // also shows that console() can be used again.
        ztl::platform::ShutdownSignal signal = ztl::platform::ShutdownSignal::console();
        // Group 0 addresses the processes that share this console, this one included. If the event
        // cannot be raised the test leaves here, as the wait would have nothing to end it.
        if (!GenerateConsoleCtrlEvent(control, 0))
            GTEST_SKIP() << "the console refuses control events: " << GetLastError();
        signal.wait();
    }
}

}  // namespace
