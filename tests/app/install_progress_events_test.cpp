#include "app/install_progress_events.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace nimbo::app {
namespace {

using launcher::InstallPhase;
using launcher::InstallProgress;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(InstallPercent, SplitsTheWholeBetweenDownloadAndUnpacking) {
    struct Case {
        InstallProgress progress;
        std::optional<int> percent;
    };
    const std::vector<Case> cases = {
        {{InstallPhase::download, 0, 1000}, 0},
        {{InstallPhase::download, 500, 1000}, 42},
        {{InstallPhase::download, 1000, 1000}, 85},
        {{InstallPhase::download, 5000, 1000}, 85},  // a server that sends more than it said
        {{InstallPhase::download, 500, std::nullopt}, std::nullopt},
        {{InstallPhase::download, 0, 0}, 85},
        {{InstallPhase::unpack, 0, 300}, 85},
        {{InstallPhase::unpack, 150, 300}, 92},
        {{InstallPhase::unpack, 300, 300}, 100},
        {{InstallPhase::unpack, 0, 0}, 100},  // an archive of empty files
        {{InstallPhase::download, UINT64_MAX / 2, UINT64_MAX / 2}, 85},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_percent(c.progress), c.percent)
            << c.progress.done << " of " << c.progress.total.value_or(0);
    }
}

struct ManualClock {
    InstallProgressMeter::Clock::time_point now{};
    std::function<InstallProgressMeter::Clock::time_point()> source() {
        return [this] { return now; };
    }
};

TEST(InstallProgressMeter, ReportsAtMostOncePerIntervalWithPhaseBytesAndSpeed) {
    ManualClock clock;
    std::vector<json> reports;
    InstallProgressMeter meter([&](json payload) { reports.push_back(std::move(payload)); },
                               {.interval = 100ms, .speed_window = 1000ms}, clock.source());

    meter({InstallPhase::download, 0, 10'000'000});
    clock.now += 40ms;
    meter({InstallPhase::download, 400'000, 10'000'000});  // too soon: dropped
    clock.now += 60ms;
    meter({InstallPhase::download, 1'000'000, 10'000'000});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (json{{"phase", "download"},
                                {"percent", 0},
                                {"done", 0},
                                {"total", 10'000'000},
                                {"bytesPerSecond", nullptr}}));
    EXPECT_EQ(reports[1]["percent"], 8);
    EXPECT_EQ(reports[1]["done"], 1'000'000);
    EXPECT_DOUBLE_EQ(reports[1]["bytesPerSecond"].get<double>(), 10'000'000.0);

    // Past the window the speed follows the recent rate, not the average.
    for (int step = 1; step <= 20; ++step) {
        clock.now += 100ms;
        meter({InstallPhase::download, 1'000'000 + step * 100'000u, 10'000'000});
    }
    EXPECT_NEAR(reports.back()["bytesPerSecond"].get<double>(), 1'000'000.0, 1.0);

    // Unpacking starts its own speed; a download of unknown size has no percentage.
    clock.now += 100ms;
    meter({InstallPhase::unpack, 0, 400});
    EXPECT_EQ(reports.back()["phase"], "unpack");
    EXPECT_EQ(reports.back()["percent"], 85);
    EXPECT_EQ(reports.back()["bytesPerSecond"], nullptr);
    clock.now += 100ms;
    meter({InstallPhase::download, 7, std::nullopt});
    EXPECT_EQ(reports.back()["percent"], nullptr);
    EXPECT_EQ(reports.back()["total"], nullptr);
}

TEST(InstallProgressMeter, CountsFromSeveralThreadsWithoutLosingThePace) {
    std::atomic<int> reports = 0;
    InstallProgressMeter meter([&](json) { ++reports; }, {.interval = std::chrono::hours(1)});
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&meter] {
            for (std::uint64_t i = 0; i < 10'000; ++i) {
                meter({InstallPhase::unpack, i, 10'000});
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(reports.load(), 1);
}

}  // namespace
}  // namespace nimbo::app
