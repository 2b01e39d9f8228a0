/*
 * Exercises the Linux side of the platform layer against real files, pipes and signals rather than
 * mocks. The file tests work below a fresh temporary root that the fixture creates before each
 * test and deletes afterwards. The descriptor tests make a pipe, hand one end to a signal or
 * startup object and set their own copy to -1, because that object closes what it was given.
 * Errors are compared by portable condition or by exact text, so changing a message in the layer
 * breaks tests here.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

class PlatformTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // Random number plus process id keeps test processes running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() /
               ("zentally-platform-" + std::to_string(random()) + std::to_string(::getpid()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the contents are in the
        // file before the caller's next step.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
};

TEST_F(PlatformTest, ExecutablePathIsThisProgram) {
    const fs::path executable = ztl::platform::executablePath();
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_EQ(executable.filename(), "platform_test");
    EXPECT_TRUE(fs::is_regular_file(executable));
}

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
        // Each case starts from an empty root; a layout left by the previous case would otherwise
        // be found first.
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        // The fourth case puts the layout one folder too deep, in bin/share/zentally/other, and
        // falls through to "/source": the search tests fixed places and does not descend.
        for (const std::string& layout : c.layouts) {
            if (c.asFolder)
                fs::create_directories(root / layout / "templates/layout.html");
            else
                write(root / layout / "templates/layout.html", "<html>");
        }
        // The relative expectations contain no "..", so a match also proves that
        // bin/../share/zentally came back normalised.
        const fs::path expected =
            c.expected.front() == '/' ? fs::path(c.expected) : root / c.expected;
        EXPECT_EQ(ztl::platform::shareDirectory(root / "bin/zentally"), expected) << c.expected;
    }
}

TEST_F(PlatformTest, MoveReplacesOnlyWhenAsked) {
    write(root / "new", "new");
    write(root / "old", "old");
    // The refused move must leave both files as they were, which the two reads below check.
    const std::error_code refused = ztl::platform::moveFile(root / "new", root / "old", false);
    EXPECT_EQ(refused, std::errc::file_exists);
    EXPECT_EQ(read(root / "old"), "old");
    EXPECT_EQ(read(root / "new"), "new");

    EXPECT_FALSE(ztl::platform::moveFile(root / "new", root / "old", true));
    EXPECT_EQ(read(root / "old"), "new");
    EXPECT_FALSE(fs::exists(root / "new"));

    write(root / "fresh", "fresh");
    EXPECT_FALSE(ztl::platform::moveFile(root / "fresh", root / "target", false));
    EXPECT_EQ(read(root / "target"), "fresh");
    EXPECT_FALSE(fs::exists(root / "fresh"));

    const std::error_code missing = ztl::platform::moveFile(root / "absent", root / "x", true);
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
}

TEST_F(PlatformTest, SyncToDiskTakesFilesAndFolders) {
    write(root / "file", "contents");
    EXPECT_FALSE(ztl::platform::syncToDisk(root / "file"));
    EXPECT_FALSE(ztl::platform::syncToDisk(root));
    EXPECT_EQ(ztl::platform::syncToDisk(root / "absent"), std::errc::no_such_file_or_directory);
}

TEST_F(PlatformTest, SystemErrorCarriesTheSystemDescription) {
    // systemError() takes its code from errno, so nothing that could change errno may come between
    // this line and the call.
    errno = ENOENT;
    EXPECT_STREQ(ztl::platform::systemError("Cannot open it").what(),
                 "Cannot open it: No such file or directory");
}

TEST_F(PlatformTest, AboutFacts) {
    // rfind with position 0 is a prefix test. The trailing space makes the bare "Linux" fallback
    // fail, so a kernel release must have been read.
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

// A pipe whose two ends close with the test.
struct Pipe {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure is
    // only recorded here.
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        // An end set to -1 has been closed or handed to another owner; closing it again could hit
        // an unrelated descriptor that reused the number.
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
        // The thread may act before or after wait() begins; both orders must end the wait, since
        // the byte or the hang-up stays visible to poll.
        std::thread launcher([&] {
            if (closeInstead) {
                ::close(pipe.ends[1]);
                pipe.ends[1] = -1;
            } else {
                EXPECT_EQ(::write(pipe.ends[1], "x", 1), 1);
            }
        });
        signal.wait();
        // The thread uses the pipe by reference, so it must finish before the pipe is destroyed at
        // the end of the round.
        launcher.join();
    }
}

TEST_F(PlatformTest, InheritedShutdownSignalRefusesUnusableHandles) {
    // Opening and closing a file yields a number that is in range but no longer open.
    int unused = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(unused, 0);
    ::close(unused);
    // Three ways to be unusable: the reserved 0, a closed descriptor, and 2^40, which exceeds
    // INT_MAX and would become 0 if it were cut to 32 bits.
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
    // The second round also shows that a new console signal works after the first was destroyed.
    for (int number : {SIGINT, SIGTERM}) {
        ztl::platform::ShutdownSignal signal = ztl::platform::ShutdownSignal::console();
        // Without the installed handler this would end the test process.
        ASSERT_EQ(::kill(::getpid(), number), 0);
        signal.wait();
    }
}

TEST_F(PlatformTest, StartupPipeWritesOneMessageAndSurvivesAGoneReader) {
    Pipe pipe;
    {
        ztl::platform::StartupPipe startup(static_cast<std::uint64_t>(pipe.ends[1]));
        pipe.ends[1] = -1;
        EXPECT_TRUE(startup.present());
        startup.write("R127.0.0.1:8080\n");
    }
    char buffer[64];
    // The message is 16 bytes with its newline, and one read returns it whole because it was
    // written in one piece.
    EXPECT_EQ(::read(pipe.ends[0], buffer, sizeof buffer), 16);
    EXPECT_EQ(std::string(buffer, 16), "R127.0.0.1:8080\n");
    EXPECT_EQ(::read(pipe.ends[0], buffer, sizeof buffer), 0);  // closed by its owner

    Pipe orphan;
    ::close(orphan.ends[0]);
    orphan.ends[0] = -1;
    ztl::platform::StartupPipe startup(static_cast<std::uint64_t>(orphan.ends[1]));
    orphan.ends[1] = -1;
    startup.write("Egone\n");  // would end the process with SIGPIPE if not handled

    ztl::platform::StartupPipe none(0);
    EXPECT_FALSE(none.present());
    none.write("R\n");
}

}  // namespace
