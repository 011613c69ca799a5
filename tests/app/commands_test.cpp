#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/child_process.hpp"
#include "support/fake_app.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::app {
namespace {

using nlohmann::json;

struct Dispatcher {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    AppState state;
    testing::FakeApplication app;
    launcher::LaunchOptions launch{"play.nimbo.test", "0f5e3c2a9b8d7e6f1a2b3c4d5e6f7a8b"};
    CommandContext context{
        platform.system,
        state,
        app,
        webhost::BlockingCalls(
            [](std::function<void()> body) { std::thread(std::move(body)).detach(); }, {}),
        {},
        launch,
        [](presence::PresenceCommand) -> std::expected<void, std::string> { return {}; },
        [](std::string_view, const json&) {}};

    webhost::PageCalls calls;
    Dispatcher() { EXPECT_TRUE(calls.add_all(command_calls(context))); }

    // Dispatches and waits for the answer.
    CallResult call(std::string_view name, const json& args = json::object()) {
        auto answer = std::make_shared<std::promise<CallResult>>();
        auto future = answer->get_future();
        calls.dispatch(webhost::CallKind::command, name, args,
                       [answer](CallResult result) { answer->set_value(result); });
        return future.get();
    }
};

TEST(DispatchCommand, TheTableHoldsTheEightCommandsAndNoOtherName) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.calls.names(webhost::CallKind::command),
              (std::vector<std::string>{"check_rage_installed", "hide_main_window_to_tray",
                                        "install_rage", "open_log_folder", "play_rage",
                                        "relaunch_as_admin", "set_minimize_to_tray_on_close",
                                        "update_discord_presence_online"}));
    EXPECT_TRUE(dispatcher.calls.names(webhost::CallKind::host_operation).empty());
    for (const char* name : {"Set_Minimize_To_Tray_On_Close", "set_minimize_to_tray_on_close ",
                             "play_rages", "", "maximize"}) {
        EXPECT_EQ(dispatcher.call(name, {{"enabled", true}}),
                  CallResult(std::unexpect, "command " + std::string(name) + " not found"))
            << name;
    }
    EXPECT_FALSE(dispatcher.state.close_to_tray.load());
}

TEST(DispatchCommand, SetMinimizeToTrayOnCloseStoresTheFlag) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("set_minimize_to_tray_on_close", {{"enabled", true}}),
              CallResult(json(nullptr)));
    EXPECT_TRUE(dispatcher.state.close_to_tray.load());
    EXPECT_EQ(dispatcher.call("set_minimize_to_tray_on_close", {{"enabled", false}}),
              CallResult(json(nullptr)));
    EXPECT_FALSE(dispatcher.state.close_to_tray.load());
}

TEST(DispatchCommand, ArgumentErrorsNameCommandAndArgumentAndRunNoBody) {
    Dispatcher dispatcher;
    dispatcher.state.close_to_tray = true;
    const std::vector<std::pair<std::string, json>> bad_calls = {
        {"set_minimize_to_tray_on_close", json::object()},
        {"set_minimize_to_tray_on_close", {{"enabled", 1}}},
        {"set_minimize_to_tray_on_close", {{"enabled", "true"}}},
        {"set_minimize_to_tray_on_close", {{"enabled", nullptr}}},
        {"update_discord_presence_online", json::object()},
        {"update_discord_presence_online", {{"online", 1.5}}},
        {"update_discord_presence_online", {{"online", 12.0}}},
        {"update_discord_presence_online", {{"online", 2147483648LL}}},
        {"update_discord_presence_online", {{"online", -2147483649LL}}},
        {"update_discord_presence_online", {{"online", 18446744073709551615ULL}}},
        {"update_discord_presence_online", {{"online", "5"}}},
        {"play_rage", {{"address", 22005}}},
        {"play_rage", {{"address", json::array()}}},
    };
    for (const auto& [name, args] : bad_calls) {
        auto result = dispatcher.call(name, args);
        ASSERT_FALSE(result.has_value()) << name << " " << args.dump();
        EXPECT_NE(result.error().find("for command `" + name + "`"), std::string::npos)
            << result.error();
        const std::string argument =
            args.empty()
                ? std::string(name == "update_discord_presence_online" ? "online" : "enabled")
                : args.begin().key();
        EXPECT_NE(result.error().find("`" + argument + "`"), std::string::npos) << result.error();
    }
    EXPECT_TRUE(dispatcher.state.close_to_tray.load());
}

TEST(DispatchCommand, HideMainWindowToTrayHidesOnlyTheMainWindow) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("hide_main_window_to_tray"), CallResult(json(nullptr)));

    auto& window = dispatcher.app.windows["main"];
    dispatcher.state.close_to_tray = false;
    EXPECT_EQ(dispatcher.call("hide_main_window_to_tray"), CallResult(json(nullptr)));
    EXPECT_EQ(dispatcher.call("hide_main_window_to_tray"), CallResult(json(nullptr)));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "hide"}));
    EXPECT_FALSE(dispatcher.state.close_to_tray.load());
}

TEST(DispatchCommand, OpenLogFolderOpensTheLauncherDirectory) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("open_log_folder"), CallResult(json(nullptr)));
    EXPECT_EQ(dispatcher.platform.shell.opened_folders,
              std::vector<std::filesystem::path>{dispatcher.dir.path()});

    dispatcher.platform.files.executable = std::filesystem::path("nimbo-launcher");
    EXPECT_EQ(dispatcher.call("open_log_folder"),
              CallResult(std::unexpected("не вдалося визначити папку")));

    dispatcher.platform.files.executable.reset();
    EXPECT_EQ(dispatcher.call("open_log_folder"),
              CallResult(std::unexpected("No such file or directory (os error 2)")));
}

TEST(DispatchCommand, CheckRageInstalledAnswersFromDisk) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("check_rage_installed"), CallResult(false));
    testing::write_file(dispatcher.dir / "mp/updater.exe", "MZ");
    EXPECT_EQ(dispatcher.call("check_rage_installed"), CallResult(true));
}

// Reading the registry may wait for the choice of the prefix or read a big
// hive: never on the page's thread, which the window's loop runs on.
TEST(DispatchCommand, CheckRageInstalledReadsOnAWorker) {
    Dispatcher dispatcher;
    std::vector<std::function<void()>> queued;
    dispatcher.context.blocking = webhost::BlockingCalls(
        [&queued](std::function<void()> body) { queued.push_back(std::move(body)); }, {});
    webhost::PageCalls calls;
    ASSERT_TRUE(calls.add_all(command_calls(dispatcher.context)));
    std::optional<CallResult> answer;
    calls.dispatch(webhost::CallKind::command, "check_rage_installed", json::object(),
                   [&answer](CallResult result) { answer = std::move(result); });
    EXPECT_FALSE(answer.has_value());
    ASSERT_EQ(queued.size(), 1u);
    queued.front()();
    EXPECT_EQ(answer, CallResult(false));
}

TEST(DispatchCommand, PlayRageWithoutAddressUsesTheDefaultServer) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("play_rage"),
              CallResult(std::unexpect, "Помилка #7. Зверніться до розробника!"));
    const std::string log = testing::read_file(dispatcher.dir / "nimbo-launcher-log.log");
    EXPECT_NE(log.find("play_rage command started (server=play.nimbo.test:22005)"),
              std::string::npos)
        << log;
}

TEST(DispatchCommand, RelaunchAsAdminAsksToExitOnlyAfterAStart) {
    Dispatcher dispatcher;
    EXPECT_EQ(dispatcher.call("relaunch_as_admin"),
              CallResult(std::unexpect, "ShellExecuteW failed: code 2"));
    EXPECT_TRUE(dispatcher.app.exit_requests.empty());

    const auto launcher = *dispatcher.platform.files.executable;
    testing::write_recording_program(launcher);
    EXPECT_EQ(dispatcher.call("relaunch_as_admin"), CallResult(nullptr));
    EXPECT_EQ(dispatcher.app.exit_requests, std::vector<int>{0});
    const auto started = testing::wait_for_recorded_start(launcher);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->arguments.empty());
}

}  // namespace
}  // namespace nimbo::app
