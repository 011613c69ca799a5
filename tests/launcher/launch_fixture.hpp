#pragma once
// The launch tests' fixture, shared by the portable tests and each edition's own.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>

#include "launcher/launch.hpp"
#include "support/child_process.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {

namespace fs = std::filesystem;

inline const LaunchOptions options{"play.nimbo.test", "0f5e3c2a9b8d7e6f1a2b3c4d5e6f7a8b"};
inline const std::string& default_host = options.default_server_host;

struct LaunchTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    std::atomic<bool> launch_in_progress{false};
    fs::path mp = dir / "mp";
    fs::path cache = mp / "client_resources" / options.resource_cache_folder;

    // The updater stands in for the client's: it notes the folder it runs in.
    void install(const fs::path& folder) {
        testing::write_recording_program(folder / "updater.exe");
    }

    // Whether the updater in `folder` ran there.
    ::testing::AssertionResult updater_ran_in(const fs::path& folder) {
        const auto start = testing::wait_for_recorded_start(folder / "updater.exe");
        if (!start) {
            return ::testing::AssertionFailure() << "the updater in " << folder << " never ran";
        }
        if (!fs::equivalent(start->working_directory, folder)) {
            return ::testing::AssertionFailure()
                   << "the updater in " << folder << " ran in " << start->working_directory;
        }
        return ::testing::AssertionSuccess();
    }

    // The general log's messages, each checked for its time stamp.
    std::vector<std::string> log_messages() {
        std::vector<std::string> messages;
        std::istringstream lines(testing::read_file(dir / "nimbo-launcher-log.log"));
        const std::regex line_form(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (.*))");
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, line_form)) << line;
            messages.push_back(match[1]);
        }
        return messages;
    }

    std::expected<void, std::string> play(std::optional<std::string> address = std::nullopt) {
        return play_rage(platform.system, launch_in_progress, address, options);
    }
};

}  // namespace nimbo::launcher
