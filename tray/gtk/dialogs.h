// The tray's windows: error and About message boxes, and the one modeless configuration
// dialog over ConfigEditor. GTK's main thread only.
#pragma once

#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <string>

#include "tray/tray.h"

namespace ztl::tray {

// The exception's text in a modal error box titled "Zentally" over `owner` (may be null).
void showError(GtkWindow* owner, const std::exception& error);

// A text that reports no failure in a modal box titled "Zentally" over `owner` (may be null).
void showNotice(GtkWindow* owner, const std::string& text);

// The About box.
void showAbout();

// The configuration dialog: the file's path, the YAML text in a monospace editor, a note
// that changes apply at the next start, and OK, Cancel and Apply. A failed save is shown
// over the dialog, which keeps the user's text. `closed` runs when the dialog goes.
class ConfigurationDialog {
public:
    // Loads the editor's text (throws like ConfigEditor::load, or "Cannot read UTF-8 text")
    // and shows the dialog.
    ConfigurationDialog(ConfigEditor& editor, std::function<void()> closed);
    ConfigurationDialog(const ConfigurationDialog&) = delete;
    ConfigurationDialog& operator=(const ConfigurationDialog&) = delete;
    ~ConfigurationDialog();

    // Brings the open dialog to the front.
    void present();
    GtkWindow* window() const { return GTK_WINDOW(dialog); }

private:
    static void onResponse(GtkDialog* dialog, gint response, gpointer self);
    static void onDestroy(GtkWidget* widget, gpointer self);
    // True when the text was saved or needed no saving.
    bool save();

    ConfigEditor& editor;
    std::function<void()> closed;
    GtkWidget* dialog = nullptr;
    GtkTextBuffer* buffer = nullptr;
};

}  // namespace ztl::tray
