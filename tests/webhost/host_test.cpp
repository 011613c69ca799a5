#include "webhost/host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"
#include "webhost/bridge.hpp"

namespace nimbo::webhost {
namespace {

using nlohmann::json;

// An engine that records the primitives the core calls and runs posted work
// only when the loop turns, so a test sees what happened inside a callback
// and what was left for later.
class RecordingEngine final : public Engine, public Window {
  public:
    explicit RecordingEngine(EngineEvents& events) : events(events) {}

    EngineEvents& events;
    std::vector<std::string> calls;
    std::vector<std::string> scripts;
    bool nested = false;
    bool window_fails = false;
    // Test steps run when the loop has nothing left to do; the loop ends when
    // none are left.
    std::deque<std::function<void()>> when_idle;

    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
        wake_.notify_all();
    }
    void run_loop() override {
        calls.push_back("run_loop");
        running_ = true;
        while (running_) {
            if (auto task = next_task()) {
                (*task)();
            } else if (!when_idle.empty()) {
                auto step = std::move(when_idle.front());
                when_idle.pop_front();
                step();
            } else {
                break;
            }
        }
    }
    void quit_loop() override {
        calls.push_back("quit_loop");
        running_ = false;
    }
    bool in_nested_loop() const override { return nested; }
    std::expected<Window*, EngineFailure> create_window(const WindowSpec& wanted) override {
        calls.push_back("create_window " + wanted.label);
        if (window_fails) {
            return std::unexpected(EngineFailure{"Оновіть середовище", "no runtime"});
        }
        return this;
    }
    void destroy_window() override {
        calls.push_back("destroy_window");
        events.window_destroyed();
    }
    void reload_page() override { calls.push_back("reload_page"); }
    std::expected<void, std::string> create_tray(const TraySpec& wanted) override {
        calls.push_back("create_tray " + wanted.id);
        return {};
    }
    void evaluate(const std::string& script) override { scripts.push_back(script); }
    void shut_down() override {
        calls.push_back("shut_down");
        shut_down_thread = std::this_thread::get_id();
    }
    std::thread::id shut_down_thread;

    // Waits (boundedly) for work posted from another thread.
    bool wait_for_post() {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, std::chrono::seconds(10), [this] { return !posted_.empty(); });
    }

    // Window
    void show() override { calls.push_back("show"); }
    void unminimize() override {}
    void focus() override {}
    void hide() override { calls.push_back("hide"); }
    void minimize() override {}
    void close() override { events.close_requested(); }
    void center() override {}
    void start_dragging() override {}
    void set_size(int, int) override {}
    void set_min_size(int, int) override {}
    void set_resizable(bool) override {}
    std::optional<MonitorInfo> current_monitor() override { return std::nullopt; }

  private:
    std::optional<std::function<void()>> next_task() {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) {
            return std::nullopt;
        }
        auto task = std::move(posted_.front());
        posted_.pop_front();
        return task;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    bool running_ = false;
};

class RecordingGuard final : public platform::SingleInstanceGuard {
  public:
    std::function<void()> activated;
    int releases = 0;
    void listen(std::function<void()> on_start) override { activated = std::move(on_start); }
    void release() override { ++releases; }
};

struct ProcessEnded {
    int code;
};

struct HostFixture {
    nimbo::testing::TempDir dir;
    nimbo::testing::FakePlatform platform{dir.path()};
    RecordingGuard* guard = nullptr;
    RecordingEngine* engine = nullptr;
    std::unique_ptr<Host> host;
    std::vector<std::string> handled;

    explicit HostFixture(bool with_setup = true,
                         std::chrono::milliseconds page_show_limit = std::chrono::milliseconds(0)) {
        auto owned_guard = std::make_unique<RecordingGuard>();
        guard = owned_guard.get();
        auto made = Host::create(
            {.guard = std::move(owned_guard),
             .service_origin = "http://127.0.0.1:48600",
             .version = "7.8.9",
             .system = &platform.system,
             .end_process = [](int code) { throw ProcessEnded{code}; },
             .page_show_limit = page_show_limit},
            [this](EngineEvents& events) -> std::expected<std::unique_ptr<Engine>, std::string> {
                auto made_engine = std::make_unique<RecordingEngine>(events);
                engine = made_engine.get();
                return made_engine;
            });
        EXPECT_TRUE(made.has_value());
        host = std::move(*made);
        host->set_handlers(handlers(with_setup));
    }

    HostHandlers handlers(bool with_setup) {
        HostHandlers result{
            .window_event =
                [this](Window&, WindowEvent) {
                    handled.push_back("close asked");
                    return close_decision;
                },
            .tray_menu =
                [this](std::string_view id) { handled.push_back("menu " + std::string(id)); },
            .tray_icon = [this](const TrayEvent&) { handled.push_back("icon"); },
            .second_instance =
                [this] {
                    handled.push_back("second start");
                    second_start_thread = std::this_thread::get_id();
                },
            .setup = {},
        };
        if (with_setup) {
            result.setup = [this]() -> std::expected<void, std::string> {
                handled.push_back("setup");
                if (auto window = host->create_main_window({"main", "Nimbo", 450, 430}); !window) {
                    return window;
                }
                return host->create_tray({"tray", "Nimbo", {}});
            };
        }
        return result;
    }

    // Runs the loop with `steps` taken whenever it is idle.
    int run(std::vector<std::function<void()>> steps) {
        for (auto& step : steps) {
            engine->when_idle.push_back(std::move(step));
        }
        return host->run_loop();
    }

    CloseDecision close_decision = CloseDecision::allow;
    std::thread::id second_start_thread;
};

std::ptrdiff_t count_of(const std::vector<std::string>& calls, std::string_view call) {
    return std::count(calls.begin(), calls.end(), call);
}

constexpr std::string_view version_call = R"({"id":7,"kind":"host","name":"app.version"})";

TEST(Host, SetUpRunsFirstOnTheLoopAndALaterStartIsHandedToIt) {
    HostFixture f;
    f.run({[&] {
               EXPECT_EQ(f.engine->calls,
                         (std::vector<std::string>{"run_loop", "create_window main",
                                                   "create_tray tray"}));
               ASSERT_TRUE(f.guard->activated);
               std::thread([&] { f.guard->activated(); }).join();
               EXPECT_TRUE(f.engine->wait_for_post());
           },
           [&] { f.host->request_exit(0); }});
    EXPECT_EQ(f.handled, (std::vector<std::string>{"setup", "second start"}));
    EXPECT_EQ(f.second_start_thread, std::this_thread::get_id());
    ASSERT_NE(f.host->window("main"), nullptr);
    EXPECT_EQ(f.host->window("other"), nullptr);
}

TEST(Host, AFailedSetUpOrWindowEndsTheLoopWithOneAndLetsTheGuardGo) {
    HostFixture f;
    f.engine->window_fails = true;
    EXPECT_EQ(f.run({}), 1);
    EXPECT_EQ(f.engine->calls,
              (std::vector<std::string>{"run_loop", "create_window main", "quit_loop"}));
    EXPECT_GE(f.guard->releases, 1);
    const auto boxes = f.platform.message_box.shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Оновіть середовище");
}

TEST(Host, EngineEventsLeaveTheirWorkToTheLoop) {
    HostFixture f;
    EngineEvents& events = f.engine->events;
    f.run({[&] {
               events.tray_menu_chosen("tray_open");
               events.tray_icon_clicked({});
               events.message_received({"nimbo://app/index.html", true}, std::string(version_call));
               EXPECT_FALSE(events.navigation_requested("https://nimborp.com/shop",
                                                        NavigationKind::new_window));
               EXPECT_TRUE(events.navigation_requested("nimbo://app/index.html",
                                                       NavigationKind::navigation));
               // Nothing of it ran inside the callbacks.
               EXPECT_EQ(f.handled, std::vector<std::string>{"setup"});
               EXPECT_TRUE(f.platform.shell.opened_urls.empty());
               EXPECT_TRUE(f.engine->scripts.empty());
           },
           [&] {
               events.engine_failed({"Помилка", "the browser is gone"});
               EXPECT_TRUE(f.platform.message_box.shown().empty());
           }});
    EXPECT_EQ(f.handled, (std::vector<std::string>{"setup", "menu tray_open", "icon"}));
    EXPECT_EQ(f.platform.shell.opened_urls, std::vector<std::string>{"https://nimborp.com/shop"});
    EXPECT_EQ(f.engine->scripts,
              std::vector<std::string>{settle_script(7, CallResult(json("7.8.9")))});
    ASSERT_EQ(f.platform.message_box.shown().size(), 1u);
    EXPECT_EQ(f.platform.message_box.shown()[0].text, "Помилка");
    EXPECT_EQ(f.engine->calls.back(), "quit_loop");
}

TEST(Host, AQuitAskedFromOutsideEndsTheLoopAfterTheCallbackWithNoWindowEvent) {
    HostFixture f;
    const int code = f.run({[&] {
        f.engine->events.quit_requested();
        EXPECT_NE(f.engine->calls.back(), "quit_loop");  // not inside the callback
    }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(f.engine->calls.back(), "quit_loop");
    EXPECT_EQ(f.handled, std::vector<std::string>{"setup"});
    EXPECT_GE(f.guard->releases, 1);
}

TEST(Host, PageCallsFromAnotherDocumentReachNothing) {
    HostFixture f;
    EngineEvents& events = f.engine->events;
    f.run({[&] {
        events.message_received({"https://evil.example/", true}, std::string(version_call));
        events.message_received({"nimbo://app/index.html", false}, std::string(version_call));
    }});
    EXPECT_TRUE(f.engine->scripts.empty());
}

TEST(Host, ClosingAsksTheProgramOnTheLoopAndAVetoKeepsTheWindow) {
    HostFixture f;
    f.close_decision = CloseDecision::veto;
    Window* window = nullptr;
    f.run({[&] {
               window = f.host->window("main");
               ASSERT_NE(window, nullptr);
               window->close();
               EXPECT_EQ(f.handled.size(), 1u);  // asked later, not inside the close
           },
           [&] {
               EXPECT_EQ(f.handled.back(), "close asked");
               EXPECT_NE(f.host->window("main"), nullptr);
               f.close_decision = CloseDecision::allow;
               window->close();
           }});
    EXPECT_EQ(f.host->window("main"), nullptr);
    EXPECT_EQ(f.engine->calls.back(), "quit_loop");
    EXPECT_EQ(std::count(f.engine->calls.begin(), f.engine->calls.end(), "destroy_window"), 1);
}

TEST(Host, QuitEndsTheLoopWithItsCodeAndExitEndsTheProcessAfterTheEngine) {
    HostFixture f;
    EXPECT_EQ(f.run({[&] { EXPECT_TRUE(f.host->request_exit(3)); }}), 3);
    EXPECT_FALSE(f.host->request_exit(4));  // the loop is over
    EXPECT_GE(f.guard->releases, 1);
    try {
        f.host->exit_now(5);
        ADD_FAILURE() << "exit_now came back";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 5);
    }
    EXPECT_EQ(f.engine->calls.back(), "shut_down");
}

// A self-update ends the launcher from its worker: the engine's calls still
// come from the loop's thread, and the worker never comes back.
TEST(Host, AnExitAskedFromAWorkerIsCarriedOutOnTheLoop) {
    HostFixture f;
    std::atomic<bool> worker_returned = false;
    try {
        f.run({[&] {
            std::thread([&] {
                f.host->exit_now(4);
                worker_returned = true;
            }).detach();
            ASSERT_TRUE(f.engine->wait_for_post());
            EXPECT_EQ(count_of(f.engine->calls, "shut_down"), 0);
        }});
        ADD_FAILURE() << "the loop ended without the exit";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 4);
    }
    EXPECT_EQ(count_of(f.engine->calls, "shut_down"), 1);
    EXPECT_EQ(f.engine->shut_down_thread, std::this_thread::get_id());
    EXPECT_FALSE(worker_returned);
}

TEST(Host, AQuitInsideAModalBoxEndsTheProcessAtOnce) {
    HostFixture f;
    f.engine->nested = true;
    EXPECT_THROW(f.run({[&] { f.host->request_exit(2); }}), ProcessEnded);
}

TEST(Host, RestartStartsTheExecutableThroughThePlatformThenEnds) {
    HostFixture f;
    auto restart = [&] {
        CallResult answer = json("no answer");
        f.host->calls().dispatch(CallKind::host_operation, "process.restart", json::object(),
                                 [&](CallResult result) { answer = std::move(result); });
        return answer;
    };
    f.platform.files.executable.reset();
    EXPECT_EQ(restart(), CallResult(std::unexpect,
                                    "cannot find the launcher's executable: No such file or "
                                    "directory (os error 2)"));
    EXPECT_TRUE(f.platform.shell.opened_programs().empty());

    f.platform.files.executable = f.dir.path() / "nimbo-launcher";
    try {
        restart();
        ADD_FAILURE() << "restart came back";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.code, 0);
    }
    const auto opened = f.platform.shell.opened_programs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].program, f.dir.path() / "nimbo-launcher");
    EXPECT_GE(f.guard->releases, 1);
}

std::vector<std::string> box_texts(const HostFixture& f) {
    std::vector<std::string> texts;
    for (const auto& box : f.platform.message_box.shown()) {
        texts.push_back(box.text);
    }
    return texts;
}

constexpr std::string_view reload_offer = "Сторінка лаунчера не відкрилася. Спробувати ще раз?";

TEST(Host, APageThatDoesNotAskForItsWindowInTimeGetsItShownWithAnOfferToReload) {
    HostFixture f(true, std::chrono::milliseconds(30));
    f.platform.message_box.answer_retry_with({true, false});
    // The first offer is taken: the page is loaded again and watched again;
    // the second is declined and the program ends.
    const int code = f.run({[&] { ASSERT_TRUE(f.engine->wait_for_post()); },
                            [&] { ASSERT_TRUE(f.engine->wait_for_post()); }});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(box_texts(f), std::vector<std::string>(2, std::string(reload_offer)));
    EXPECT_EQ(count_of(f.engine->calls, "show"), 2);
    EXPECT_EQ(count_of(f.engine->calls, "reload_page"), 1);
}

TEST(Host, APageThatAsksForItsWindowInTimeIsLeftAlone) {
    HostFixture f(true, std::chrono::milliseconds(30));
    f.run({[&] {
               f.host->calls().dispatch(CallKind::host_operation, "window.show", json::object(),
                                        [](CallResult) {});
               std::this_thread::sleep_for(std::chrono::milliseconds(150));
           },
           [&] { f.host->request_exit(0); }});
    EXPECT_TRUE(box_texts(f).empty());
    EXPECT_EQ(count_of(f.engine->calls, "reload_page"), 0);
}

TEST(Host, ACrashedPageIsLoadedAgainUntilItKeepsCrashingAndAFailedOneIsOfferedAtOnce) {
    HostFixture f;
    EngineEvents& events = f.engine->events;
    f.platform.message_box.answer_retry_with({true, true});
    f.run({[&] {
               events.page_crashed("the web process crashed");
               events.page_crashed("the web process crashed");
               EXPECT_EQ(count_of(f.engine->calls, "reload_page"), 0);  // not inside the event
           },
           [&] {
               EXPECT_EQ(count_of(f.engine->calls, "reload_page"), 2);
               EXPECT_TRUE(box_texts(f).empty());
               // The third crash in a row, with no window asked for, asks the player.
               events.page_crashed("the web process crashed");
           },
           [&] {
               EXPECT_EQ(box_texts(f), std::vector<std::string>{std::string(reload_offer)});
               // A page that asked for its window starts the count again.
               f.host->calls().dispatch(CallKind::host_operation, "window.show", json::object(),
                                        [](CallResult) {});
               events.page_crashed("the web process crashed");
           },
           [&] {
               EXPECT_EQ(box_texts(f).size(), 1u);
               events.page_failed("cannot reach nimbo://app/index.html");
           },
           [&] { f.host->request_exit(0); }});
    EXPECT_EQ(box_texts(f).size(), 2u);
    EXPECT_EQ(count_of(f.engine->calls, "reload_page"), 5);
}

TEST(Host, TheTableHoldsTheHostsOwnOperationsAndRefusesOtherNames) {
    HostFixture f(false);
    EXPECT_EQ(f.host->calls().names(CallKind::host_operation),
              (std::vector<std::string>{
                  "app.version", "opener.open", "process.restart", "window.center", "window.close",
                  "window.currentMonitor", "window.hide", "window.minimize", "window.setMinSize",
                  "window.setResizable", "window.setSize", "window.show", "window.startDragging"}));
    EXPECT_TRUE(f.host->calls().names(CallKind::command).empty());
}

}  // namespace
}  // namespace nimbo::webhost
