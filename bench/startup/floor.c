/* The floor of this stack: the smallest WebKitGTK window that loads a blank
 * page. It prints "shown" once the page has loaded and the window is mapped.
 *
 *   floor        painted as WebKitGTK chooses by default (composited on the GPU
 *                where it can, else its own fallback)
 *   floor --cpu  painted on the CPU, hardware acceleration policy NEVER, as
 *                the launcher paints */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
    (void)view;
    if (event == WEBKIT_LOAD_FINISHED) {
        gtk_widget_show_all(GTK_WIDGET(window));
        printf("shown\n");
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    int cpu = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--cpu") == 0) {
            cpu = 1;
        } else {
            fprintf(stderr, "usage: %s [--cpu]\n", argv[0]);
            return 2;
        }
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1108, 720);
    GtkWidget *view = webkit_web_view_new();
    if (cpu) {
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body style='background:#000'></body></html>", NULL);
    gtk_main();
    return 0;
}
