// The platform layer's contract, checked on every system against its implementation: what
// each function promises whatever the system behind it. What only one system does is
// checked in linux_test.cpp or windows_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/platform.h"
#include "platform/platform_testing.h"

namespace {

namespace fs = std::filesystem;
using PlatformTest = ztl::platform::testing::FolderTest;
using ztl::platform::testing::TestPipe;

TEST_F(PlatformTest, ExecutablePathIsThisProgram) {
    const fs::path executable = ztl::platform::executablePath();
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_EQ(executable.filename(), ztl::platform::testing::testProgramName);
    EXPECT_TRUE(fs::is_regular_file(executable));
}

TEST_F(PlatformTest, MoveReplacesOnlyWhenAsked) {
    write(root / "new", "new");
    write(root / "old", "old");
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

TEST_F(PlatformTest, PrivateFilesAndFoldersAreOnlyEverNew) {
    EXPECT_FALSE(ztl::platform::createPrivateFile(root / "ledger"));
    EXPECT_TRUE(fs::is_regular_file(root / "ledger"));
    EXPECT_EQ(fs::file_size(root / "ledger"), 0u);
    EXPECT_FALSE(ztl::platform::createPrivateFolder(root / "data"));
    EXPECT_TRUE(fs::is_directory(root / "data"));

    // Whatever holds the name already stays as it is.
    write(root / "kept", "kept");
    for (const char* name : {"kept", "data"}) {
        EXPECT_EQ(ztl::platform::createPrivateFile(root / name), std::errc::file_exists) << name;
        EXPECT_EQ(ztl::platform::createPrivateFolder(root / name), std::errc::file_exists) << name;
    }
    EXPECT_EQ(read(root / "kept"), "kept");
    EXPECT_TRUE(fs::is_directory(root / "data"));
    EXPECT_TRUE(ztl::platform::createPrivateFile(root / "absent/ledger"));
    EXPECT_TRUE(ztl::platform::createPrivateFolder(root / "absent/data"));
}

TEST_F(PlatformTest, StartupPipeWritesOneMessageAndSurvivesAGoneReader) {
    {
        TestPipe pipe;
        {
            ztl::platform::StartupPipe startup(pipe.releaseWritingEnd());
            EXPECT_TRUE(startup.present());
            startup.write("R127.0.0.1:8080\n");
        }
        // Closed by its owner: the reader gets the message and then the end.
        EXPECT_EQ(pipe.drain(), "R127.0.0.1:8080\n");
    }

    TestPipe orphan;
    orphan.closeReadingEnd();
    ztl::platform::StartupPipe startup(orphan.releaseWritingEnd());
    startup.write("Egone\n");  // fails quietly; on Linux SIGPIPE would end the process

    ztl::platform::StartupPipe none(0);
    EXPECT_FALSE(none.present());
    none.write("R\n");
}

TEST_F(PlatformTest, ALiveNoteIsFoundOnlyWhileItsWriterHoldsIt) {
    using ztl::platform::LiveNote;
    const fs::path path = root / "note";
    EXPECT_EQ(LiveNote::read(path), std::nullopt);
    {
        std::optional<LiveNote> note = LiveNote::write(path, "one\ntwo\n");
        ASSERT_TRUE(note);
        EXPECT_EQ(LiveNote::read(path), "one\ntwo\n");
        // Held: a second writer gets nothing and changes nothing.
        EXPECT_FALSE(LiveNote::write(path, "other\n"));
        const LiveNote moved(std::move(*note));
        note.reset();
        EXPECT_EQ(LiveNote::read(path), "one\ntwo\n");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(LiveNote::read(path), std::nullopt);

    // A file that nobody holds is no note, whatever it says; a writer takes it over.
    write(path, "left behind\n");
    EXPECT_EQ(LiveNote::read(path), std::nullopt);
    const std::optional<LiveNote> fresh = LiveNote::write(path, "fresh\n");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(LiveNote::read(path), "fresh\n");
}

}  // namespace
