#include "tray/gtk/dialogs.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace ztl::tray {
namespace {

constexpr const char* note = "Saved changes take effect the next time the server starts.";
// GTK's predefined response ids are negative, so a positive one cannot clash with them.
constexpr int applyResponse = 1;

void showMessage(GtkWindow* owner, GtkMessageType type, const char* title, const char* text) {
    // The text goes through "%s" because the function expects a format: a percent sign in an error
    // message must not be read as a directive.
    GtkWidget* box =
        gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), title);
    // Without an owner the box must still come up where the user looks.
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    // Blocks in a main loop of its own, so timers and signals still run meanwhile. Whatever the
    // answer, the box is destroyed afterwards, since gtk_dialog_run leaves that to the caller.
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

GtkWidget* leftLabel(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

}  // namespace

void showError(GtkWindow* owner, const std::exception& error) {
    std::string text = error.what();
    // GTK shows only UTF-8; a text that is not (a path, say) is shown byte for byte as
    // far as it can be.
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
        // Returns a new string in which invalid bytes are replaced; it is copied into `text`
        // before being freed.
        gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    showMessage(owner, GTK_MESSAGE_ERROR, "Zentally", text.c_str());
}

void showNotice(GtkWindow* owner, const std::string& text) {
    showMessage(owner, GTK_MESSAGE_INFO, "Zentally", text.c_str());
}

void showAbout() { showMessage(nullptr, GTK_MESSAGE_INFO, "About Zentally", aboutText.c_str()); }

ConfigurationDialog::ConfigurationDialog(ConfigEditor& editor, std::function<void()> closed)
    : editor(editor), closed(std::move(closed)) {
    // Loading and checking come before any widget is made: if either throws, the destructor does
    // not run and there is no window to clean up.
    const std::string text = editor.load();
    // Unlike an error message, this text is refused and not repaired, because a save would write
    // the repaired text to the file. The check also rejects zero bytes, which would cut the text
    // short when save() reads it back.
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
        throw std::runtime_error("Cannot read UTF-8 text");
    const std::string path = editor.file().string();

    dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Zentally Configuration");
    gtk_window_set_default_size(GTK_WINDOW(dialog), 640, 480);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Apply", applyResponse);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_set_spacing(GTK_BOX(content), 6);

    gtk_box_pack_start(GTK_BOX(content), leftLabel("Configuration file"), FALSE, FALSE, 0);
    GtkWidget* file = gtk_entry_new();
    // File names need not be UTF-8, so the path is converted for display only.
    gchar* shownPath = g_filename_display_name(path.c_str());
    gtk_entry_set_text(GTK_ENTRY(file), shownPath);
    g_free(shownPath);
    gtk_editable_set_editable(GTK_EDITABLE(file), FALSE);
    gtk_widget_set_can_focus(file, FALSE);
    gtk_box_pack_start(GTK_BOX(content), file, FALSE, FALSE, 0);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_NONE);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 4);
    buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<gint>(text.size()));
    GtkTextIter start;
    // Filling the buffer leaves the cursor behind the text; this puts it at the top.
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_place_cursor(buffer, &start);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_box_pack_start(GTK_BOX(content), scrolled, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(content), leftLabel(note), FALSE, FALSE, 0);

    // Both handlers keep `this` as their data, so the object must stay at its address while the
    // window lives.
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(onDestroy), this);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(view);
}

// After onDestroy the pointer is null and nothing is left to do. Otherwise the handlers are
// disconnected first, or destroying the window would run `closed` from within the destructor.
ConfigurationDialog::~ConfigurationDialog() {
    if (dialog == nullptr) return;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
}

void ConfigurationDialog::present() { gtk_window_present(GTK_WINDOW(dialog)); }

bool ConfigurationDialog::save() {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    const std::string yaml = text;
    g_free(text);
    // Errors are caught here because save() runs inside a GTK signal, and an exception must not
    // unwind through GTK's C code.
    try {
        editor.save(yaml);
        return true;
    } catch (const std::exception& error) {
        showError(GTK_WINDOW(dialog), error);
        return false;
    }
}

void ConfigurationDialog::onResponse(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<ConfigurationDialog*>(self);
    if (response == GTK_RESPONSE_OK || response == applyResponse) {
        // OK closes the window only after a successful save, while Apply leaves it open either
        // way. Destroying the window runs onDestroy at once, which may delete this object, so the
        // handler returns without using it again.
        if (dialog->save() && response == GTK_RESPONSE_OK) gtk_widget_destroy(dialog->dialog);
        return;
    }
    // Cancel, the close box and Escape.
    gtk_widget_destroy(dialog->dialog);
}

void ConfigurationDialog::onDestroy(GtkWidget*, gpointer self) {
    auto* dialog = static_cast<ConfigurationDialog*>(self);
    // Cleared before the callback runs, so that a destructor called from there does not destroy
    // the window a second time.
    dialog->dialog = nullptr;
    // May delete the object: nothing of it is touched afterwards.
    const std::function<void()> closed = dialog->closed;
    // Called through the local copy, because deleting the object also destroys its member while
    // the call is still running. The function must not be empty, as calling an empty std::function
    // throws.
    closed();
}

}  // namespace ztl::tray
