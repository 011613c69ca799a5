#include "platform/linux/error_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <string>

namespace nimbo::platform::linux_edition {
namespace {

struct DialogJob {
    std::string text;
    std::string caption;
    bool offers_retry = false;
    std::promise<bool> closed;
};

bool run_dialog(const DialogJob& job) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               job.offers_retry ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK,
                                               "%s", job.text.c_str());
    if (job.offers_retry) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Закрити", GTK_RESPONSE_CLOSE,
                               "Спробувати ще раз", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), job.caption.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_ACCEPT;
}

gboolean run_dialog_on_main_loop(gpointer data) {
    auto* job = static_cast<DialogJob*>(data);
    job->closed.set_value(run_dialog(*job));
    return G_SOURCE_REMOVE;
}

bool show_dialog(DialogJob job) {
    // Without a display there is nobody to show a box to; keep the text visible.
    if (gdk_display_get_default() == nullptr) {
        std::fprintf(stderr, "%s: %s\n", job.caption.c_str(), job.text.c_str());
        return false;
    }
    if (g_main_context_is_owner(g_main_context_default())) {
        return run_dialog(job);
    }
    auto closed = job.closed.get_future();
    g_main_context_invoke(nullptr, run_dialog_on_main_loop, &job);
    return closed.get();
}

}  // namespace

void GtkErrorBox::show_error(std::string_view text, std::string_view caption) {
    show_dialog({std::string(text), std::string(caption), false, {}});
}

bool GtkErrorBox::ask_retry(std::string_view text, std::string_view caption) {
    return show_dialog({std::string(text), std::string(caption), true, {}});
}

}  // namespace nimbo::platform::linux_edition
