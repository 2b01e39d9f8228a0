// Support for the tests and benchmarks of every layer from core/ up (never linked into a
// shipped program): where the build tree and its data files are, private temporary
// directories, and the access bits of files. A test owns each directory it makes; nothing
// here is shared between threads.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ztl::fixtures {

// The build tree the tests run from: $ZENTALLY_BUILD. std::runtime_error when it is unset.
std::filesystem::path buildTree();

// The build tree's copy of the data files: buildTree() / "share/zentally".
std::filesystem::path shareDirectory();

// A new empty directory under the system's temporary directory, removed with its contents
// when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries directly inside, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// The access bits of the entry at `path` itself (a link is not followed) in octal, such as
// "600".
std::string accessOf(const std::filesystem::path& path);

#ifndef _WIN32
// The process's file-creation mask set to `mask` for the object's life; the one before is
// restored on destruction.
class FileMask {
public:
    explicit FileMask(unsigned mask);
    ~FileMask();
    FileMask(const FileMask&) = delete;
    FileMask& operator=(const FileMask&) = delete;

private:
    unsigned previous_;
};
#endif

}  // namespace ztl::fixtures
