#include "core/config.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ios>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/file.h"
#include "core/testing.h"
#include "platform/platform.h"

// What a save asks of the disk, in order: each fsync with the path of its descriptor, and
// each move (rename, renameat2 or link) with its two paths. These definitions stand in for
// the C library's within this test program and hand every call on to it.
std::vector<std::string>& diskCalls() {
    // Being local to the function, the list is built on first use, so it is ready even for a call
    // made before main.
    static std::vector<std::string> calls;
    return calls;
}

template <typename Function>
Function next(const char* name) {
    // RTLD_NEXT looks up the name in the libraries after this program, so it finds the C library's
    // function; an ordinary lookup could return the definition here, which would then call itself
    // without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int fsync(int descriptor) {
    static const auto real = next<int (*)(int)>("fsync");
    char target[4096] = {};
    // An fsync gets only a descriptor; the link under /proc/self/fd tells which path it was opened
    // on.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminator and returns -1 on failure, so the length decides what is copied,
    // and a failure records an empty path.
    diskCalls().push_back("fsync " + std::string(target, length > 0 ? length : 0));
    return real(descriptor);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    // Recorded before the real call, so an attempt that fails is listed as well.
    diskCalls().push_back(std::string("move ") + from + " " + to);
    return real(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    // The record has the same form as for rename; the folder descriptors and the flags are left
    // out.
    diskCalls().push_back(std::string("move ") + from + " " + to);
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept {
    static const auto real = next<int (*)(const char*, const char*)>("link");
    // A link also gives the file its target name, so it counts as a move. A test can then check
    // the order without knowing which of the three calls the platform code chose.
    diskCalls().push_back(std::string("move ") + from + " " + to);
    return real(from, to);
}

namespace {

namespace fs = std::filesystem;

// A fresh folder holding lang/, plugins/ and themes/, removed afterwards.
class ConfigTest : public testing::Test {
protected:
    // Loading a document fails unless all three directories exist, so a test that expects success
    // needs them in place first.
    void SetUp() override {
        for (const char* name : {"lang", "plugins", "themes"}) fs::create_directories(root / name);
    }

    void write(const fs::path& path, const std::string& text) {
        // Binary mode keeps line ends as given, and the unnamed stream is closed by the end of the
        // statement, so the file can be read at once.
        std::ofstream(path, std::ios::binary) << text;
    }

    // A valid document whose keys can be overridden one line at a time.
    std::string yaml(const std::string& host = "  host: 127.0.0.1\n",
                     const std::string& port = "  port: 8080\n",
                     const std::string& engine = "  engine: sqlite\n",
                     const std::string& themes = "  themes: themes\n") {
        // Each argument is a whole line with its indent and line end, so an empty string removes
        // the key, and several lines can be passed in one argument.
        return "app:\n" + host + port + "database:\n" + engine +
               "  sqlite:\n    path: data/ledger.sqlite\npaths:\n  languages: lang\n"
               "  plugins: plugins\n" +
               themes;
    }

    // The names directly inside the folder, as a set because directory order is unspecified.
    // Comparing them with the expected set reveals a forgotten temporary file.
    std::set<std::string> entries() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Must stay before root: members are initialised in the order of declaration, and root takes
    // its path from this one.
    ztl::fixtures::TemporaryDirectory directory;
    const fs::path root = directory.path();
};

// Turns the outcome into text: the exception's message, or "loaded" when nothing was thrown, so an
// unexpected success shows up as a plain mismatch.
std::string loadError(const fs::path& file, const std::string* text) {
    try {
        ztl::Config::load(file, text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "loaded";
}

TEST_F(ConfigTest, MissingFileInAnExistingFolderGivesDefaults) {
    const fs::path share = ztl::platform::shareDirectory(ztl::platform::executablePath());
    // The folder sub does not exist; the path is normalised as text, so sub/.. disappears without
    // touching the disk.
    const ztl::Config config = ztl::Config::load(root / "sub/../config.yaml", nullptr);
    EXPECT_TRUE(config.missing);
    EXPECT_EQ(config.file, root / "config.yaml");
    EXPECT_EQ(config.host, "127.0.0.1");
    EXPECT_EQ(config.port, 8080);
    EXPECT_FALSE(config.secureCookie);
    EXPECT_EQ(config.database, root / "data/zentally.sqlite");
    EXPECT_EQ(config.share, share);
    EXPECT_EQ(config.languages, share / "lang");
    EXPECT_EQ(config.themes, share / "themes");
    // Which of the two it is depends on whether the share folder of this build has a plugins
    // entry.
    EXPECT_TRUE(config.plugins == share / "plugins" || config.plugins == share / "src/plugins");
    // Loading alone must not create the file; that is left to save.
    EXPECT_FALSE(fs::exists(root / "config.yaml"));
}

TEST_F(ConfigTest, RelativeFileIsMadeAbsolute) {
    // No such file is expected in the working directory, so this takes the path of a missing file
    // and returns the defaults.
    const ztl::Config config = ztl::Config::load("some-config.yaml", nullptr);
    EXPECT_EQ(config.file, fs::current_path() / "some-config.yaml");
    EXPECT_EQ(config.database, fs::current_path() / "data/zentally.sqlite");
}

TEST_F(ConfigTest, FailuresNameTheirCause) {
    // The three escaped bytes are the UTF-8 form of the en dash. The literal is split after them
    // because a hex escape takes in all hex digits that follow, and 65535 would become part of it.
    const std::string range =
        "app.host and app.port must specify a listening address and port (1\xE2\x80\x93"
        "65535)";
    const std::string invalid = "Invalid configuration YAML or missing required keys";
    // An entry that exists but is not a directory, for the case where themes points at it.
    write(root / "regular", "x");
    // Ports 0, 70000 and -1 convert to int and reach the range check, while "eighty" and
    // 99999999999 do not convert and give the YAML message. An empty host is a valid string and is
    // caught by the range check as well.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", invalid},
        {"app:\n  port: 8080\n", invalid},
        {"app: [\n", invalid},
        {"just text\n", invalid},
        {"- app\n- database\n", invalid},
        {yaml("", "", "  engine: sqlite\n") + "", invalid},
        {"app: 5\n" + yaml().substr(yaml().find("database:")), invalid},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: SQLite\n"),
         "database.engine must be sqlite"},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: [sqlite]\n"), invalid},
        {yaml("  host: 127.0.0.1\n", "  port: 0\n"), range},
        {yaml("  host: 127.0.0.1\n", "  port: 70000\n"), range},
        {yaml("  host: 127.0.0.1\n", "  port: -1\n"), range},
        {yaml("  host: 127.0.0.1\n", "  port: eighty\n"), invalid},
        {yaml("  host: 127.0.0.1\n", "  port: 99999999999\n"), invalid},
        {yaml("  host: 127.0.0.1\n", ""), invalid},
        {yaml("  host: \"\"\n"), range},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n", "  themes: \"\"\n"),
         "Configuration paths must be nonempty"},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n", "  themes: [a]\n"),
         invalid},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n", ""), invalid},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n", "  themes: regular\n"),
         "Missing directory: " + (root / "regular").string()},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n", "  themes: nowhere\n"),
         "Missing directory: " + (root / "nowhere").string()},
        // Bytes that are not UTF-8 would be written back as other characters.
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n",
              "  themes: th\x99mes\n"),
         "Configuration paths must be UTF-8 text"},
        {yaml("  host: 127.0.0.1\n", "  port: 8080\n", "  engine: sqlite\n",
              "  themes: \"a\xC3\"\n"),
         "Configuration paths must be UTF-8 text"},
        {yaml("  host: 127.0.0.\xC0\xB1\n"), "app.host must be UTF-8 text"},
        // The engine is checked before anything else is read.
        {"database:\n  engine: other\n", "database.engine must be sqlite"},
    };
    // Every document goes in twice, first as a text while the file may hold the previous case,
    // then as the file itself; both ways must give the same message.
    for (const auto& c : cases) {
        EXPECT_EQ(loadError(root / "config.yaml", &c.text), c.message) << c.text;
        write(root / "config.yaml", c.text);
        EXPECT_EQ(loadError(root / "config.yaml", nullptr), c.message) << c.text;
    }
}

TEST_F(ConfigTest, FolderAndFileProblems) {
    // The file is missing and so is its folder; only the first of these is accepted as a first
    // run.
    EXPECT_EQ(loadError(root / "absent/config.yaml", nullptr),
              "Configuration directory must exist and be writable");
    write(root / "plain", "x");
    // A path below a regular file also counts as not found, and its parent is not a directory, so
    // the message is the same.
    EXPECT_EQ(loadError(root / "plain/config.yaml", nullptr),
              "Configuration directory must exist and be writable");
    // A folder in place of the file exists but cannot be read: the reader's own error.
    fs::create_directories(root / "folder.yaml");
    // The expected message is taken from readFile itself, so the test does not depend on its
    // wording.
    std::string readError;
    try {
        ztl::readFile(root / "folder.yaml");
    } catch (const std::exception& error) {
        readError = error.what();
    }
    EXPECT_FALSE(readError.empty());
    EXPECT_EQ(loadError(root / "folder.yaml", nullptr), readError);
}

TEST_F(ConfigTest, ValuesFollowTheYamlConversions) {
    // A host that is a list or map leaves the default, but an empty one reads as the text "null".
    // Ports follow the number prefixes: 0x1F90 is 4096 + 3840 + 144 = 8080, and 010 is octal, so
    // 8. A secure_cookie that is no boolean, such as "maybe", falls back to false.
    const struct {
        std::string host;
        std::string port;
        std::string secure;
        std::string expectedHost;
        int expectedPort;
        bool expectedSecure;
    } cases[] = {
        {"", "  port: 8080\n", "", "127.0.0.1", 8080, false},
        {"  host: [a, b]\n", "  port: 8080\n", "", "127.0.0.1", 8080, false},
        {"  host:\n    inner: 1\n", "  port: 8080\n", "", "127.0.0.1", 8080, false},
        {"  host:\n", "  port: 8080\n", "", "null", 8080, false},
        {"  host: 0.0.0.0\n", "  port: 0x1F90\n", "  secure_cookie: yes\n", "0.0.0.0", 8080, true},
        {"  host: localhost\n", "  port: 010\n", "  secure_cookie: maybe\n", "localhost", 8, false},
        {"  host: localhost\n", "  port: 65535\n", "  secure_cookie: ON\n", "localhost", 65535,
         true},
        {"  host: localhost\n", "  port: 1\n", "  secure_cookie: [true]\n", "localhost", 1, false},
        {"  host: localhost\n", "  port: 1\n", "  secure_cookie: False\n", "localhost", 1, false},
    };
    for (const auto& c : cases) {
        // The secure_cookie line travels in the host argument, since both belong under app.
        const std::string text = yaml(c.host + c.secure, c.port);
        const ztl::Config config = ztl::Config::load(root / "config.yaml", &text);
        EXPECT_EQ(config.host, c.expectedHost) << text;
        EXPECT_EQ(config.port, c.expectedPort) << text;
        EXPECT_EQ(config.secureCookie, c.expectedSecure) << text;
        EXPECT_FALSE(config.missing);
    }
}

TEST_F(ConfigTest, PathsResolveAgainstTheConfigurationFolder) {
    fs::create_directories(root / "cfg");
    fs::create_directories(root / "y");
    // With the file in cfg, ../lang leads to lang beside it, and ./db/../ledger.sqlite to
    // cfg/ledger.sqlite although db does not exist. The plugins path is absolute, so joining it to
    // the folder leaves it as it is, and only x/.. is removed.
    const std::string text =
        "app:\n  port: 8080\ndatabase:\n  engine: sqlite\n  sqlite:\n"
        "    path: ./db/../ledger.sqlite\npaths:\n  languages: ../lang\n"
        "  plugins: " +
        (root / "x/../y").string() + "\n  themes: ../themes/\n";
    write(root / "cfg/config.yaml", text);
    // Relative to the file's folder, not to the working directory; the same for a text
    // handed in, whether or not the file exists.
    for (const std::string* given : {static_cast<const std::string*>(nullptr), &text}) {
        for (const fs::path& file : {root / "cfg/config.yaml", root / "cfg/other.yaml"}) {
            // Without a text, the absent other.yaml would give the defaults instead of these
            // paths.
            if (!given && file.filename() == "other.yaml") continue;
            const ztl::Config config = ztl::Config::load(file, given);
            EXPECT_EQ(config.file, file);
            EXPECT_EQ(config.database, root / "cfg/ledger.sqlite");
            EXPECT_EQ(config.languages, root / "lang");
            EXPECT_EQ(config.plugins, root / "y");
            // Normalising keeps the trailing slash, and paths with and without it compare unequal,
            // so the slash is needed here.
            EXPECT_EQ(config.themes, root / "themes/");
            EXPECT_FALSE(config.missing);
        }
    }
}

TEST_F(ConfigTest, RendersTheCanonicalDocument) {
    ztl::Config config = ztl::Config::load(root / "config.yaml", nullptr);
    config.host = "0.0.0.0";
    config.port = 9090;
    config.secureCookie = true;
    // These paths need not exist: toYaml only writes the record and checks nothing on the disk.
    config.database = "/data/ledger file.sqlite";
    config.languages = "/share/lang";
    config.plugins = "/share/plugins";
    config.themes = "/share/themes";
    EXPECT_EQ(config.toYaml(),
              "app:\n"
              "  host: 0.0.0.0\n"
              "  port: 9090\n"
              "  secure_cookie: true\n"
              "database:\n"
              "  engine: sqlite\n"
              "  sqlite:\n"
              "    path: /data/ledger file.sqlite\n"
              "paths:\n"
              "  languages: /share/lang\n"
              "  plugins: /share/plugins\n"
              "  themes: /share/themes\n");
}

TEST_F(ConfigTest, RenderedDocumentLoadsBackTheSameRecord) {
    ztl::Config config = ztl::Config::load(root / "config.yaml", nullptr);
    // Written without quotes, this would read as a nested key followed by a comment, so the round
    // trip holds only if the writer quotes it.
    config.host = "a: b #c";
    config.port = 1234;
    config.secureCookie = true;
    // The colon and spaces test the quoting of paths. Neither the ledger nor its folder has to
    // exist, as load checks only the three directories below.
    config.database = root / "data base/ledger: one.sqlite";
    config.languages = root / "lang";
    config.plugins = root / "plugins";
    config.themes = root / "themes";
    const std::string text = config.toYaml();
    const ztl::Config loaded = ztl::Config::load(root / "config.yaml", &text);
    EXPECT_EQ(loaded.host, config.host);
    EXPECT_EQ(loaded.port, config.port);
    EXPECT_EQ(loaded.secureCookie, config.secureCookie);
    EXPECT_EQ(loaded.database, config.database);
    EXPECT_EQ(loaded.languages, config.languages);
    EXPECT_EQ(loaded.plugins, config.plugins);
    EXPECT_EQ(loaded.themes, config.themes);
}

TEST_F(ConfigTest, PathsInsideTheFolderAreWrittenRelativeAndMoveWithIt) {
    // A portable installation: the programs' data and the ledger beside the file.
    const fs::path folder = root / "Zentally";
    for (const char* name :
         {"share/zentally/lang", "share/zentally/plugins", "share/zentally/themes"})
        fs::create_directories(folder / name);
    ztl::Config config = ztl::Config::load(folder / "config.yaml", nullptr);
    config.languages = folder / "share/zentally/lang";
    config.plugins = folder / "share/zentally/plugins";
    config.themes = root / "themes";  // beside the folder, not in it
    config.save();
    EXPECT_EQ(ztl::readFile(folder / "config.yaml"),
              "app:\n"
              "  host: 127.0.0.1\n"
              "  port: 8080\n"
              "  secure_cookie: false\n"
              "database:\n"
              "  engine: sqlite\n"
              "  sqlite:\n"
              "    path: data/zentally.sqlite\n"
              "paths:\n"
              "  languages: share/zentally/lang\n"
              "  plugins: share/zentally/plugins\n"
              "  themes: " +
                  (root / "themes").string() + "\n");

    fs::rename(folder, root / "Moved");
    const ztl::Config moved = ztl::Config::load(root / "Moved/config.yaml", nullptr);
    EXPECT_EQ(moved.database, root / "Moved/data/zentally.sqlite");
    EXPECT_EQ(moved.languages, root / "Moved/share/zentally/lang");
    EXPECT_EQ(moved.plugins, root / "Moved/share/zentally/plugins");
    EXPECT_EQ(moved.themes, root / "themes");

    // The folder itself, and a name that only begins like it, stay absolute.
    ztl::Config other = moved;
    other.languages = root / "Moved";
    other.themes = root / "Moved-not";
    const std::string text = other.toYaml();
    EXPECT_NE(text.find("  languages: " + (root / "Moved").string() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  themes: " + (root / "Moved-not").string() + "\n"), std::string::npos)
        << text;
}

TEST_F(ConfigTest, AProgramDataFolderThatIsGoneIsFoundBesideTheProgram) {
    // The tray's file lives apart from the programs; they moved after setup wrote it.
    const fs::path share = ztl::platform::shareDirectory(ztl::platform::executablePath());
    ASSERT_EQ(share.filename(), "zentally");
    const fs::path gone = root / "Old place/share/zentally";
    const struct {
        std::string languages;
        std::string found;  // the languages folder, or the load error
    } cases[] = {
        {(gone / "lang").string(), (share / "lang").string()},
        {"Old place/share/zentally/lang", (share / "lang").string()},
        {(root / "Old place/zentally/lang").string(),
         "Missing directory: " + (root / "Old place/zentally/lang").string()},
        {(root / "Old place/share/other/lang").string(),
         "Missing directory: " + (root / "Old place/share/other/lang").string()},
        {(gone / "themes").string(), "Missing directory: " + (gone / "themes").string()},
        {(root / "lang").string(), (root / "lang").string()},  // there: stays
    };
    for (const auto& c : cases) {
        const std::string text =
            "app:\n  port: 8080\ndatabase:\n  engine: sqlite\n  sqlite:\n"
            "    path: data/ledger.sqlite\npaths:\n  languages: '" +
            c.languages + "'\n  plugins: '" + (gone / "plugins").string() + "'\n  themes: '" +
            (gone / "themes").string() + "'\n";
        try {
            const ztl::Config config = ztl::Config::load(root / "config.yaml", &text);
            EXPECT_EQ(config.languages.string(), c.found) << c.languages;
            EXPECT_EQ(config.themes, share / "themes");
            EXPECT_TRUE(config.plugins == share / "plugins" ||
                        config.plugins == share / "src/plugins");
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.found) << c.languages;
        }
    }
}

TEST_F(ConfigTest, SaveOfAMissingFileCreatesButNeverReplaces) {
    // No file exists yet, so the record is marked missing, and this makes save refuse to replace.
    ztl::Config config = ztl::Config::load(root / "config.yaml", nullptr);
    config.languages = root / "lang";
    config.plugins = root / "plugins";
    config.themes = root / "themes";
    config.save();
    EXPECT_EQ(ztl::readFile(root / "config.yaml"), config.toYaml());
    EXPECT_EQ(entries(), (std::set<std::string>{"config.yaml", "lang", "plugins", "themes"}));

    // A file that appeared meanwhile wins, silently, and no temporary file stays.
    write(root / "config.yaml", "someone else's\n");
    config.save();
    EXPECT_EQ(ztl::readFile(root / "config.yaml"), "someone else's\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"config.yaml", "lang", "plugins", "themes"}));
    // Saving does not change the record, which is why the second save above still held back
    // although the first had created the file.
    EXPECT_TRUE(config.missing);

    // Loaded from the file, the record replaces it.
    const std::string text = yaml();
    write(root / "config.yaml", text);
    ztl::Config loaded = ztl::Config::load(root / "config.yaml", nullptr);
    loaded.port = 4321;
    loaded.save();
    EXPECT_EQ(ztl::readFile(root / "config.yaml"), loaded.toYaml());
    // Reading the file again shows that the changed port reached the disk in a form load accepts.
    EXPECT_EQ(ztl::Config::load(root / "config.yaml", nullptr).port, 4321);
}

TEST_F(ConfigTest, SaveYamlWritesTheTextByteForByte) {
    const ztl::Config config = ztl::Config::load(root / "config.yaml", nullptr);
    // A comment, a CRLF line end and a non-ASCII letter would each be at risk if the text were
    // parsed and written out again.
    const std::string text = "# kept as written\r\napp:\n  port: 1 # comment\n\xC3\xA4\n";
    config.saveYaml(text);
    EXPECT_EQ(ztl::readFile(root / "config.yaml"), text);
    // This is no valid configuration, yet it is saved: saveYaml does not validate, so a caller has
    // to do that beforehand through load.
    config.saveYaml("second\n");
    EXPECT_EQ(ztl::readFile(root / "config.yaml"), "second\n");
    EXPECT_EQ(entries(), (std::set<std::string>{"config.yaml", "lang", "plugins", "themes"}));
}

TEST_F(ConfigTest, SavedFilesSurviveAPowerCut) {
    // The temporary file's contents reach the disk before the rename, and the folder's
    // entries after it; otherwise a power cut can leave an empty or no configuration.
    const fs::path folder = fs::canonical(root);
    const std::string text = yaml();
    write(root / "old.yaml", text);
    const struct {
        const char* name;
        fs::path file;
        bool fromFile;
    } cases[] = {
        {"created", folder / "config.yaml", false},
        {"replaced", folder / "old.yaml", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ztl::Config config = ztl::Config::load(c.file, nullptr);
        ASSERT_EQ(config.missing, !c.fromFile);
        // Drops what earlier tests and cases recorded, so that only the save below is counted.
        diskCalls().clear();
        // Without a file, save() must not replace one that appears meanwhile: another move.
        if (c.fromFile)
            config.saveYaml(text);
        else
            config.save();
        const std::vector<std::string> calls = diskCalls();
        // Has to stop the test on a mismatch, because the lines below index all three entries.
        ASSERT_EQ(calls.size(), 3u) << testing::PrintToString(calls);
        // The temporary file is named after the target plus a dot and a token, so it lies in the
        // same folder and the rename stays within one file system.
        const std::string prefix = "fsync " + c.file.string() + ".";
        ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
        // Skips the six characters of "fsync " and leaves the path of the temporary file.
        const std::string temporary = calls[0].substr(6);
        // The 65 extra characters are the dot and a token of 64.
        EXPECT_EQ(temporary.size(), c.file.string().size() + 65);
        EXPECT_EQ(calls[1], "move " + temporary + " " + c.file.string());
        // Syncing the folder comes last, since only then does it hold the new name.
        EXPECT_EQ(calls[2], "fsync " + folder.string());
        EXPECT_EQ(ztl::readFile(c.file), c.fromFile ? text : config.toYaml());
    }
}

TEST_F(ConfigTest, FailedWritesLeaveNothingBehind) {
    // The folder has gone since loading: the temporary file cannot be opened.
    fs::create_directories(root / "gone");
    // The folder has to exist at this point, as load rejects a missing file in a missing folder;
    // it is removed only afterwards.
    const ztl::Config orphan = ztl::Config::load(root / "gone/config.yaml", nullptr);
    fs::remove(root / "gone");
    // The stream is set to throw on failure, so the failed open is reported as the stream's own
    // exception and not as the system_error of the later steps.
    EXPECT_THROW(orphan.saveYaml("x\n"), std::ios_base::failure);
    EXPECT_FALSE(fs::exists(root / "gone"));

    // The target is a folder: the rename fails and the temporary file is removed.
    fs::create_directories(root / "config.yaml");
    // A file inside shows afterwards that the folder at the target was left alone.
    write(root / "config.yaml/inside", "kept");
    const std::string text = yaml();
    // Passing a text keeps load from reading the path, which would fail on a folder.
    const ztl::Config config = ztl::Config::load(root / "config.yaml", &text);
    try {
        config.saveYaml("x\n");
        FAIL() << "saved onto a folder";
    } catch (const std::system_error& error) {
        // A system_error appends the system's description to the given text, so the message shows
        // both what failed and why.
        EXPECT_EQ(std::string(error.what()), "Cannot save config.yaml: Is a directory");
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"config.yaml", "lang", "plugins", "themes"}));
    EXPECT_EQ(ztl::readFile(root / "config.yaml/inside"), "kept");
}

}  // namespace
