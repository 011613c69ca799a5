#include "app/app.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>
#include <variant>

#include "app/commands.hpp"
#include "app/configured.hpp"
#include "app/updater_calls.hpp"
#include "app/window_tray.hpp"
#include "app/wine_prefix_calls.hpp"
#include "base/product.hpp"
#include "config/config.hpp"
#include "http/client.hpp"
#include "launcher/logging.hpp"
#include "launcher/wine_prefixes.hpp"
#include "platform/own_arguments.hpp"
#include "updater/zip_entry.hpp"

namespace nimbo::app {
namespace {

// Its window is there already, but this start cannot ask it to show itself.
constexpr std::string_view running_out_of_reach_text =
    "Лаунчер уже запущено від імені адміністратора. Відкрийте його вікно або закрийте його "
    "та запустіть лаунчер знову.";

// The page asks for its window a second after it starts; a page that has not
// asked by then is not coming.
constexpr std::chrono::seconds page_show_limit{20};

constexpr int main_window_width = 450;
constexpr int main_window_height = 430;

webhost::WindowSpec main_window_spec() {
    webhost::WindowSpec wanted{std::string(main_window_label), std::string(base::product_name),
                               main_window_width, main_window_height};
    const std::string origin(config::settings().service_origin);
    if (!config::service_certificate.empty()) {
        wanted.service_certificate = webhost::TrustedCertificate{
            http::host_of(origin).value_or(origin), std::string(config::service_certificate)};
    }
    return wanted;
}

webhost::TraySpec tray_spec() {
    return {std::string(base::identifier),
            std::string(base::product_name),
            {{std::string(tray_open_id), "Відкрити"},
             {"", ""},
             {std::string(tray_quit_id), "Зачинити"}}};
}

// Blocking page calls run on the runtime's pool and log to the launcher's log.
webhost::BlockingCalls blocking_calls(webhost::Host& app, const platform::System& system) {
    return {[&app](std::function<void()> body) { app.runtime().run_blocking(std::move(body)); },
            [&system](std::string_view line) { launcher::write_log(system, line); }};
}

webhost::PageEvents page_events(webhost::Host& app) {
    return [&app](std::string_view event, nlohmann::json payload) { app.emit(event, payload); };
}

// The self-updater, whose first check starts now, beside the web engine's start.
UpdaterContext updater_context(webhost::Host& app, platform::System& system) {
    auto updater = std::make_shared<updater::SelfUpdater>(system, configured_updater_settings(),
                                                          updater::read_first_zip_entry,
                                                          [&app](int code) { app.exit_now(code); });
    auto first_check =
        std::make_shared<updater::PrefetchedCheck>([updater] { return updater->check(); });
    first_check->start(
        [&app](std::function<void()> body) { app.runtime().run_blocking(std::move(body)); });
    return {updater, first_check, blocking_calls(app, system), page_events(app)};
}

FolderPicker folder_picker(webhost::Host& app) {
    return [&app](auto chosen) {
        app.choose_folder("Оберіть папку префікса Wine", [chosen = std::move(chosen)](
                                                             std::optional<std::string> folder) {
            chosen(folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt);
        });
    };
}

// "--wine-prefixes": the prefixes for support, without a window or the
// single-instance claim, and without touching the logs.
int list_wine_prefixes() {
    platform::WineSelection wine;
    platform::System system = platform::system_platform(wine);
    return print_wine_prefixes(launcher::find_prefix_choice(system), std::cout);
}

}  // namespace

std::expected<void, std::string> setup_application(webhost::Host& app, platform::System& system,
                                                   presence::PresenceSlot& presence) {
    presence.start_presence(system.local_ipc, configured_presence_options());
    game_channel::start_game_channel(app.runtime().io(),
                                     configured_game_channel_options(presence.sender()));
    if (auto window = app.create_main_window(main_window_spec()); !window) {
        return std::unexpected("cannot create the main window: " + window.error());
    }
    if (auto tray = app.create_tray(tray_spec()); !tray) {
        return std::unexpected("cannot create the tray icon: " + tray.error());
    }
    return {};
}

int run() {
    if (asks_for_wine_prefixes(platform::own_arguments())) {
        return list_wine_prefixes();
    }
    auto claimed = platform::claim_single_instance(base::identifier);
    std::unique_ptr<platform::SingleInstanceGuard> guard;
    if (!claimed) {
        // Better a launcher without the guard than none at all.
        std::fprintf(stderr, "nimbo-launcher: no single-instance guard: %s\n",
                     claimed.error().c_str());
    } else if (std::holds_alternative<platform::ForwardedToRunning>(*claimed)) {
        return 0;
    } else if (std::holds_alternative<platform::RunningOutOfReach>(*claimed)) {
        platform::WineSelection wine;
        platform::system_platform(wine).message_box.show_error(running_out_of_reach_text,
                                                               base::product_name);
        return 1;
    } else {
        guard = std::move(std::get<std::unique_ptr<platform::SingleInstanceGuard>>(*claimed));
    }

    // All of these live until the process ends: run() does not return from here on.
    platform::WineSelection wine;
    platform::System system = platform::system_platform(wine);
    // The prefix is chosen (and logged) once, by the set-up step's worker or
    // by whatever reads the registry first.
    wine.resolve_with([&system] { return launcher::choose_prefix_at_start(system); });
    auto created =
        webhost::Host::create({.guard = std::move(guard),
                               .service_origin = std::string(config::settings().service_origin),
                               .version = std::string(config::version),
                               .system = &system,
                               .end_process = {},
                               .page_show_limit = page_show_limit},
                              webhost::create_engine);
    if (!created) {
        std::fprintf(stderr, "nimbo-launcher: the start failed: %s\n", created.error().c_str());
        return 1;
    }
    webhost::Host& app = **created;
    AppState state;
    presence::PresenceSlot presence;
    CommandContext commands{system,
                            state,
                            app,
                            blocking_calls(app, system),
                            configured_client_archive(),
                            configured_launch_options(),
                            presence.sender(),
                            page_events(app)};
    WinePrefixContext wine_prefixes{system, wine, launcher::prefix_chooser(system),
                                    blocking_calls(app, system), folder_picker(app)};
    for (auto calls : {command_calls(commands), updater_calls(updater_context(app, system)),
                       wine_prefix_calls(wine_prefixes)}) {
        if (auto added = app.calls().add_all(std::move(calls)); !added) {
            std::fprintf(stderr, "nimbo-launcher: %s\n", added.error().c_str());
            return 1;
        }
    }
    app.set_handlers({
        .window_event = [&state](
                            Window& window,
                            WindowEvent event) { return on_window_event(state, window, event); },
        .tray_menu = [&app](std::string_view id) { on_tray_menu_event(app, id); },
        .tray_icon = [&app](const webhost::TrayEvent& event) { on_tray_icon_event(app, event); },
        .second_instance = [&app] { on_second_instance(app); },
        .setup =
            [&app, &system, &presence, &wine] {
                if (platform::edition_uses_wine()) {
                    app.runtime().run_blocking([&wine] { wine.selected(); });
                }
                auto ready = setup_application(app, system, presence);
                if (!ready) {
                    launcher::write_log(system, "launcher start failed: " + ready.error());
                }
                return ready;
            },
    });
    app.run();
}

}  // namespace nimbo::app
