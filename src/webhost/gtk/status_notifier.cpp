#include "webhost/gtk/status_notifier.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

namespace nimbo::webhost::gtk {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/StatusNotifierItem/Menu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";

constexpr const char* item_xml = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg type="s"/></signal>
</interface>
</node>)xml";

// One image of the icon as the protocol carries it: ARGB32 in network order.
GVariant* pixmap_of(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) {
        return nullptr;
    }
    GVariant* pixmap = nullptr;
    const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                              png.size(), nullptr) &&
                      gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (image != nullptr && gdk_pixbuf_get_bits_per_sample(image) == 8) {
        const int width = gdk_pixbuf_get_width(image);
        const int height = gdk_pixbuf_get_height(image);
        const int channels = gdk_pixbuf_get_n_channels(image);
        const int stride = gdk_pixbuf_get_rowstride(image);
        const guchar* pixels = gdk_pixbuf_read_pixels(image);
        std::string argb;
        argb.reserve(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* pixel = pixels + y * stride + x * channels;
                argb.push_back(char(channels == 4 ? pixel[3] : 255));
                argb.append(reinterpret_cast<const char*>(pixel), 3);
            }
        }
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        pixmap = g_variant_new("(ii@ay)", width, height, bytes);
    }
    g_object_unref(loader);
    return pixmap;
}

}  // namespace

struct StatusNotifierItem::State {
    StatusNotifierSetup setup;
    GDBusConnection* bus = nullptr;
    std::string bus_name;
    GVariant* pixmaps = nullptr;
    DbusmenuServer* menu = nullptr;
    DbusmenuMenuitem* root = nullptr;
    std::vector<std::string> item_ids;  // by menu position, as the menu's data
    guint object = 0;
    guint name = 0;
    guint watch = 0;
    guint host_signal = 0;
    bool registered = false;
    bool host_present = false;

    GVariant* property(const char* name) const {
        const std::string& title = setup.title;
        if (g_strcmp0(name, "Category") == 0) {
            return g_variant_new_string("ApplicationStatus");
        }
        if (g_strcmp0(name, "Id") == 0) {
            return g_variant_new_string(setup.id.c_str());
        }
        if (g_strcmp0(name, "Title") == 0) {
            return g_variant_new_string(title.c_str());
        }
        if (g_strcmp0(name, "Status") == 0) {
            return g_variant_new_string("Active");
        }
        if (g_strcmp0(name, "WindowId") == 0) {
            return g_variant_new_int32(0);
        }
        if (g_strcmp0(name, "IconName") == 0) {
            return g_variant_new_string("");
        }
        if (g_strcmp0(name, "IconPixmap") == 0) {
            return g_variant_ref(pixmaps);
        }
        if (g_strcmp0(name, "ToolTip") == 0) {
            return g_variant_new("(s@a(iiay)ss)", "", pixmaps, title.c_str(), "");
        }
        if (g_strcmp0(name, "ItemIsMenu") == 0) {
            return g_variant_new_boolean(FALSE);
        }
        if (g_strcmp0(name, "Menu") == 0) {
            return g_variant_new_object_path(menu_path);
        }
        return nullptr;
    }

    void register_with_watcher() {
        g_dbus_connection_call(
            bus, watcher_name, watcher_path, watcher_interface, "RegisterStatusNotifierItem",
            g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<State*>(data);
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                self->registered = reply != nullptr;
                if (reply != nullptr) {
                    g_variant_unref(reply);
                    self->ask_for_host();
                }
            },
            this);
    }

    void ask_for_host() {
        g_dbus_connection_call(
            bus, watcher_name, watcher_path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", watcher_interface, "IsStatusNotifierHostRegistered"),
            G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<State*>(data);
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (reply == nullptr) {
                    return;
                }
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                self->host_present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                                     g_variant_get_boolean(value);
                g_variant_unref(value);
                g_variant_unref(reply);
            },
            this);
    }

    void build_menu() {
        menu = dbusmenu_server_new(menu_path);
        root = dbusmenu_menuitem_new();
        for (const TrayItem& item : setup.items) {
            DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
            if (item.id.empty()) {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
            } else {
                dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                               item.text.c_str());
                g_object_set_data_full(G_OBJECT(entry), "nimbo-item-id", g_strdup(item.id.c_str()),
                                       g_free);
                g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                 G_CALLBACK(+[](DbusmenuMenuitem* chosen, guint, gpointer data) {
                                     auto* self = static_cast<State*>(data);
                                     const auto* id = static_cast<const char*>(
                                         g_object_get_data(G_OBJECT(chosen), "nimbo-item-id"));
                                     if (id != nullptr && self->setup.chosen) {
                                         self->setup.chosen(id);
                                     }
                                 }),
                                 this);
            }
            dbusmenu_menuitem_child_append(root, entry);
            g_object_unref(entry);
        }
        dbusmenu_server_set_root(menu, root);
    }
};

StatusNotifierItem::StatusNotifierItem(StatusNotifierSetup setup)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.setup = std::move(setup);
    state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariantBuilder images;
    g_variant_builder_init(&images, G_VARIANT_TYPE("a(iiay)"));
    for (const std::string& png : state.setup.icon_pngs) {
        if (GVariant* pixmap = pixmap_of(png); pixmap != nullptr) {
            g_variant_builder_add_value(&images, pixmap);
        }
    }
    state.pixmaps = g_variant_ref_sink(g_variant_builder_end(&images));
    if (state.bus == nullptr) {
        return;  // no session bus: no panel could show the icon anyway
    }
    state.build_menu();

    static const GDBusInterfaceVTable calls = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<State*>(data);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (g_strcmp0(method, "Activate") == 0 && self->setup.activated) {
                self->setup.activated();
            }
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
           gpointer data) { return static_cast<State*>(data)->property(name); },
        nullptr,
        {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    state.object = g_dbus_connection_register_object(state.bus, item_path, node->interfaces[0],
                                                     &calls, &state, nullptr, nullptr);
    g_dbus_node_info_unref(node);

    // The name the protocol asks items to take: unique per process.
    state.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    state.name = g_bus_own_name_on_connection(
        state.bus, state.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection* bus, const char*, gpointer data) {
            auto* self = static_cast<State*>(data);
            // A panel that starts later, or restarts, gets the icon too.
            self->watch = g_bus_watch_name_on_connection(
                bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                [](GDBusConnection*, const char*, const char*, gpointer data) {
                    static_cast<State*>(data)->register_with_watcher();
                },
                [](GDBusConnection*, const char*, gpointer data) {
                    auto* self = static_cast<State*>(data);
                    self->registered = false;
                    self->host_present = false;
                },
                self, nullptr);
        },
        nullptr, &state, nullptr);
    state.host_signal = g_dbus_connection_signal_subscribe(
        state.bus, watcher_name, watcher_interface, "StatusNotifierHostRegistered", watcher_path,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
           gpointer data) { static_cast<State*>(data)->host_present = true; },
        &state, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    State& state = *state_;
    if (state.bus != nullptr) {
        if (state.watch != 0) {
            g_bus_unwatch_name(state.watch);
        }
        g_dbus_connection_signal_unsubscribe(state.bus, state.host_signal);
        g_bus_unown_name(state.name);
        g_dbus_connection_unregister_object(state.bus, state.object);
        g_object_unref(state.root);
        g_object_unref(state.menu);
        g_object_unref(state.bus);
    }
    g_variant_unref(state.pixmaps);
}

bool StatusNotifierItem::shown() const {
    return state_->registered && state_->host_present;
}

}  // namespace nimbo::webhost::gtk
