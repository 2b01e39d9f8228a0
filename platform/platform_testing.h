// Support for the platform layer's tests on every system: a fresh folder per test, and a
// pipe as a launcher makes one, whose writing end a StartupPipe or ShutdownSignal can own.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace ztl::platform::testing {

// The test program's file name.
#ifdef _WIN32
inline constexpr const char* testProgramName = "platform_test.exe";
#else
inline constexpr const char* testProgramName = "platform_test";
#endif

// A test with a fresh folder `root` of its own, removed afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
#ifdef _WIN32
        const unsigned long process = GetCurrentProcessId();
#else
        const long process = ::getpid();
#endif
        root = std::filesystem::temp_directory_path() /
               ("zentally-platform-" + std::to_string(random()) + std::to_string(process));
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test may leave a read-only file, which Windows would not remove.
        std::filesystem::permissions(root / "old", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    void write(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
};

// An anonymous pipe. The writing end is handed over to an owner with releaseWritingEnd()
// (as a launcher hands it to the server); the reading end stays with the test.
class TestPipe {
public:
    TestPipe() {
#ifdef _WIN32
        if (!CreatePipe(&reading, &writing, nullptr, 0)) throw std::runtime_error("CreatePipe");
#else
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error("pipe");
        reading = ends[0];
        writing = ends[1];
#endif
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;
    ~TestPipe() {
        closeReadingEnd();
        if (writing != none) closeEnd(writing);
    }

    // The writing end's handle value; its new owner closes it.
    std::uint64_t releaseWritingEnd() {
        const Handle end = writing;
        writing = none;
#ifdef _WIN32
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(end));
#else
        return static_cast<std::uint64_t>(end);
#endif
    }

    // A reader that has gone away.
    void closeReadingEnd() {
        if (reading != none) closeEnd(reading);
        reading = none;
    }

    // Everything written until the writing end was closed.
    std::string drain() {
        std::string text;
        char buffer[4096];
#ifdef _WIN32
        DWORD count = 0;
        while (ReadFile(reading, buffer, sizeof buffer, &count, nullptr) && count > 0)
            text.append(buffer, count);
#else
        ssize_t count;
        while ((count = ::read(reading, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(count));
#endif
        return text;
    }

private:
#ifdef _WIN32
    using Handle = HANDLE;
    static constexpr Handle none = nullptr;
    static void closeEnd(Handle end) { CloseHandle(end); }
#else
    using Handle = int;
    static constexpr Handle none = -1;
    static void closeEnd(Handle end) { ::close(end); }
#endif
    Handle reading = none;
    Handle writing = none;
};

}  // namespace ztl::platform::testing
