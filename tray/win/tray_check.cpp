// Drives the real zentally-tray.exe as a user would through its menu: finds its windows by
// class and title and sends them the commands the menu and the dialog's buttons send.
// Checks that the tray starts and a second copy ends at once with 0, that the configuration
// dialog shows the defaults with Windows line ends, refuses an invalid text with the
// configuration's message, and saves exactly the edited bytes; that About shows its text;
// that Start runs zentally.exe, which answers; that a zentally.exe started on its own for
// the same configuration is opened rather than doubled, and left running; and that Exit ends
// both with 0.
// Every wait is bounded. Exit code 0 when all checks pass.
//
// `tray_check --show dialog|about` instead opens that window, prints its screen rectangle
// ("left top right bottom"), waits for a line on standard input (at most a minute) and
// quits the tray: for taking screenshots.
#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old socket header.
#include <windows.h>
// windows.h first: the shell's headers need its types.
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "core/version.h"
#include "server/test_client.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto patience = 30s;
int failures = 0;

void check(bool ok, const std::string& what) {
    std::cout << (ok ? "ok:   " : "FAIL: ") << what << std::endl;
    if (!ok) ++failures;
}

// Polls `done` every 50 ms until it holds or `limit` has passed.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = patience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// A window's text read through WM_GETTEXT, which the system carries across processes.
std::wstring textOf(HWND window) {
    if (!window) return {};
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

// A dialog-class window (dialogs and message boxes) with this title, in any process.
HWND dialogTitled(const wchar_t* title) { return FindWindowW(L"#32770", title); }

HWND trayWindow() { return FindWindowW(L"Zentally.WinHelper", nullptr); }

// The text of a message box: its longest static text (the other one holds the icon).
std::wstring messageText(HWND box) {
    std::wstring longest;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (_wcsicmp(name, L"Static") == 0) {
                std::wstring text = textOf(child);
                auto& best = *reinterpret_cast<std::wstring*>(found);
                if (text.size() > best.size()) best = std::move(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return longest;
}

// Waits for the dialog to be shown: it exists before its controls have their text.
HWND waitForDialog(const wchar_t* title) {
    HWND found = nullptr;
    eventually([&] { return (found = dialogTitled(title)) != nullptr && IsWindowVisible(found); });
    return found && IsWindowVisible(found) ? found : nullptr;
}

fs::path localAppData() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder))) {
        CoTaskMemFree(folder);
        return {};
    }
    fs::path path(folder);
    CoTaskMemFree(folder);
    return path;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A started program, ended when the check ends however it ends.
class Process {
public:
    explicit Process(const fs::path& program, const std::wstring& arguments = L"") {
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        if (!arguments.empty()) commandLine += L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                            nullptr, nullptr, &startup, &info))
            info = {};
    }
    explicit Process(DWORD id) {
        info.hProcess = OpenProcess(
            SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
        info.dwProcessId = id;
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (info.hProcess && !ended(0ms)) TerminateProcess(info.hProcess, 1);
        if (info.hThread) CloseHandle(info.hThread);
        if (info.hProcess) CloseHandle(info.hProcess);
    }
    bool started() const { return info.hProcess != nullptr; }
    DWORD id() const { return info.dwProcessId; }
    bool ended(std::chrono::milliseconds limit) const {
        return info.hProcess &&
               WaitForSingleObject(info.hProcess, static_cast<DWORD>(limit.count())) ==
                   WAIT_OBJECT_0;
    }
    DWORD exitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION info{};
};

// The id of a running child of `parent` with this program name, 0 when none.
DWORD childNamed(DWORD parent, const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, name) == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

// The body of GET /api/v1/system/health, empty when nothing answers.
std::string health(std::uint16_t port) {
    const std::string raw = ztl::client::exchange(
        port,
        "GET /api/v1/system/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
            "\r\nConnection: close\r\n\r\n",
        std::chrono::milliseconds(5000));
    if (raw.rfind("HTTP/1.1 200", 0) != 0) return {};
    const std::size_t body = raw.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : raw.substr(body + 4);
}

std::wstring replaced(std::wstring text, const std::wstring& from, const std::wstring& to) {
    const std::size_t at = text.find(from);
    if (at != std::wstring::npos) text.replace(at, from.size(), to);
    return text;
}

bool onlyCrLf(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) return false;
    return text.find(L"\r\n") != std::wstring::npos;
}

void setText(HWND control, const std::wstring& text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void command(HWND window, WPARAM id) { PostMessageW(window, WM_COMMAND, id, 0); }

// Starts the tray and waits for its window; reports what stands in the way otherwise.
HWND startTray(Process& tray) {
    HWND window = nullptr;
    eventually([&] { return (window = trayWindow()) != nullptr || tray.ended(0ms); });
    if (!window) {
        const HWND error = dialogTitled(L"Zentally");
        std::cout << "the tray did not come up"
                  << (tray.ended(0ms) ? ", exit code " + std::to_string(tray.exitCode()) : "")
                  << (error ? ", showing: " + narrow(messageText(error)) : "") << std::endl;
    }
    return window;
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Under Wine, makes the browser a stand-in that notes the addresses it is asked to open
// (ZENTALLY_BROWSER names it, ZENTALLY_BROWSER_LOG its notes); gives the notes' file, empty
// elsewhere or without the stand-in.
fs::path browserStandIn() {
    const wchar_t* browser = _wgetenv(L"ZENTALLY_BROWSER");
    const wchar_t* log = _wgetenv(L"ZENTALLY_BROWSER_LOG");
    if (!underWine() || !browser || !log) return {};
    const std::wstring value(browser);
    if (RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", L"Browsers", REG_SZ,
                        value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        return {};
    std::error_code ignored;
    fs::remove(log, ignored);
    return log;
}

int show(const fs::path& trayProgram, const std::wstring& what) {
    std::error_code ignored;
    fs::remove(localAppData() / L"Zentally" / L"config.yaml", ignored);
    Process tray(trayProgram);
    const HWND window = startTray(tray);
    if (!window) return 1;
    command(window, what == L"about" ? 2004 : 2003);
    const HWND shown =
        waitForDialog(what == L"about" ? L"About Zentally" : L"Zentally Configuration");
    if (!shown) return 1;
    if (what != L"about") {
        // The defaults name the data beside the program; shown as an installed copy's.
        const std::wstring share = (trayProgram.parent_path() / L"share" / L"zentally").wstring();
        std::wstring text = textOf(GetDlgItem(shown, 1002));
        for (std::size_t at; (at = text.find(share)) != std::wstring::npos;)
            text.replace(at, share.size(), L"C:\\Program Files\\Zentally\\share\\zentally");
        setText(GetDlgItem(shown, 1002), text);
    }
    std::this_thread::sleep_for(1s);  // painted
    RECT rect{};
    GetWindowRect(shown, &rect);
    std::cout << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom
              << std::endl;
    std::thread([] {
        std::this_thread::sleep_for(60s);
        ExitProcess(1);
    }).detach();
    std::string line;
    std::getline(std::cin, line);
    PostMessageW(shown, WM_COMMAND, what == L"about" ? IDOK : IDCANCEL, 0);
    command(window, 2005);
    return tray.ended(20000ms) ? 0 : 1;
}

int run(const fs::path& trayProgram) {
    const fs::path folder = localAppData() / L"Zentally";
    const fs::path configFile = folder / L"config.yaml";
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    check(trayWindow() == nullptr, "no tray runs before the check");
    Process tray(trayProgram);
    check(tray.started(), "the tray program starts");
    const HWND window = startTray(tray);
    check(window != nullptr, "the tray window appears");
    if (!window) return 1;
    check(fs::is_directory(folder), "the configuration folder is made, the file is not");
    check(!fs::exists(configFile), "no config.yaml before the editor saves one");

    {
        Process second(trayProgram);
        check(second.started() && second.ended(20000ms) && second.exitCode() == 0,
              "a second copy ends at once with 0");
        check(trayWindow() == window && !tray.ended(0ms), "the first copy is left alone");
    }

    // The editor without a file shows the defaults, with Windows line ends.
    command(window, 2003);
    HWND dialog = waitForDialog(L"Zentally Configuration");
    check(dialog != nullptr, "Configuration opens the dialog");
    if (!dialog) return 1;
    check(textOf(GetDlgItem(dialog, 1001)) == configFile.wstring(), "the dialog names config.yaml");
    const std::wstring defaults = textOf(GetDlgItem(dialog, 1002));
    check(defaults.find(L"port: 8080") != std::wstring::npos, "the dialog shows the defaults");
    check(onlyCrLf(defaults), "the editor's lines end in CR LF");

    // An invalid configuration is refused with its message; nothing is written and the
    // dialog keeps the text.
    const std::wstring invalid = replaced(defaults, L"port: 8080", L"port: 0");
    setText(GetDlgItem(dialog, 1002), invalid);
    command(dialog, 1003);
    const HWND error = waitForDialog(L"Zentally");
    check(error != nullptr, "Apply of port 0 shows an error");
    if (error) {
        const std::string message = narrow(messageText(error));
        check(message.find("app.host and app.port must specify a listening address") !=
                  std::string::npos,
              "the error is the configuration's message: " + message);
        command(error, IDOK);
        check(eventually([&] { return dialogTitled(L"Zentally") == nullptr; }),
              "the error box closes");
    }
    check(!fs::exists(configFile), "nothing is written for an invalid text");
    check(textOf(GetDlgItem(dialog, 1002)) == invalid, "the dialog keeps the user's text");

    // OK writes exactly the edited text, as UTF-8 with Unix line ends, and closes.
    const std::uint16_t port = ztl::client::BoundSocket(false).port;
    const std::wstring edited =
        L"# Haushaltsbuch f\u00fcr J\u00f6rg\r\n" +
        replaced(defaults, L"port: 8080", L"port: " + std::to_wstring(port));
    setText(GetDlgItem(dialog, 1002), edited);
    command(dialog, IDOK);
    check(eventually([&] { return dialogTitled(L"Zentally Configuration") == nullptr; }),
          "OK closes the dialog");
    std::string expected = narrow(edited);
    std::erase(expected, '\r');
    check(readBytes(configFile) == expected, "config.yaml holds the edited text, LF line ends");

    // Reopened, the dialog shows the file as saved.
    command(window, 2003);
    dialog = waitForDialog(L"Zentally Configuration");
    check(dialog && textOf(GetDlgItem(dialog, 1002)) == edited,
          "reopened, the dialog shows the file");
    if (dialog) {
        command(dialog, IDCANCEL);
        check(eventually([&] { return dialogTitled(L"Zentally Configuration") == nullptr; }),
              "Cancel closes the dialog");
    }

    // After the shell restarts (it broadcasts "TaskbarCreated"), the icon is there again.
    // Whether the icon exists is asked by changing its tip, which fails for no icon.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_TIP;
    wcscpy_s(icon.szTip, L"Zentally");
    const auto iconShown = [&] { return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE; };
    check(iconShown(), "the tray icon is shown");
    check(Shell_NotifyIconW(NIM_DELETE, &icon) && !iconShown(), "the shell forgets the icon");
    PostMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    check(eventually(iconShown, 10000ms), "TaskbarCreated shows the icon again");
    check(dialogTitled(L"Zentally") == nullptr, "without an error");

    // The menu, opened as a right click on the icon opens it, chooses About with the keys.
    PostMessageW(window, WM_APP + 1, 1, MAKELPARAM(WM_CONTEXTMENU, 1));
    HWND menu = nullptr;
    check(eventually([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr; }),
          "the icon's context menu opens");
    if (menu) {
        for (int i = 0; i < 4; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        command(window, 2004);
    }
    const HWND about = waitForDialog(L"About Zentally");
    const std::string aboutText =
        std::string("Zentally ") + ztl::programVersion + "\n\nManage your finances privately";
    check(about && messageText(about) == std::wstring(aboutText.begin(), aboutText.end()),
          "About shows the version and the tagline");
    if (about) command(about, IDOK);

    // Open starts the server with the saved configuration and opens the browser once it is
    // ready, once however often it was chosen before. Under Wine the browser is a stand-in
    // that notes the address; elsewhere a real browser would open, so Start is used.
    const fs::path browserLog = browserStandIn();
    if (!browserLog.empty()) {
        command(window, 2001);
        command(window, 2001);
    } else {
        std::cout << "skip: Open (no stand-in browser outside Wine)" << std::endl;
        command(window, 2002);
    }
    std::string answer;
    check(eventually([&] { return !(answer = health(port)).empty(); }),
          "zentally.exe starts and answers health");
    check(answer.find("\"status\"") != std::string::npos, "health: " + answer);
    if (!browserLog.empty()) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/\n";
        eventually([&] { return !readBytes(browserLog).empty(); }, 10000ms);
        std::this_thread::sleep_for(500ms);  // time for a second, wrong opening
        const std::string opened = readBytes(browserLog);
        check(opened == url, "the browser opens the ledger once: " + opened);
    }
    {
        // Stop ends the server in an orderly way; Start runs a new one.
        const Process first(childNamed(tray.id(), L"zentally.exe"));
        check(first.started(), "zentally.exe is the tray's child");
        command(window, 2002);
        check(first.ended(10000ms) && first.exitCode() == 0, "Stop ends the server with 0");
        check(health(port).empty(), "nothing answers after Stop");

        // A server started on its own for the same configuration (by hand, as a service
        // would): Open opens it and says so, Start says that it runs, and the tray starts
        // none of its own beside it nor stops it.
        {
            const Process byHand(trayProgram.parent_path() / L"zentally.exe",
                                 L"-c \"" + configFile.wstring() + L"\"");
            check(eventually([&] { return !health(port).empty(); }),
                  "zentally.exe started on its own answers");
            if (!browserLog.empty()) {
                fs::remove(browserLog, ignored);
                command(window, 2001);
                const HWND notice = waitForDialog(L"Zentally");
                const std::string text = notice ? narrow(messageText(notice)) : "";
                check(text.rfind("Zentally was already running for this configuration", 0) == 0,
                      "Open says it opened the running server: " + text);
                if (notice) command(notice, IDOK);
                eventually([&] { return !readBytes(browserLog).empty(); }, 10000ms);
                check(readBytes(browserLog) == "http://127.0.0.1:" + std::to_string(port) + "/\n",
                      "the browser opens the running server");
            }
            check(eventually([&] { return dialogTitled(L"Zentally") == nullptr; }),
                  "the notice closes");
            command(window, 2002);
            const HWND notice = waitForDialog(L"Zentally");
            const std::string text = notice ? narrow(messageText(notice)) : "";
            check(text.rfind("Zentally is already running for this configuration", 0) == 0,
                  "Start says the server runs and cannot be stopped here: " + text);
            if (notice) command(notice, IDOK);
            check(eventually([&] { return dialogTitled(L"Zentally") == nullptr; }),
                  "the notice closes");
            check(childNamed(tray.id(), L"zentally.exe") == 0, "the tray started no server");
            check(!health(port).empty() && !byHand.ended(0ms),
                  "the server started on its own still runs");
        }
        check(eventually([&] { return health(port).empty(); }),
              "the server started on its own ends");
        command(window, 2002);
        check(eventually([&] { return !health(port).empty(); }), "Start runs it again");
    }
    const Process server(childNamed(tray.id(), L"zentally.exe"));
    check(server.started(), "the new zentally.exe is the tray's child");

    // Exit ends the tray and, in an orderly way, the server.
    command(window, 2005);
    check(tray.ended(20000ms) && tray.exitCode() == 0, "Exit ends the tray with 0");
    check(server.started() && server.ended(10000ms) && server.exitCode() == 0,
          "the server stops with 0");
    check(health(port).empty(), "nothing answers after Exit");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path trayProgram = fs::path(self).parent_path().parent_path() / L"zentally-tray.exe";
    if (argc == 3 && std::wstring(argv[1]) == L"--show") return show(trayProgram, argv[2]);
    if (argc != 1) return 2;
    const int result = run(trayProgram);
    std::cout << (result == 0 ? "all checks passed" : "checks failed") << std::endl;
    return result;
}
