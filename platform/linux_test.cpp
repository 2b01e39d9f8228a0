// What only the Linux implementation of the platform layer does; the contract every
// system keeps is checked in contract_test.cpp.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_testing.h"

namespace {

namespace fs = std::filesystem;

using PlatformTest = ztl::platform::testing::FolderTest;

TEST_F(PlatformTest, ShareDirectoryPrefersTheFolderBesideTheProgram) {
    const struct {
        std::vector<std::string> layouts;  // created below root
        bool asFolder;                     // layout.html as a folder still counts
        std::string expected;              // relative to root, or absolute
    } cases[] = {
        {{"bin/share/zentally", "share/zentally"}, false, "bin/share/zentally"},
        {{"share/zentally"}, false, "share/zentally"},
        {{"share/zentally"}, true, "share/zentally"},
        {{"bin/share/zentally/other"}, false, "/source"},
        {{}, false, "/source"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        for (const std::string& layout : c.layouts) {
            if (c.asFolder)
                fs::create_directories(root / layout / "templates/layout.html");
            else
                write(root / layout / "templates/layout.html", "<html>");
        }
        const fs::path expected =
            c.expected.front() == '/' ? fs::path(c.expected) : root / c.expected;
        EXPECT_EQ(ztl::platform::shareDirectory(root / "bin/zentally"), expected) << c.expected;
    }
}

TEST_F(PlatformTest, ALiveNoteIsAPrivateFileOfItsUser) {
    using ztl::platform::LiveNote;
    const fs::path path = root / "note";
    std::optional<LiveNote> note = LiveNote::write(path, "text\n");
    ASSERT_TRUE(note);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Held all along: only the file's owner and its mode change.
    const struct {
        uid_t owner;
        fs::perms mode;
        bool found;
    } cases[] = {
        {::geteuid(), fs::perms::owner_read | fs::perms::owner_write, true},
        {::geteuid() + 1, fs::perms::owner_read | fs::perms::owner_write, false},
        {::geteuid(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
         false},
        {::geteuid(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write,
         false},
        {::geteuid(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, true},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root can give it away
        ASSERT_EQ(::chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        fs::permissions(path, c.mode);
        EXPECT_EQ(LiveNote::read(path).has_value(), c.found)
            << c.owner << " " << static_cast<int>(c.mode);
        ASSERT_EQ(::chown(path.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    }
    // Nor is a link to a note a note.
    fs::create_symlink(path, root / "link");
    EXPECT_EQ(LiveNote::read(root / "link"), std::nullopt);
    EXPECT_FALSE(LiveNote::write(root / "link", "other\n"));
}

TEST_F(PlatformTest, SystemErrorCarriesTheSystemDescription) {
    errno = ENOENT;
    EXPECT_STREQ(ztl::platform::systemError("Cannot open it").what(),
                 "Cannot open it: No such file or directory");
}

TEST_F(PlatformTest, AboutFacts) {
    EXPECT_EQ(ztl::platform::operatingSystem().rfind("Linux ", 0), 0u);
    const std::string architecture = ztl::platform::architecture();
#if defined(__x86_64__)
    EXPECT_EQ(architecture, "x86_64");
#elif defined(__aarch64__)
    EXPECT_EQ(architecture, "arm64");
#else
    EXPECT_FALSE(architecture.empty());
#endif
}

// The ledger's files are the owner's alone whatever the mask: one that takes nothing away
// gives no one else access, and one that takes the owner's own bits takes nothing here.
TEST_F(PlatformTest, PrivateFilesAndFoldersIgnoreTheMask) {
    for (const mode_t mask : {mode_t{0000}, mode_t{0022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        const std::error_code file = ztl::platform::createPrivateFile(root / "file");
        const std::error_code folder = ztl::platform::createPrivateFolder(root / "folder");
        ::umask(previous);
        EXPECT_FALSE(file);
        EXPECT_FALSE(folder);
        struct stat status {};
        ASSERT_EQ(::lstat((root / "file").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        ASSERT_EQ(::lstat((root / "folder").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        fs::remove(root / "file");
        fs::remove(root / "folder");
    }
    // A link by the name is an existing entry: nothing is made where it points.
    fs::create_symlink(root / "elsewhere", root / "link");
    EXPECT_EQ(ztl::platform::createPrivateFile(root / "link"), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

// A pipe whose two ends close with the test.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    int ends[2] = {-1, -1};
};

TEST_F(PlatformTest, InheritedShutdownSignalStopsOnAByteOrOnClose) {
    for (bool closeInstead : {false, true}) {
        Pipe pipe;
        ztl::platform::ShutdownSignal signal =
            ztl::platform::ShutdownSignal::inherited(static_cast<std::uint64_t>(pipe.ends[0]));
        pipe.ends[0] = -1;  // the signal owns it now
        std::thread launcher([&] {
            if (closeInstead) {
                ::close(pipe.ends[1]);
                pipe.ends[1] = -1;
            } else {
                EXPECT_EQ(::write(pipe.ends[1], "x", 1), 1);
            }
        });
        signal.wait();
        launcher.join();
    }
}

TEST_F(PlatformTest, InheritedShutdownSignalRefusesUnusableHandles) {
    int unused = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(unused, 0);
    ::close(unused);
    for (std::uint64_t handle :
         {std::uint64_t{0}, static_cast<std::uint64_t>(unused), std::uint64_t{1} << 40}) {
        try {
            ztl::platform::ShutdownSignal::inherited(handle);
            FAIL() << handle;
        } catch (const std::system_error& error) {
            EXPECT_STREQ(error.what(), "Cannot create shutdown event: Bad file descriptor");
        }
    }
}

TEST_F(PlatformTest, ConsoleShutdownSignalStopsOnInterruptAndTermination) {
    for (int number : {SIGINT, SIGTERM}) {
        ztl::platform::ShutdownSignal signal = ztl::platform::ShutdownSignal::console();
        ASSERT_EQ(::kill(::getpid(), number), 0);
        signal.wait();
    }
}

}  // namespace
