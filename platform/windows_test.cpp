// The Windows implementation of the platform layer, run under Wine on the build machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/platform.h"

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

class WindowsPlatformTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number and the process id together keep test runs that overlap out of each
        // other's directory.
        root = fs::temp_directory_path() / ("zentally-platform-" + std::to_string(random()) +
                                            std::to_string(GetCurrentProcessId()));
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // Windows does not delete a file marked read-only, so "old" becomes writable again before
        // the tree is removed. Tests without such a file only produce an error here, which is
        // dropped.
        fs::permissions(root / "old", fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the text is on file and no open handle stands in the way of a following
        // move.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) {
        // A file that cannot be opened reads as an empty string, so a test that expects text fails
        // instead of stopping here.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
};

TEST_F(WindowsPlatformTest, ExecutablePathIsThisProgram) {
    const fs::path executable = ztl::platform::executablePath();
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_EQ(executable.filename(), "platform_test.exe");
    EXPECT_TRUE(fs::is_regular_file(executable));
}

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

TEST_F(WindowsPlatformTest, MoveReplacesOnlyWhenAsked) {
    write(root / "new", "new");
    write(root / "old", "old");
    const std::error_code refused = ztl::platform::moveFile(root / "new", root / "old", false);
    // Comparing with std::errc goes through the category of the code, so a Windows error matches
    // by its meaning and not by its number.
    EXPECT_EQ(refused, std::errc::file_exists);
    EXPECT_EQ(read(root / "old"), "old");
    EXPECT_EQ(read(root / "new"), "new");

    // An error_code converts to true when it holds an error, so EXPECT_FALSE means the move
    // succeeded.
    EXPECT_FALSE(ztl::platform::moveFile(root / "new", root / "old", true));
    EXPECT_EQ(read(root / "old"), "new");
    EXPECT_FALSE(fs::exists(root / "new"));

    write(root / "fresh", "fresh");
    EXPECT_FALSE(ztl::platform::moveFile(root / "fresh", root / "target", false));
    EXPECT_EQ(read(root / "target"), "fresh");
    EXPECT_FALSE(fs::exists(root / "fresh"));

    // Replacing is allowed here, which leaves the absent source as the reason for the refusal.
    const std::error_code missing = ztl::platform::moveFile(root / "absent", root / "x", true);
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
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

TEST_F(WindowsPlatformTest, SyncToDiskTakesFilesAndFolders) {
    write(root / "file", "contents");
    EXPECT_FALSE(ztl::platform::syncToDisk(root / "file"));
    EXPECT_FALSE(ztl::platform::syncToDisk(root));
    EXPECT_EQ(ztl::platform::syncToDisk(root / "absent"), std::errc::no_such_file_or_directory);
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

TEST_F(WindowsPlatformTest, StartupPipeWritesOneMessageAndSurvivesAGoneReader) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    {
        // The block ends the owner's life before the read, which closes the write end. The 16
        // bytes already written stay in the pipe until they are read.
        ztl::platform::StartupPipe startup(valueOf(writer));
        EXPECT_TRUE(startup.present());
        startup.write("R127.0.0.1:8080\n");
    }
    char buffer[64];
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "R127.0.0.1:8080\n");
    // Closed by its owner: the reader sees the end.
    EXPECT_FALSE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(reader);

    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    // With the read end closed first, the write below has nowhere to go; the test passes only if
    // that neither throws nor ends the process.
    CloseHandle(reader);
    ztl::platform::StartupPipe orphan(valueOf(writer));
    orphan.write("Egone\n");  // fails quietly

    // Zero stands for no pipe: present() is false, and writing must still return normally.
    ztl::platform::StartupPipe none(0);
    EXPECT_FALSE(none.present());
    none.write("R\n");
}

}  // namespace
