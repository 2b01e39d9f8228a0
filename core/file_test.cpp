/*
 * Checks that readFile returns binary and empty files byte for byte, and that a missing file and a
 * directory both end in the same message carrying the path.
 */
#include "core/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

TEST(ReadFile, ReturnsBytesUnchanged) {
    fs::path dir = fs::path(testing::TempDir()) / "readfile";
    fs::create_directories(dir);
    // The explicit length 7 keeps the zero byte and what follows; built from the literal alone,
    // the string would stop after "a\r\nb", 4 bytes.
    std::string bytes("a\r\nb\0c\xff", 7);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // readFile opens the file.
    std::ofstream(dir / "data.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "empty.txt");
    EXPECT_EQ(ztl::readFile(dir / "data.bin"), bytes);
    EXPECT_EQ(ztl::readFile(dir / "empty.txt"), "");
    fs::remove_all(dir);
}

TEST(ReadFile, NamesTheMissingPath) {
    fs::path missing = fs::path(testing::TempDir()) / "no-such-file.yaml";
    try {
        ztl::readFile(missing);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read " + missing.string());
    }
    // A directory opens on Linux but cannot be read.
    fs::path dir = fs::path(testing::TempDir()) / "a-directory";
    fs::create_directories(dir);
    try {
        ztl::readFile(dir);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read " + dir.string());
    }
}

}  // namespace
