// zentally-tray.exe: a notification-area icon without a main window. Its menu opens the
// ledger in the default browser, starts and stops the server, edits config.yaml in a
// modeless dialog and shows About. One copy per user session (named mutex); everything
// runs on the window thread, with a 100 ms timer driving the server's supervision.
#include <windows.h>
// windows.h first: the shell's header needs its types.
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/launcher.h"
#include "platform/platform.h"
#include "tray/tray.h"
#include "tray/win/resource.h"

namespace {

namespace fs = std::filesystem;

// The class name is also how tray_check.cpp finds the tray's window, so a change here has to be
// made there too.
constexpr const wchar_t* trayClass = L"Zentally.WinHelper";
// Messages from WM_APP upwards are free for a program's own use. The shell sends this one for
// events on the icon, and tray_check.cpp posts the same number to open the menu.
constexpr UINT trayMessage = WM_APP + 1;
constexpr UINT iconId = 1;
constexpr UINT_PTR timerId = 1;
constexpr UINT timerPeriodMs = 100;

// tray_check.cpp sends these numbers as literals, so they must stay in step with it. None may be
// 0, which showMenu() reads as a menu closed without a choice.
enum Command : UINT {
    commandOpen = 2001,
    commandStartStop = 2002,
    commandConfiguration = 2003,
    commandAbout = 2004,
    commandExit = 2005,
};

// UTF-8 to UTF-16, refusing invalid UTF-8.
std::wstring widen(const std::string& text) {
    // The conversion call reports a length of 0 as an error, so empty text has to be answered
    // before it.
    if (text.empty()) return {};
    // The first call measures and the second converts. The explicit length keeps a terminator out
    // of the count: the two bytes of "ü" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw ztl::platform::systemError("Cannot read UTF-8 text");
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

// UTF-16 to UTF-8, refusing unpaired surrogates.
std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) throw ztl::platform::systemError("Cannot encode the configuration as UTF-8");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Runs inside catch handlers. widen() throws when the error's text is not valid UTF-8; the bytes
// are then shown through the ANSI box, so the user still gets a message.
void showError(HWND owner, const std::exception& error) {
    try {
        MessageBoxW(owner, widen(error.what()).c_str(), L"Zentally", MB_OK | MB_ICONERROR);
    } catch (const std::exception&) {
        MessageBoxA(owner, error.what(), "Zentally", MB_OK | MB_ICONERROR);
    }
}

void openInBrowser(const std::string& url) {
    // ShellExecuteW returns a number dressed as a handle: values above 32 mean success, the rest
    // are error codes.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) throw std::runtime_error("Cannot open the default browser");
}

// The edit control shows Windows line ends; the file keeps Unix ones.
std::wstring withCrLf(const std::wstring& text) {
    std::wstring result;
    // Leaves room for one added CR per 16 characters, so 1600 characters reserve 1700. It is just
    // a hint; shorter lines make the string grow.
    result.reserve(text.size() + text.size() / 16);
    for (wchar_t c : text) {
        // Dropping each CR and adding one before every LF makes "a\nb" and "a\r\nb" both come out
        // as "a\r\nb", with no CR doubled.
        if (c == L'\r') continue;
        if (c == L'\n') result += L'\r';
        result += c;
    }
    return result;
}

// Undoes withCrLf() before saving. Working on UTF-8 bytes is fine, since the byte of a CR does not
// occur inside a multi-byte character.
std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::wstring controlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(control);
    // GetWindowTextW also writes a terminator, hence the extra character. The reported length can
    // exceed the real one, so the string is cut to what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
    return text;
}

struct TrayApp {
    explicit TrayApp(HINSTANCE instance, fs::path configFile)
        : instance(instance),
          configFile(configFile),
          editor(std::move(configFile)),
          server(ztl::platform::executablePath().parent_path() / L"zentally.exe", openInBrowser,
                 [this](const std::string& text) {
                     MessageBoxW(dialog ? dialog : window, widen(text).c_str(), L"Zentally",
                                 MB_OK | MB_ICONINFORMATION);
                 }) {}

    HINSTANCE instance;
    // Null until CreateWindowExW has returned and again after WM_DESTROY, which tells run()
    // whether there is still a window to destroy.
    HWND window = nullptr;
    // Null while no editor is open. openConfiguration() sets it and the dialog's own WM_DESTROY
    // clears it.
    HWND dialog = nullptr;
    UINT taskbarCreated = 0;
    NOTIFYICONDATAW notifyIcon{};
    // Must stay declared before `editor`: members are initialized in this order, and the
    // constructor copies its parameter here before moving it into the editor.
    fs::path configFile;
    ztl::ConfigEditor editor;  // the file's text as last read or written
    std::wstring editorText;   // the editor's text as last loaded or saved, CRLF line ends
    ztl::ServerProcess server;

    // Adds the icon and asks for the current notification behaviour; a shell that
    // refuses it gets the old mouse messages (version 0).
    void addIcon() {
        if (!Shell_NotifyIconW(NIM_ADD, &notifyIcon))
            throw ztl::platform::systemError("Cannot add the Zentally tray icon");
        // A newly added icon starts with the old behaviour, so the version is requested after
        // every add. handle() reads uVersion to decode the icon's messages.
        notifyIcon.uVersion = NOTIFYICON_VERSION_4;
        if (!Shell_NotifyIconW(NIM_SETVERSION, &notifyIcon)) notifyIcon.uVersion = 0;
    }

    void showMenu() {
        HMENU menu = CreatePopupMenu();
        if (!menu) throw ztl::platform::systemError("Cannot create the tray menu");
        AppendMenuW(menu, MF_STRING, commandOpen, L"Open Zentally");
        AppendMenuW(menu, MF_STRING, commandStartStop,
                    server.running() ? L"Stop Zentally" : L"Start Zentally");
        AppendMenuW(menu, MF_STRING, commandConfiguration, L"Configuration\u2026");
        AppendMenuW(menu, MF_STRING, commandAbout, L"About");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, commandExit, L"Exit");
        // FALSE means the item is named by its command id, not by its position.
        SetMenuDefaultItem(menu, commandOpen, FALSE);
        POINT cursor{};
        GetCursorPos(&cursor);
        // Without the window in the foreground, the menu would stay open when the user clicks
        // elsewhere. The WM_NULL posted afterwards belongs to the same well-known recipe.
        SetForegroundWindow(window);
        // TPM_RETURNCMD makes the call wait and return the chosen id instead of posting a command;
        // 0 means nothing was chosen.
        const UINT chosen =
            static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                             cursor.x, cursor.y, 0, window, nullptr));
        DestroyMenu(menu);
        PostMessageW(window, WM_NULL, 0, 0);
        if (chosen != 0) SendMessageW(window, WM_COMMAND, chosen, 0);
    }

    void openConfiguration();
    void command(UINT id);
};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Validates and writes the editor's text; nothing is written when it is unchanged and the
// file exists.
void saveConfig(HWND dialog) {
    auto* app = reinterpret_cast<TrayApp*>(GetWindowLongPtrW(dialog, DWLP_USER));
    const std::wstring text = controlText(dialog, IDC_CONFIG_TEXT);
    // Both sides have CRLF line ends, so they compare directly. Without a file the save goes on
    // even for untouched text, which lets the user write the defaults as they stand.
    if (text == app->editorText && app->editor.fileKnown()) return;
    // A throw from here leaves editorText as it was, so the next attempt still counts the text as
    // changed.
    app->editor.save(withoutCr(narrow(text)));
    app->editorText = text;
}

void TrayApp::openConfiguration() {
    // With a dialog already open, the command just brings it forward; the file is not reloaded and
    // unsaved edits stay.
    if (!dialog) {
        // The text must be ready before the dialog is created: WM_INITDIALOG runs inside
        // CreateDialogParamW and fills the control from editorText.
        editorText = withCrLf(widen(editor.load()));
        dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_CONFIGURATION), window,
                                    dialogProc, reinterpret_cast<LPARAM>(this));
        if (!dialog) throw ztl::platform::systemError("Cannot open the configuration dialog");
    }
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
}

void TrayApp::command(UINT id) {
    switch (id) {
        case commandOpen:
            server.open(configFile);
            break;
        case commandStartStop:
            server.toggle(configFile);
            break;
        case commandConfiguration:
            openConfiguration();
            break;
        case commandAbout:
            MessageBoxW(window, widen(ztl::aboutText).c_str(), L"About Zentally",
                        MB_OK | MB_ICONINFORMATION);
            break;
        case commandExit:
            DestroyWindow(window);
            break;
        default:
            break;
    }
}

LRESULT handle(TrayApp& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The message number is 0 if registering it failed, and 0 is also WM_NULL, which showMenu()
    // posts. The second test keeps that from adding the icon again.
    if (message == app.taskbarCreated && app.taskbarCreated != 0) {
        app.addIcon();
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            if (wParam == timerId) app.server.poll();
            return 0;
        case trayMessage: {
            // Under version 4 the low word of lParam holds the event and the high word the icon's
            // id; before it, lParam is the mouse message alone. MAKELPARAM(WM_CONTEXTMENU, 1)
            // therefore means the menu was asked for on icon 1.
            const UINT event = app.notifyIcon.uVersion == NOTIFYICON_VERSION_4
                                   ? LOWORD(static_cast<DWORD>(lParam))
                                   : static_cast<UINT>(lParam);
            const bool menu = app.notifyIcon.uVersion == NOTIFYICON_VERSION_4
                                  ? event == WM_CONTEXTMENU
                                  : event == WM_RBUTTONUP;
            // NIN_SELECT comes from the mouse and NIN_KEYSELECT from the keyboard; the old
            // behaviour has the button release instead.
            const bool select = app.notifyIcon.uVersion == NOTIFYICON_VERSION_4
                                    ? event == NIN_SELECT || event == NIN_KEYSELECT
                                    : event == WM_LBUTTONUP;
            if (menu)
                app.showMenu();
            else if (select)
                app.command(commandOpen);
            return 0;
        }
        case WM_COMMAND:
            app.command(LOWORD(wParam));
            return 0;
        case WM_ENDSESSION:
            // A zero wParam means the session is not ending after all. Otherwise Windows may end
            // the process once this returns, so the server is stopped before answering.
            if (wParam) app.server.stop();
            return 0;
        case WM_DESTROY:
            // The timer and icon go first because stop() can block for up to 5000 + 1000 ms with
            // the default limits; the icon does not linger meanwhile.
            KillTimer(window, timerId);
            Shell_NotifyIconW(NIM_DELETE, &app.notifyIcon);
            if (app.server.exists()) app.server.stop();
            app.window = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Finds the TrayApp for a window and keeps exceptions from passing through Windows' own calling
// code. Messages that arrive before WM_NCCREATE has stored the pointer get the default handling.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* app = reinterpret_cast<TrayApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!app) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return handle(*app, window, message, wParam, lParam);
    } catch (const std::exception& error) {
        showError(app->dialog ? app->dialog : window, error);
        return 0;
    }
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* app = reinterpret_cast<TrayApp*>(lParam);
            // Stored for saveConfig() and WM_DESTROY, which receive no pointer of their own.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            // The program's icon in the caption and the window list.
            HICON icon = LoadIconW(app->instance, MAKEINTRESOURCEW(IDI_ZENTALLY));
            SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SetDlgItemTextW(dialog, IDC_CONFIG_PATH, app->configFile.c_str());
            HWND text = GetDlgItem(dialog, IDC_CONFIG_TEXT);
            // Zero raises the limit to the control's maximum; the default would stop typing in a
            // long configuration.
            SendMessageW(text, EM_SETLIMITTEXT, 0, 0);
            SendMessageW(text, WM_SETFONT,
                         reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)), TRUE);
            SetWindowTextW(text, app->editorText.c_str());
            SetFocus(text);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDC_APPLY:
                    try {
                        // A failed save throws past the DestroyWindow, so the dialog stays open
                        // with the user's text, for OK as well as Apply.
                        saveConfig(dialog);
                        if (LOWORD(wParam) == IDOK) DestroyWindow(dialog);
                    } catch (const std::exception& error) {
                        showError(dialog, error);
                    }
                    return TRUE;
                case IDCANCEL:
                    DestroyWindow(dialog);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            // A modeless dialog is ended with DestroyWindow; EndDialog is for modal ones.
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            // Clearing the pointer stops the message loop from using a dead handle and lets the
            // next Configuration command create a new dialog. The pointer is null if WM_INITDIALOG
            // never ran.
            if (auto* app = reinterpret_cast<TrayApp*>(GetWindowLongPtrW(dialog, DWLP_USER)))
                app->dialog = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

int run(HINSTANCE instance) {
    try {
        // Declared before `app`, so it is released after it: a new copy cannot start while this
        // one still owns a server.
        const std::optional<ztl::platform::InstanceLock> lock =
            ztl::platform::InstanceLock::acquire({});
        if (!lock) return 0;  // another copy runs
        std::optional<TrayApp> app;
        const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        app.emplace(instance, ztl::platform::userConfigDirectory() / L"config.yaml");
        app->taskbarCreated = taskbarCreated;

        HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_ZENTALLY));
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = icon;
        windowClass.lpszClassName = trayClass;
        if (!RegisterClassExW(&windowClass))
            throw ztl::platform::systemError("Cannot register the Zentally tray window");
        // An ordinary top-level window that is never shown, rather than a message-only one, which
        // would miss the shell's TaskbarCreated broadcast. The last argument reaches windowProc
        // through WM_NCCREATE.
        app->window = CreateWindowExW(WS_EX_TOOLWINDOW, trayClass, L"Zentally", 0, 0, 0, 0, 0,
                                      nullptr, nullptr, instance, &*app);
        if (!app->window)
            throw ztl::platform::systemError("Cannot create the Zentally tray window");

        NOTIFYICONDATAW& notifyIcon = app->notifyIcon;
        notifyIcon.cbSize = sizeof notifyIcon;
        notifyIcon.hWnd = app->window;
        notifyIcon.uID = iconId;
        notifyIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        notifyIcon.uCallbackMessage = trayMessage;
        notifyIcon.hIcon = icon;
        wcscpy_s(notifyIcon.szTip, L"Zentally");
        app->addIcon();

        if (!SetTimer(app->window, timerId, timerPeriodMs, nullptr))
            throw ztl::platform::systemError("Cannot monitor the server");

        MSG message{};
        while (true) {
            // The result has three cases: -1 for an error, 0 for WM_QUIT and anything else for a
            // message.
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == -1)
                throw ztl::platform::systemError("Cannot read the Zentally window messages");
            if (got == 0) break;
            // Gives the modeless dialog its Tab, Enter and Esc keys. A message handled here must
            // not be dispatched a second time.
            if (app->dialog && IsDialogMessageW(app->dialog, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // After Exit, WM_DESTROY has normally done both steps already; they matter when the loop
        // ends by a WM_QUIT from elsewhere.
        if (app->window) DestroyWindow(app->window);
        if (app->server.exists()) app->server.stop();
        return static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        showError(nullptr, error);
        return 1;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return run(instance); }
