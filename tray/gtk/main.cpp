// zentally-tray: a tray icon (AppIndicator) with the menu that opens the ledger in the
// browser, starts and stops the server, edits the configuration and shows About. One
// instance per user; everything runs on GTK's main thread, a 100 ms timer drives the
// supervisor.
//
//   zentally-tray               the tray
//   zentally-tray --open        the tray, opening the ledger at once
//   zentally-tray --configure   only the configuration editor (no tray, no server)
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/launcher.h"
#include "platform/platform.h"
#include "tray/gtk/dialogs.h"
#include "tray/tray.h"

namespace ztl::tray {
namespace {

constexpr guint pollInterval = 100;  // milliseconds
constexpr const char* usage = "Usage: zentally-tray [--open | --configure]\n";

// Icons live in share/icons beside the program (build tree) or above it (installed).
std::filesystem::path iconDirectory(const std::filesystem::path& executable) {
    const std::filesystem::path directory = executable.parent_path();
    for (const char* relative : {"share/icons", "../share/icons"}) {
        const std::filesystem::path candidate = (directory / relative).lexically_normal();
        if (std::filesystem::exists(candidate / "hicolor/scalable/apps/zentally.svg"))
            return candidate;
    }
    return {};
}

void openInBrowser(const std::string& url) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    GError* error = nullptr;
    const gboolean launched =
        g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
    g_object_unref(context);
    if (!launched) {
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        g_clear_error(&error);
        throw std::runtime_error("Cannot open the default browser: " + reason);
    }
}

class TrayApp {
public:
    TrayApp(std::filesystem::path configFile, const std::filesystem::path& executable)
        : configFile(configFile),
          editor(configFile),
          server(executable.parent_path() / "zentally", openInBrowser,
                 [this](const std::string& text) {
                     showNotice(dialog ? dialog->window() : nullptr, text);
                 }) {}

    // The editor alone: the program ends when the dialog closes.
    void runEditorOnly() {
        openConfiguration([] { gtk_main_quit(); });
        gtk_main();
    }

    void runTray(const std::filesystem::path& icons, bool openAtOnce) {
        buildIndicator(icons);
        timer = g_timeout_add(pollInterval, onTimer, this);
        // The session's end and a plain kill ask for the same orderly exit as Exit.
        for (int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, onSignal, this);
        // From inside the main loop: a box it shows, and a quit while the box is up, need
        // the loop running.
        if (openAtOnce) g_idle_add(onOpenAtOnce, this);
        gtk_main();
        g_source_remove(timer);
        dialog.reset();
        // The server never outlives the tray: an orderly stop, a kill when it does not come.
        if (server.exists()) guard([this] { server.stop(); });
    }

private:
    void buildIndicator(const std::filesystem::path& icons) {
        menu = gtk_menu_new();
        GtkWidget* open =
            addItem("Open Zentally", [](TrayApp& app) { app.server.open(app.configFile); });
        toggle = addItem("Start Zentally", [](TrayApp& app) { app.server.toggle(app.configFile); });
        addItem("Configuration\u2026", [](TrayApp& app) { app.openConfiguration(nullptr); });
        addItem("About", [](TrayApp&) { showAbout(); });
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        addItem("Exit", [](TrayApp&) { quit(); });
        gtk_widget_show_all(menu);

        indicator = app_indicator_new_with_path(
            "zentally", "zentally", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icons.c_str());
        app_indicator_set_title(indicator, "Zentally");
        app_indicator_set_menu(indicator, GTK_MENU(menu));
        // A middle click (or the host's primary action) opens the ledger, like the
        // default item of the menu.
        app_indicator_set_secondary_activate_target(indicator, open);
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    }

    using Command = void (*)(TrayApp&);
    struct Binding {
        TrayApp* app;
        Command command;
    };

    GtkWidget* addItem(const char* label, Command command) {
        GtkWidget* item = gtk_menu_item_new_with_label(label);
        auto* binding = new Binding{this, command};
        g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* bound = static_cast<Binding*>(data);
                bound->app->guard([bound] { bound->command(*bound->app); });
            }),
            binding, +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); },
            GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        return item;
    }

    // Runs `work` and shows what it throws over the dialog when one is open.
    template <typename Work>
    void guard(Work work) {
        try {
            work();
        } catch (const std::exception& error) {
            showError(dialog ? dialog->window() : nullptr, error);
        }
        refreshMenu();
    }

    void openConfiguration(std::function<void()> closed) {
        if (!dialog) {
            dialog = std::make_unique<ConfigurationDialog>(editor, [this, closed] {
                dialog.reset();
                if (closed) closed();
            });
        }
        dialog->present();
    }

    // The Start/Stop item names what it will do; AppIndicator menus are built once, so
    // the label follows the server's state instead.
    void refreshMenu() {
        if (toggle == nullptr) return;
        const bool running = server.running();
        if (running == shownRunning) return;
        shownRunning = running;
        gtk_menu_item_set_label(GTK_MENU_ITEM(toggle),
                                running ? "Stop Zentally" : "Start Zentally");
    }

    static gboolean onTimer(gpointer self) {
        auto* app = static_cast<TrayApp*>(self);
        app->guard([app] { app->server.poll(); });
        return G_SOURCE_CONTINUE;
    }

    static gboolean onOpenAtOnce(gpointer self) {
        auto* app = static_cast<TrayApp*>(self);
        app->guard([app] { app->server.open(app->configFile); });
        return G_SOURCE_REMOVE;
    }

    static gboolean onSignal(gpointer) {
        quit();
        return G_SOURCE_CONTINUE;
    }

    // Ends the main loop. A message box waits on a loop of its own, which would hold the
    // quit (and so the server's stop) until someone answers it; at the session's end
    // nobody will, so every open box is answered here.
    static void quit() {
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window != nullptr; window = window->next) {
            if (GTK_IS_MESSAGE_DIALOG(window->data))
                gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_NONE);
        }
        g_list_free(windows);
        gtk_main_quit();
    }

    std::filesystem::path configFile;
    ConfigEditor editor;
    ServerProcess server;
    std::unique_ptr<ConfigurationDialog> dialog;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GtkWidget* toggle = nullptr;
    bool shownRunning = false;
    guint timer = 0;
};

int run(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << "zentally-tray: Cannot open the display\n";
        return 1;
    }
    const std::string option = argc == 2 ? argv[1] : "";
    if (argc > 2 || (argc == 2 && option != "--open" && option != "--configure")) {
        std::cerr << usage;
        return 2;
    }
    try {
        const std::filesystem::path folder = platform::userConfigDirectory();
        const std::filesystem::path executable = platform::executablePath();
        const std::filesystem::path icons = iconDirectory(executable);
        if (!icons.empty())
            gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
        gtk_window_set_default_icon_name("zentally");
        TrayApp app(folder / "config.yaml", executable);
        if (option == "--configure") {
            // The editor runs no server, so it needs no lock: two editors are kept apart
            // by the editor's own check for outside changes.
            app.runEditorOnly();
            return 0;
        }
        const std::optional<platform::InstanceLock> lock = platform::InstanceLock::acquire(folder);
        if (!lock) return 0;  // another tray runs for this user
        app.runTray(icons, option == "--open");
    } catch (const std::exception& error) {
        showError(nullptr, error);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace ztl::tray

int main(int argc, char** argv) { return ztl::tray::run(argc, argv); }
