#include "webhost/engine.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "base/product.hpp"
#include "webhost/assets.hpp"
#include "webhost/bridge.hpp"
#include "webhost/gtk/bridge_relay.hpp"
#include "webhost/gtk/folder_dialog.hpp"
#include "webhost/gtk/status_notifier.hpp"

namespace nimbo::webhost {
namespace {

class MainWindow;

class GtkEngine final : public Engine {
  public:
    // Both defined once MainWindow is complete.
    explicit GtkEngine(EngineEvents& events);
    ~GtkEngine() override;

    void post(std::function<void()> task) override;
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }
    bool in_nested_loop() const override { return g_main_depth() > 1; }
    std::expected<Window*, EngineFailure> create_window(const WindowSpec& wanted) override;
    void destroy_window() override;
    void reload_page() override;
    std::expected<void, std::string> create_tray(const TraySpec& wanted) override;
    void evaluate(const std::string& script) override;
    void choose_folder(const std::string& title,
                       std::function<void(std::optional<std::string>)> done) override;
    void shut_down() override {}

    EngineEvents& events() { return events_; }
    // Whether a hidden window could be brought back through the tray.
    bool tray_reachable() const { return tray_ && tray_->shown(); }
    void window_gone();
    void message_received(const char* text);

  private:
    EngineEvents& events_;
    std::unique_ptr<MainWindow> window_;
    bool window_alive_ = false;
    std::unique_ptr<gtk::StatusNotifierItem> tray_;
};

class MainWindow final : public Window {
  public:
    MainWindow(GtkEngine& engine, const WindowSpec& wanted, WebKitWebView* view)
        : engine_(engine), width_(wanted.width), height_(wanted.height), view_(view) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), wanted.title.c_str());
        gtk_window_set_role(GTK_WINDOW(window_), wanted.label.c_str());
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        // Fixed size comes from equal minimum and maximum size hints (see
        // apply_size): GTK's own fixed mode would size the window by what the
        // web view asks for instead of the size given.
        gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
        paint_black();
        set_icons();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
        apply_size();
        g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
        // The window exists on the display from the start, only unmapped.
        gtk_widget_realize(window_);
        center();
    }

    WebKitWebView* view() const { return view_; }
    void destroy() { gtk_widget_destroy(window_); }
    GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

    // Window
    void show() override { gtk_widget_show(window_); }
    void unminimize() override { gtk_window_deiconify(GTK_WINDOW(window_)); }
    void focus() override { gtk_window_present(GTK_WINDOW(window_)); }
    // Without a panel showing the tray icon, a hidden window could only come
    // back by starting the launcher again: it goes to the task bar instead.
    void hide() override {
        if (engine_.tray_reachable()) {
            gtk_widget_hide(window_);
        } else {
            gtk_window_iconify(GTK_WINDOW(window_));
        }
    }

    void minimize() override { gtk_window_iconify(GTK_WINDOW(window_)); }
    void close() override { gtk_window_close(GTK_WINDOW(window_)); }
    // A centred window stays centred through later size changes, until the
    // player moves it.
    void center() override {
        centred_ = true;
        move_to_centre();
    }
    void start_dragging() override {
        centred_ = false;
        GdkDisplay* display = gtk_widget_get_display(window_);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) {
            return;
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
    }
    void set_size(int width, int height) override {
        width_ = width;
        height_ = height;
        apply_size();
        if (centred_) {
            move_to_centre();
        }
    }
    void set_min_size(int width, int height) override {
        min_width_ = width;
        min_height_ = height;
        apply_size();
    }
    void set_resizable(bool resizable) override {
        resizable_ = resizable;
        apply_size();
    }
    std::optional<MonitorInfo> current_monitor() override {
        GdkMonitor* monitor = current_gdk_monitor();
        if (monitor == nullptr) {
            return std::nullopt;
        }
        GdkRectangle geometry;
        gdk_monitor_get_geometry(monitor, &geometry);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        return MonitorInfo{geometry.width * scale, geometry.height * scale, double(scale)};
    }

  private:
    // From the size asked for: GTK reports the old size until the window
    // manager has answered the resize.
    void move_to_centre() {
        GdkMonitor* monitor = current_gdk_monitor();
        if (monitor == nullptr) {
            return;
        }
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width_) / 2,
                        area.y + (area.height - height_) / 2);
    }

    // A fixed-size window keeps exactly its size, whatever its web view would
    // like; a resizable one may shrink down to its minimum size.
    void apply_size() {
        GdkGeometry hints{};
        auto flags = GdkWindowHints(0);
        if (!resizable_) {
            hints.min_width = hints.max_width = width_;
            hints.min_height = hints.max_height = height_;
            flags = GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
        } else if (min_width_ > 0 || min_height_ > 0) {
            hints.min_width = min_width_;
            hints.min_height = min_height_;
            flags = GDK_HINT_MIN_SIZE;
        }
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, flags);
        gtk_window_set_default_size(GTK_WINDOW(window_), width_, height_);
        gtk_window_resize(GTK_WINDOW(window_), width_, height_);
    }

    void set_icons() {
        GList* icons = nullptr;
        for (const EmbeddedFile& file : embedded_app_icons()) {
            if (GdkPixbuf* icon = pixbuf_of(file); icon != nullptr) {
                icons = g_list_append(icons, icon);
            }
        }
        gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
        g_list_free_full(icons, g_object_unref);
    }

    static GdkPixbuf* pixbuf_of(const EmbeddedFile& file) {
        auto png = decompress(file);
        if (!png) {
            return nullptr;
        }
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        GdkPixbuf* image = nullptr;
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()),
                                    png->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            image = gdk_pixbuf_loader_get_pixbuf(loader);
            g_object_ref(image);
        }
        g_object_unref(loader);
        return image;
    }

    void paint_black() {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                       GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
        webkit_web_view_set_background_color(view_, &black);
    }

    GdkMonitor* current_gdk_monitor() const {
        GdkDisplay* display = gtk_widget_get_display(window_);
        GdkWindow* gdk_window = gtk_widget_get_window(window_);
        GdkMonitor* monitor = gdk_window != nullptr
                                  ? gdk_display_get_monitor_at_window(display, gdk_window)
                                  : gdk_display_get_primary_monitor(display);
        if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        return monitor;
    }

    // The window stays until the host has decided.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<MainWindow*>(data)->engine_.events().close_requested();
        return TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        static_cast<MainWindow*>(data)->engine_.window_gone();
    }

    GtkEngine& engine_;
    GtkWidget* window_ = nullptr;
    int width_;
    int height_;
    int min_width_ = 0;
    int min_height_ = 0;
    bool resizable_ = false;
    bool centred_ = true;
    WebKitWebView* view_;
};

// Serves the embedded page with its security policy.
void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const PageResponse page = static_cast<GtkEngine*>(data)->events().resource_requested(
        webkit_uri_scheme_request_get_path(request));
    GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status),
                                          std::string(reason_phrase(page.status)).c_str());
    webkit_uri_scheme_response_set_content_type(response, page.media_type.c_str());
    // Once a response carries its own headers, WebKit reads the MIME type from
    // them alone (they start with it); without it the style sheet is refused
    // under nosniff.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response_headers(page)) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The web view stays on the application origin; links elsewhere open in the
// system's default handler.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri != nullptr ? uri : "";
    const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
                          ? NavigationKind::navigation
                          : NavigationKind::new_window;
    if (static_cast<GtkEngine*>(data)->events().navigation_requested(address, kind)) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    return TRUE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!jsc_value_is_string(value)) {
        return;
    }
    char* text = jsc_value_to_string(value);
    static_cast<GtkEngine*>(data)->message_received(text);
    g_free(text);
}

std::string termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "the web process crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "the web process went over its memory limit";
        default:
            return "the web process was ended";
    }
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    static_cast<GtkEngine*>(data)->events().page_crashed(termination_text(reason));
}

// Only the page itself failing counts: a load replaced by another, or a
// refused address, is no failure of it. The view's own error page would show
// a browser's text in English, so the core decides what the player sees.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                        gpointer data) {
    if (failing_uri == nullptr || !is_app_url(failing_uri) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        return FALSE;
    }
    static_cast<GtkEngine*>(data)->events().page_failed(error != nullptr ? error->message : "");
    return TRUE;
}

// The web process weighs its own memory every ten seconds. A page as small
// as ours always lies above the conservative mark, so each weighing hands back
// what caches and the allocator keep beyond the live page (some 14 MiB after
// the start); the strict mark, which also drops decoded pictures, lies at
// twice what the page holds. No mark ends the process.
WebKitMemoryPressureSettings* web_process_memory_settings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, 128);  // MB
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.1);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.75);
    webkit_memory_pressure_settings_set_poll_interval(settings, 10.0);
    return settings;
}

// The page's own requests to a service with a certificate of its own: that
// one certificate, for that one host, and no other exception.
std::expected<void, std::string> trust_service_certificate(WebKitWebContext* context,
                                                           const TrustedCertificate& trusted) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(trusted.pem.c_str(), -1, &error);
    if (certificate == nullptr) {
        std::string text = error != nullptr ? error->message : "unreadable";
        g_clear_error(&error);
        return std::unexpected("the service's certificate cannot be read: " + text);
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, trusted.host.c_str());
    g_object_unref(certificate);
    return {};
}

std::expected<WebKitWebView*, std::string> create_web_view(GtkEngine& engine,
                                                           const WindowSpec& wanted) {
    // WebKit's own folders where the host has none to give.
    const auto folder = [](const std::filesystem::path& path) {
        return path.empty() ? nullptr : path.c_str();
    };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder(wanted.places.data), "base-cache-directory",
        folder(wanted.places.cache), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    WebKitMemoryPressureSettings* memory = web_process_memory_settings();
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(data);
    if (wanted.service_certificate) {
        if (auto trusted = trust_service_certificate(context, *wanted.service_certificate);
            !trusted) {
            g_object_unref(context);
            return std::unexpected(trusted.error());
        }
    }
    const std::string scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_page_request, &engine,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string app_pages = std::string(app_origin) + "/*";
    const char* const allow[] = {app_pages.c_str(), nullptr};
    const std::string world(gtk::bridge_world);
    const std::string handler(gtk::bridge_handler);
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        std::string(gtk::relay_script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr);
    WebKitUserScript* bridge = webkit_user_script_new(
        std::string(page_bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(relay);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_in_world(content, handler.c_str(),
                                                                         world.c_str());
    const std::string signal = "script-message-received::" + handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), &engine);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // One fixed-size window with a few light animations: painting it on the
    // CPU looks the same and spares the web process the GL context and layer
    // buffers of composited mode, most of its memory above a blank page.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &engine);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     &engine);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &engine);
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    return view;
}

}  // namespace

GtkEngine::GtkEngine(EngineEvents& events) : events_(events) {}

GtkEngine::~GtkEngine() = default;

// Runs `task` on the main loop, from any thread, after the current event.
void GtkEngine::post(std::function<void()> task) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkEngine::message_received(const char* text) {
    if (!window_alive_) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(window_->view());
    // The relay that posts messages runs in the top frame only.
    events_.message_received({uri != nullptr ? uri : "", true}, text);
}

void GtkEngine::evaluate(const std::string& script) {
    if (!window_alive_) {
        return;
    }
    const std::string world(gtk::bridge_world);
    webkit_web_view_evaluate_javascript(window_->view(), script.c_str(),
                                        static_cast<gssize>(script.size()), world.c_str(), nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkEngine::choose_folder(const std::string& title,
                              std::function<void(std::optional<std::string>)> done) {
    gtk::choose_folder(window_alive_ ? window_->gtk_window() : nullptr, title, std::nullopt,
                       std::move(done));
}

std::expected<Window*, EngineFailure> GtkEngine::create_window(const WindowSpec& wanted) {
    auto view = create_web_view(*this, wanted);
    if (!view) {
        return std::unexpected(EngineFailure{"", view.error()});
    }
    window_ = std::make_unique<MainWindow>(*this, wanted, *view);
    window_alive_ = true;
    webkit_web_view_load_uri(*view, std::string(entry_url).c_str());
    return window_.get();
}

void GtkEngine::destroy_window() {
    if (window_alive_) {
        window_->destroy();
    }
}

void GtkEngine::reload_page() {
    if (window_alive_) {
        webkit_web_view_load_uri(window_->view(), std::string(entry_url).c_str());
    }
}

void GtkEngine::window_gone() {
    window_alive_ = false;
    events_.window_destroyed();
}

std::expected<void, std::string> GtkEngine::create_tray(const TraySpec& wanted) {
    gtk::StatusNotifierSetup setup{wanted.id, wanted.title, {}, wanted.items, {}, {}};
    for (const EmbeddedFile& file : embedded_app_icons()) {
        if (auto png = decompress(file)) {
            setup.icon_pngs.push_back(std::move(*png));
        }
    }
    // A left click on the icon, as the panel reports it.
    setup.activated = [this] {
        events_.tray_icon_clicked(
            TrayEvent{TrayEvent::Kind::click, MouseButton::left, ButtonState::up});
    };
    setup.chosen = [this](std::string_view id) { events_.tray_menu_chosen(std::string(id)); };
    tray_ = std::make_unique<gtk::StatusNotifierItem>(std::move(setup));
    return {};
}

std::expected<std::unique_ptr<Engine>, std::string> create_engine(EngineEvents& events) {
    // The page's script is small and does most of its work at the start,
    // which JavaScriptCore's interpreter does in good time: without its JIT
    // compilers the web process maps neither their code nor memory for what
    // they compile (some 8 MiB). WebKit's processes inherit the environment;
    // set here, before the launcher's own threads start. A value the user set
    // stays.
    g_setenv("JSC_useJIT", "false", FALSE);
    g_set_prgname(std::string(base::package_name).c_str());
    g_set_application_name(std::string(base::product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("cannot open the display");
    }
    return std::make_unique<GtkEngine>(events);
}

}  // namespace nimbo::webhost
