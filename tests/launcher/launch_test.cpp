/*
 * Drives the launch code and checks what it leaves behind: return values, log messages, error
 * boxes, files on disk and started programs. Address parsing is tested as a plain function, while
 * the other tests share a fixture that is built afresh for each test, with its own fake platform
 * and in-progress flag. Some tests run the full flow through play or play_rage, others call one
 * step directly. The last test swaps in an error box that blocks, which holds one launch half way
 * while a second call arrives.
 */
#include "launcher/launch.hpp"

#include <gtest/gtest.h>

#include <future>

#include "launcher/launch_fixture.hpp"
#include "launcher/logging.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;

TEST(ParseServerAddress, UsableAddressesOrTheDefaultServerAsAWhole) {
    // Host and port stand or fall together: a bad port discards a good host too. Only a missing
    // port with no colon keeps the host and takes 22005.
    const ServerAddress fallback{default_host, 22005};
    const std::string longest = std::string(249, 'a') + ".com";
    // The port may have one plus sign, leading zeros and spaces around it, so "00065535" gives
    // 65535 and " 0 " gives 0, while 65536 is out of range. A space inside the host, or a second
    // colon, rejects the address.
    const std::pair<std::optional<std::string>, ServerAddress> cases[] = {
        {std::nullopt, fallback},
        {"", fallback},
        {" \t\u3000 ", fallback},
        {"play.example.com:", fallback},
        {"play.example.com:+22006", {"play.example.com", 22006}},
        {"play.example.com:99999", fallback},
        {"play.example.com:65536", fallback},
        {"play.example.com:-1", fallback},
        {"play.example.com:+", fallback},
        {"play.example.com:++1", fallback},
        {"play.example.com:2 2", fallback},
        {"play.example.com:22O05", fallback},
        {"play.example.com", {"play.example.com", 22005}},
        {"  10.0.0.7 :\u00A022006\t", fallback},
        {"\u2003play-1.example.com: 0 ", {"play-1.example.com", 0}},
        {"Play.Example.COM:00065535", {"Play.Example.COM", 65535}},
        {"bad_host.example.com:22005", fallback},
        {"play .example.com", fallback},
        {"[::1]:22005", fallback},
        {"::1", fallback},
        {"a:b:22006", fallback},
        {":22006", fallback},
        {"хост.укр", fallback},
        {longest, {longest, 22005}},
        {longest + ":1", {longest, 1}},
        {"a" + longest, fallback},
    };
    // 249 letters plus the four characters of ".com" make 253, the longest host accepted. The row
    // with one more letter falls back, and the ":1" row shows that the port does not count towards
    // the length.
    ASSERT_EQ(longest.size(), 253u);
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(parse_server_address(address, options), expected) << address.value_or("<null>");
    }
}

TEST_F(LaunchTest, SuccessfulLaunchWritesTheWholeLogAndStartsTheUpdaterInTheInstallDirectory) {
    install(mp);
    // Guards the check on the working directory: if the tests already ran in this folder, an
    // updater that merely inherited it would pass. The install comes first because canonical needs
    // an existing path.
    ASSERT_NE(fs::current_path(), fs::canonical(mp));

    EXPECT_EQ(play("play.example.com:22006"), (std::expected<void, std::string>()));

    // The whole list is compared, so an extra, missing or reordered message fails. No cache
    // message appears because this install has no cache folder.
    EXPECT_EQ(log_messages(), (std::vector<std::string>{
                                  "play_rage command started (server=play.example.com:22006)",
                                  "launch rage: resolving install directory",
                                  "launch rage: install directory resolved",
                                  "launch installed: preparing launch",
                                  "launch installed: killed 0 existing game process(es)",
                                  "launch installed: starting updater.exe",
                                  "launch installed: updater.exe start requested",
                                  "launch installed: launch flow completed",
                                  "play_rage command finished",
                              }));
    EXPECT_TRUE(updater_ran_in(mp));
    const auto started = platform.shell.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, mp / "updater.exe");
    EXPECT_EQ(started[0].working_directory, mp);
    EXPECT_TRUE(started[0].elevated);
    EXPECT_TRUE(platform.message_box.shown().empty());
    EXPECT_FALSE(fs::exists(dir / "nimbo-launcher-errors.log"));
    EXPECT_FALSE(launch_in_progress.load());
}

TEST_F(LaunchTest, ServerListReplacesTheExistingFileByteForByte) {
    const auto storage = mp / "clientdata/cef/clientdata/storage.json";
    // Another tab, two other servers and an unknown key are put in place so that anything merged
    // instead of replaced would show up.
    testing::write_file(storage, R"({"tab":"history","favorites":[{"ip":"other","port":1},)"
                                 R"({"ip":"third","port":2}],"history":[],"extra":true})"
                                 "\n");

    ASSERT_TRUE(write_server_list(platform.windows_paths, mp, {"play.example.com", 22006}));

    // The same entry is expected under both favorites and history. Writing the name as byte
    // escapes keeps the comparison independent of the source file's encoding.
    const std::string entry =
        "{\"ip\":\"play.example.com\",\"name\":\"\xF0\x9F\x94\xAE Nimbo RP | "
        "\xD0\x9C\xD0\xB8 \xD1\x80\xD0\xB0\xD0\xB7\xD0\xBE\xD0\xBC! "
        "\xF0\x9F\x92\x9B\xF0\x9F\x92\x99\","
        "\"port\":22006}";
    EXPECT_EQ(testing::read_file(storage),
              "{\"tab\":\"favorites\",\"favorites\":[" + entry + "],\"history\":[" + entry + "]}");
}

TEST_F(LaunchTest, FailuresReportTheirNumberAndLogTheirRow) {
    struct Case {
        std::string name;
        // Runs inside the loop after the cleanup, not while the table is built, so each row sets
        // up its own folder.
        std::function<void()> arrange;
        std::string text;
        std::vector<std::string> log;
    };
    const std::vector<std::string> started = {
        "play_rage command started (server=" + default_host + ":22005)",
        "launch rage: resolving install directory"};
    const std::vector<std::string> prepared = {"launch rage: install directory resolved",
                                               "launch installed: preparing launch"};
    // Appends the closing message as well, since a failed launch still logs that the command
    // finished.
    auto concat = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        all.push_back("play_rage command finished");
        return all;
    };
    const Case cases[] = {
        {"no install", [] {}, "Помилка #7. Зверніться до розробника!", concat({started})},
        {"storage folder is a file",
         [&] {
             install(mp);
             // A plain file in this place keeps the folders below it from being created.
             testing::write_file(mp / "clientdata", "not a folder");
         },
         "Помилка #1. Зверніться до розробника!", concat({started, prepared})},
        {"storage file is a folder",
         [&] {
             install(mp);
             // Here the parent folders exist but the file's own path is taken by a folder, so only
             // the write fails. Both storage failures end before the message about killed
             // processes.
             fs::create_directories(mp / "clientdata/cef/clientdata/storage.json");
         },
         "Помилка #2. Зверніться до розробника!", concat({started, prepared})},
        {"updater cannot start",
         [&] {
             install(mp);
             testing::write_unstartable_program(mp / "updater.exe");
         },
         "Помилка #3. Зверніться до розробника!",
         concat({started,
                 prepared,
                 {"launch installed: killed 0 existing game process(es)",
                  "launch installed: starting updater.exe"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so leftovers would spoil the next row: the plain file from
        // the #1 row would stop the #2 row too early, and old log lines would break the full
        // comparison. Removing something absent is not an error.
        fs::remove_all(mp);
        fs::remove(dir / "nimbo-launcher-log.log");
        fs::remove(dir / "nimbo-launcher-errors.log");
        c.arrange();
        // Shown boxes add up over the rows, so the check below counts from here.
        const auto boxes_before = platform.message_box.shown().size();

        EXPECT_EQ(play(), (std::expected<void, std::string>(std::unexpect, c.text)));

        EXPECT_EQ(log_messages(), c.log);
        ASSERT_EQ(platform.message_box.shown().size(), boxes_before + 1);
        EXPECT_EQ(platform.message_box.shown().back().text, "Помилка запуску:\n" + c.text);
        EXPECT_NE(testing::read_file(dir / "nimbo-launcher-errors.log").find(c.text),
                  std::string::npos);
        // A flag left set would make the next row's launch be ignored.
        EXPECT_FALSE(launch_in_progress.load());
    }
}

TEST_F(LaunchTest, LauncherLocalInstallComesBeforeTheRegisteredOne) {
    install(mp);
    const auto registered = platform.machine.make_drive_c() / "Games/RAGEMP";
    fs::create_directories(registered);
    install(registered);
    platform.machine.write_registry(
        platform::RegistryRoot::local_machine,
        {{u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RAGE",
          {testing::string_value("DisplayName", "RAGE Multiplayer"),
           testing::string_value("InstallLocation",
                                 platform.machine.drive_c_text() + "\\Games\\RAGEMP")}}});
    ASSERT_TRUE(launch_rage(platform.system, default_server(options), options));
    ASSERT_EQ(platform.shell.started().size(), 1u);
    EXPECT_EQ(platform.shell.started()[0].program, mp / "updater.exe");
    // Waiting for this updater also ensures it has run before its folder is deleted below.
    EXPECT_TRUE(updater_ran_in(mp));

    fs::remove_all(mp);
    ASSERT_TRUE(launch_rage(platform.system, default_server(options), options));
    ASSERT_EQ(platform.shell.started().size(), 2u);
    EXPECT_EQ(platform.shell.started()[1].working_directory, registered);
    // The server list follows the install that was chosen.
    EXPECT_TRUE(fs::exists(registered / "clientdata/cef/clientdata/storage.json"));
    EXPECT_TRUE(updater_ran_in(registered));
}

TEST_F(LaunchTest, GameProcessesAreEndedByExactNameIgnoringAsciiCase) {
    testing::SleepingProcess game(dir.path(), "GTA5.EXE");
    testing::SleepingProcess launcher(dir.path(), "launcher.exe");
    testing::SleepingProcess backup(dir.path(), "GTA5.exe.bak");
    testing::SleepingProcess bare(dir.path(), "GTA5");

    EXPECT_EQ(kill_game_processes(platform.processes), 2u);

    // The exit status tells a killed process from one that ended by itself.
    EXPECT_EQ(game.wait_for_exit(), testing::terminated_exit_status);
    EXPECT_EQ(launcher.wait_for_exit(), testing::terminated_exit_status);
    EXPECT_TRUE(backup.running());
    EXPECT_TRUE(bare.running());
}

TEST_F(LaunchTest, StaleResourceCacheIsRemovedAndLogged) {
    install(mp);
    testing::write_file(cache / "package/index.js", "stale");
    // A neighbouring server's folder must survive, so removing all of client_resources would fail.
    testing::write_file(mp / "client_resources/other-server/keep.js", "keep");

    ASSERT_TRUE(play());

    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(fs::exists(mp / "client_resources/other-server/keep.js"));
    const auto log = log_messages();
    EXPECT_EQ(std::count(log.begin(), log.end(), "launch installed: stale resource cache removed"),
              1);
    EXPECT_TRUE(updater_ran_in(mp));
}

// An error box that stays open until the test closes it.
class BlockingMessageBox final : public platform::ErrorBox {
  public:
    void show_error(std::string_view, std::string_view) override {
        // Signals before blocking. A promise can be set only once, so a second box on the same
        // object would throw.
        opened_.set_value();
        closed_.wait();
    }
    bool ask_retry(std::string_view, std::string_view) override { return false; }
    std::future<void> opened() { return opened_.get_future(); }
    void close() { close_.set_value(); }

  private:
    std::promise<void> opened_;
    std::promise<void> close_;
    // Must stay declared after close_, because members are initialised in declaration order and
    // this one takes its future from that promise.
    std::shared_future<void> closed_ = close_.get_future().share();
};

TEST_F(LaunchTest, SecondCallWhileTheErrorBoxIsOpenIsIgnoredWithSuccess) {
    BlockingMessageBox box;
    // Everything except the error box comes from the fixture, so both calls write to the log that
    // log_messages reads.
    platform::System system{platform.files,        box,
                            platform.shell,        platform.registry,
                            platform.processes,    platform.local_ipc,
                            platform.windows_paths};
    auto opened = box.opened();
    // The async policy is required: a deferred call would not start until get, and the wait for
    // the box would never end.
    auto first = std::async(std::launch::async, [&] {
        return play_rage(system, launch_in_progress, std::nullopt, options);
    });
    opened.wait();
    EXPECT_TRUE(launch_in_progress.load());

    // Expectations are used here rather than assertions, since returning before close would leave
    // the future's destructor waiting for the blocked thread forever.
    EXPECT_TRUE(play_rage(system, launch_in_progress, "play.example.com", options));
    EXPECT_TRUE(launch_in_progress.load());

    // Has to come before get, which waits for the first launch to return.
    box.close();
    EXPECT_EQ(first.get().error(), "Помилка #7. Зверніться до розробника!");
    EXPECT_FALSE(launch_in_progress.load());
    // The ignored call adds one line of its own, with no start or finish message, and it falls
    // before the first call's finish.
    EXPECT_EQ(log_messages(), (std::vector<std::string>{
                                  "play_rage command started (server=" + default_host + ":22005)",
                                  "launch rage: resolving install directory",
                                  "play_rage ignored: launch is already in progress",
                                  "play_rage command finished",
                              }));
}

}  // namespace
}  // namespace nimbo::launcher
