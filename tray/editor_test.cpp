// The configuration editor's rules on real files: defaults without a file, writing only
// what changed, validation before writing, and refusing to overwrite someone else's edit.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "core/testing.h"
#include "tray/tray.h"

namespace {

namespace fs = std::filesystem;

// A copy of the text in tray/editor.cpp, which is local to that file and cannot be named from
// here. The two must stay identical.
const std::string changedOutside =
    "config.yaml changed while the editor was open. Close and reopen Configuration to reload "
    "it.";

// GoogleTest builds a new fixture object for each test, so each test starts with its own directory
// and without config.yaml.
class EditorTest : public testing::Test {
protected:
    void SetUp() override {
        // These are the folders yaml() names under "paths". They also appear in the directory
        // listing that the invalid text test compares.
        for (const char* name : {"lang", "plugins", "themes"}) fs::create_directories(root / name);
    }

    // Gives a full configuration in which only the port varies, so two calls with different ports
    // differ in nothing else. The port is not checked, which lets the tests ask for one out of
    // range.
    static std::string yaml(int port) {
        return "# household ledger\napp:\n  host: 127.0.0.1\n  port: " + std::to_string(port) +
               "\ndatabase:\n  engine: sqlite\n  sqlite:\n    path: data/z.sqlite\n"
               "paths:\n  languages: lang\n  plugins: plugins\n  themes: themes\n";
    }

    // Binary mode keeps line feeds as they are on Windows. The temporary stream closes the file at
    // the end of the statement, so the next read sees the whole text.
    void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

    // A write replaces the file by a new one, so an unchanged identity (inode, on Windows
    // the file index) means nothing was written. 0 when there is no file.
    std::uint64_t inode() const {
#ifdef _WIN32
        // Access 0 asks only for the file's attributes, and the full sharing flags let others
        // read, write or delete the file meanwhile.
        HANDLE handle =
            CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return 0;
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known = GetFileInformationByHandle(handle, &information);
        CloseHandle(handle);
        // The index comes in two 32-bit halves, and the high one is widened before the shift so
        // that no bits are lost: high 1 and low 2 give 4294967298.
        return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow
                     : 0;
#else
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
#endif
    }

    // Gives the error's text, or "saved" whenever nothing was thrown, even if save() found nothing
    // to write. It catches std::exception because validation errors need not be
    // std::runtime_error.
    std::string failure(ztl::ConfigEditor& editor, const std::string& text) {
        try {
            editor.save(text);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "saved";
    }

    // The order of these three members matters: each is initialised from the one before it.
    ztl::fixtures::TemporaryDirectory directory;
    const fs::path root = directory.path();
    const fs::path file = root / "config.yaml";
};

TEST_F(EditorTest, WithoutAFileTheDefaultsAreShownAndOkWritesThem) {
    ztl::ConfigEditor editor(file);
    const std::string text = editor.load();
    EXPECT_EQ(text, ztl::Config::load(file, nullptr).toYaml());
    EXPECT_NE(text.find("port: 8080"), std::string::npos) << text;
    // The ledger beside the file, written so that it moves with the folder.
    EXPECT_NE(text.find("    path: data/zentally.sqlite\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(file));

    EXPECT_TRUE(editor.save(text));  // unchanged, but there was no file
    EXPECT_EQ(ztl::readFile(file), text);
    const std::uint64_t written = inode();
    EXPECT_FALSE(editor.save(text));  // Apply again: nothing to do
    EXPECT_EQ(inode(), written);
}

TEST_F(EditorTest, AnExistingFileIsShownAndWrittenOnlyWhenChanged) {
    write(yaml(8080));
    ztl::ConfigEditor editor(file);
    EXPECT_EQ(editor.load(), yaml(8080));
    const std::uint64_t original = inode();
    EXPECT_FALSE(editor.save(yaml(8080)));
    EXPECT_EQ(inode(), original);

    EXPECT_TRUE(editor.save(yaml(9090)));  // written byte for byte, comment included
    EXPECT_EQ(ztl::readFile(file), yaml(9090));
    const std::uint64_t changed = inode();
    // This shows that a real write does change the identity, which gives the equal values checked
    // around it their meaning.
    EXPECT_NE(changed, original);
    EXPECT_FALSE(editor.save(yaml(9090)));
    EXPECT_EQ(inode(), changed);
    // The text is compared with the last one saved, 9090, and not with the one first loaded, so
    // 8080 counts as new.
    EXPECT_TRUE(editor.save(yaml(8080)));  // changing it back is a change too
    EXPECT_EQ(ztl::readFile(file), yaml(8080));
}

TEST_F(EditorTest, AnInvalidTextIsRefusedAndNothingIsWritten) {
    // The ports 0 and 70000 lie on either side of the range 1 to 65535. The escapes are the UTF-8
    // bytes of an en dash, and the literal is split after them because a hex escape would
    // otherwise swallow the digits that follow.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {yaml(0),
         "app.host and app.port must specify a listening address and port (1\xE2\x80\x93"
         "65535)"},
        {yaml(70000),
         "app.host and app.port must specify a listening address and port "
         "(1\xE2\x80\x93"
         "65535)"},
        {"app: [\n", "Invalid configuration YAML or missing required keys"},
        {"", "Invalid configuration YAML or missing required keys"},
        {yaml(8080) + "  extra: [", "Invalid configuration YAML or missing required keys"},
    };
    for (bool fileExists : {true, false}) {
        // The first pass ends with a saved file, which has to go before the pass without one.
        // Removing a missing file is no error.
        fs::remove(file);
        if (fileExists) {
            write(yaml(8080));
        }
        // One editor takes all the refused texts in a row, so a refusal that altered its state
        // would show in a later case or in the final save.
        ztl::ConfigEditor editor(file);
        editor.load();
        for (const auto& c : cases) {
            EXPECT_EQ(failure(editor, c.text), c.error) << c.text;
            EXPECT_EQ(fs::exists(file), fileExists);
            if (fileExists) {
                EXPECT_EQ(ztl::readFile(file), yaml(8080));
            }
        }
        // The listing must match exactly, in name order, so a temporary file left behind by a
        // refused save would fail the test too.
        std::vector<std::string> expected = {"lang", "plugins", "themes"};
        if (fileExists) expected.insert(expected.begin(), "config.yaml");
        EXPECT_EQ(directory.entries(), expected);
        // The editor is still usable afterwards.
        EXPECT_TRUE(editor.save(yaml(9090)));
        EXPECT_EQ(ztl::readFile(file), yaml(9090));
    }
}

TEST_F(EditorTest, AnOutsideChangeWhileEditingIsNeverOverwritten) {
    // A save is refused when the file's presence or its bytes differ from what the editor last
    // loaded or saved. In "vanished after our save" there was no file at load, but the save at
    // 8081 makes the editor expect one, so its removal counts as a change.
    const struct {
        const char* name;
        bool existsAtLoad;
        bool savedOnceBefore;              // the outside change follows one of our own saves
        std::optional<std::string> later;  // the file after the outside change; none: removed
    } cases[] = {
        {"changed", true, false, yaml(7000)},
        {"vanished", true, false, std::nullopt},
        {"appeared", false, false, yaml(7000)},
        {"changed after our save", true, true, yaml(7000)},
        {"vanished after our save", false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The cases share one directory, so the file of the case before is removed first.
        fs::remove(file);
        if (c.existsAtLoad) {
            write(yaml(8080));
        }
        ztl::ConfigEditor editor(file);
        editor.load();
        if (c.savedOnceBefore) {
            ASSERT_TRUE(editor.save(yaml(8081))) << c.name;
        }
        if (c.later)
            write(*c.later);
        else
            fs::remove(file);

        // Port 9090 is valid and was neither loaded nor saved before, so save() gets past its
        // early return and the validation, and only the check for outside changes can refuse it.
        EXPECT_EQ(failure(editor, yaml(9090)), changedOutside) << c.name;
        // A refusal must not bring back a removed file either.
        EXPECT_EQ(fs::exists(file), c.later.has_value()) << c.name;
        if (c.later) {
            EXPECT_EQ(ztl::readFile(file), *c.later) << c.name;
        }
    }
}

}  // namespace
