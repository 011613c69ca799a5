#include "webhost/host.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/steady_timer.hpp>

#include "base/product.hpp"
#include "platform/process_end.hpp"
#include "webhost/bridge.hpp"

namespace nimbo::webhost {
namespace {

constexpr std::string_view page_not_shown_text =
    "Сторінка лаунчера не відкрилася. Спробувати ще раз?";

// The engines keep the view's files where the rest of the program keeps its
// own, with the platform's checks; an engine's default stands in for a folder
// the platform cannot give.
WindowSpec with_places(WindowSpec wanted, const platform::Files& files) {
    if (auto executable = files.executable_path(); executable && executable->has_parent_path()) {
        wanted.places.program = executable->parent_path();
    }
    if (auto folders = files.view_folders()) {
        wanted.places.data = folders->data;
        wanted.places.cache = folders->cache;
    }
    return wanted;
}

}  // namespace

std::expected<std::unique_ptr<Host>, std::string> Host::create(HostOptions options,
                                                               const EngineFactory& engine) {
    if (options.system == nullptr) {
        return std::unexpected("the host needs the platform");
    }
    std::unique_ptr<Host> host(new Host(std::move(options)));
    auto made = engine(*host);
    if (!made) {
        return std::unexpected(made.error());
    }
    host->engine_ = std::move(*made);
    return host;
}

Host::Host(HostOptions options)
    : options_(std::move(options)), loop_thread_(std::this_thread::get_id()) {
    if (!options_.end_process) {
        options_.end_process = [](int code) { platform::end_this_process(code); };
    }
    // The table is empty here, so the host's own names cannot clash.
    (void)calls_.add_all(host_operation_calls(
        {.window = [this]() -> Window* { return main_window_; },
         .open_external = [this](const std::string& url) { return open_external(url); },
         .restart = [this] { return restart(); },
         .version = options_.version,
         .window_shown =
             [this] {
                 page_shown_ = true;
                 crashes_unshown_ = 0;
             }}));
}

Host::~Host() = default;

void Host::emit(std::string_view event, const nlohmann::json& payload) {
    evaluate_later(event_script(event, payload));
}

// Page scripts run on the loop, and only while the page is there.
void Host::evaluate_later(std::string script) {
    engine_->post([this, script = std::move(script)] {
        if (main_window_ != nullptr) {
            engine_->evaluate(script);
        }
    });
}

void Host::choose_folder(std::string title, std::function<void(std::optional<std::string>)> done) {
    engine_->post([this, title = std::move(title), done = std::move(done)]() mutable {
        engine_->choose_folder(title, std::move(done));
    });
}

std::expected<void, std::string> Host::create_main_window(const WindowSpec& wanted) {
    if (main_window_ != nullptr) {
        return std::unexpected("the main window exists already");
    }
    auto window = engine_->create_window(with_places(wanted, options_.system->files));
    if (!window) {
        show_error(window.error());
        return std::unexpected(window.error().detail);
    }
    main_window_ = *window;
    main_label_ = wanted.label;
    watch_page();
    return {};
}

// A page that never asks for its window would leave a hidden, silent program.
void Host::watch_page() {
    page_shown_ = false;
    const unsigned watch = ++page_watch_;
    if (options_.page_show_limit <= std::chrono::milliseconds::zero()) {
        return;
    }
    auto timer =
        std::make_shared<boost::asio::steady_timer>(runtime_.io(), options_.page_show_limit);
    timer->async_wait([this, timer, watch](const boost::system::error_code& error) {
        if (error) {
            return;
        }
        engine_->post([this, watch] {
            if (watch == page_watch_ && !page_shown_ && main_window_ != nullptr) {
                offer_reload("the page did not ask for its window in time");
            }
        });
    });
}

void Host::offer_reload(std::string_view why) {
    std::fprintf(stderr, "nimbo-launcher: %.*s\n", int(why.size()), why.data());
    ++page_watch_;  // no second box from a timer meanwhile
    main_window_->show();
    if (!options_.system->message_box.ask_retry(page_not_shown_text, base::product_name)) {
        quit(1);
        return;
    }
    if (main_window_ != nullptr) {
        crashes_unshown_ = 0;
        engine_->reload_page();
        watch_page();
    }
}

std::expected<void, std::string> Host::create_tray(const TraySpec& wanted) {
    return engine_->create_tray(wanted);
}

void Host::run() {
    exit_now(run_loop());
}

int Host::run_loop() {
    if (options_.guard) {
        // Later starts arrive on the guard's thread; the window is shown on ours.
        options_.guard->listen([this] {
            engine_->post([this] {
                if (handlers_.second_instance) {
                    handlers_.second_instance();
                }
            });
        });
    }
    engine_->post([this] {
        if (!handlers_.setup) {
            return;
        }
        if (auto ready = handlers_.setup(); !ready) {
            std::fprintf(stderr, "nimbo-launcher: the start failed: %s\n", ready.error().c_str());
            quit(1);
        }
    });
    loop_running_ = true;
    engine_->run_loop();
    loop_running_ = false;
    return exit_code_;
}

Window* Host::window(std::string_view label) {
    return main_window_ != nullptr && label == main_label_ ? main_window_ : nullptr;
}

bool Host::request_exit(int code) {
    if (!loop_running_) {
        return false;
    }
    quit(code);
    return true;
}

void Host::exit_now(int code) {
    // The engine's calls belong to the loop's thread (a web view refuses them
    // from any other, and the browser would be left running): a worker's
    // exit is carried out by the loop, and the worker waits for the end.
    if (std::this_thread::get_id() != loop_thread_) {
        engine_->post([this, code] { exit_now(code); });
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    engine_->shut_down();
    release_guard();
    std::fflush(nullptr);
    options_.end_process(code);
    std::abort();  // end_process does not come back
}

void Host::quit(int code) {
    exit_code_ = code;
    release_guard();
    // Inside a modal box's own loop the main loop would end only once the box
    // was closed, while the guard is already let go: end at once.
    if (engine_->in_nested_loop()) {
        exit_now(code);
    }
    if (loop_running_) {
        loop_running_ = false;
        engine_->quit_loop();
    }
}

void Host::release_guard() {
    if (options_.guard) {
        options_.guard->release();
    }
}

void Host::show_error(const EngineFailure& failure) {
    std::fprintf(stderr, "nimbo-launcher: the web view cannot go on: %s\n", failure.detail.c_str());
    if (!failure.player_text.empty()) {
        options_.system->message_box.show_error(failure.player_text, base::product_name);
    }
}

std::string Host::restart() {
    auto executable = options_.system->files.executable_path();
    if (!executable) {
        return "cannot find the launcher's executable: " + executable.error().text();
    }
    // Let go of the guard first, so the new copy becomes the running instance
    // instead of handing its start back to this one.
    release_guard();
    if (auto started = options_.system->shell.open_program(*executable, ""); !started) {
        return "cannot start the launcher: " + started.error().text();
    }
    exit_now(0);
}

std::expected<void, std::string> Host::open_external(const std::string& url) {
    auto opened = options_.system->shell.open_url(url);
    if (!opened) {
        return std::unexpected(opened.error().text());
    }
    return {};
}

// Engine events: each copies what it needs and leaves the work to the loop.

void Host::close_requested() {
    engine_->post([this] {
        if (main_window_ == nullptr) {
            return;
        }
        const auto decision =
            handlers_.window_event
                ? handlers_.window_event(*main_window_, WindowEvent::close_requested)
                : CloseDecision::allow;
        if (decision == CloseDecision::allow && main_window_ != nullptr) {
            engine_->destroy_window();
        }
    });
}

// The last window is gone: the program ends.
void Host::window_destroyed() {
    main_window_ = nullptr;
    engine_->post([this] { quit(0); });
}

bool Host::navigation_requested(const std::string& url, NavigationKind kind) {
    const NavigationDecision decided = decide_navigation(url, kind);
    if (decided == NavigationDecision::open_externally) {
        engine_->post([this, url] {
            if (auto opened = open_external(url); !opened) {
                std::fprintf(stderr, "[opener] %s\n", opened.error().c_str());
            }
        });
    }
    return decided == NavigationDecision::allow;
}

void Host::message_received(MessageSource source, std::string text) {
    engine_->post([this, source = std::move(source), text = std::move(text)] {
        route_bridge_message(source, text, calls_, [this](std::uint64_t id, CallResult result) {
            evaluate_later(settle_script(id, result));
        });
    });
}

PageResponse Host::resource_requested(std::string_view path) {
    return serve_page(path, options_.service_origin);
}

void Host::tray_menu_chosen(std::string item_id) {
    engine_->post([this, item_id = std::move(item_id)] {
        if (handlers_.tray_menu) {
            handlers_.tray_menu(item_id);
        }
    });
}

void Host::tray_icon_clicked(TrayEvent event) {
    engine_->post([this, event] {
        if (handlers_.tray_icon) {
            handlers_.tray_icon(event);
        }
    });
}

void Host::quit_requested() {
    engine_->post([this] {
        if (!request_exit(0)) {
            exit_now(0);
        }
    });
}

void Host::page_crashed(std::string detail) {
    engine_->post([this, detail = std::move(detail)] {
        std::fprintf(stderr, "nimbo-launcher: the page's process ended: %s\n", detail.c_str());
        if (main_window_ == nullptr) {
            return;
        }
        if (++crashes_unshown_ > options_.page_reloads) {
            offer_reload("the page keeps failing");
            return;
        }
        engine_->reload_page();
        watch_page();
    });
}

void Host::page_failed(std::string detail) {
    engine_->post([this, detail = std::move(detail)] {
        if (main_window_ != nullptr) {
            offer_reload("the page did not load: " + detail);
        }
    });
}

void Host::engine_failed(EngineFailure failure) {
    engine_->post([this, failure = std::move(failure)] {
        show_error(failure);
        quit(1);
    });
}

}  // namespace nimbo::webhost
