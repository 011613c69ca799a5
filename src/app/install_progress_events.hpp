#pragma once
// The install's raw counts turned into what the launch panel shows: one
// percentage across download and unpacking, the bytes of the current phase
// and its speed, paced so the page gets at most one report per interval.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "launcher/install_progress.hpp"

namespace nimbo::app {

inline constexpr std::string_view install_progress_event = "install-progress";

// The download is most of an install's wait; unpacking takes the rest.
inline constexpr int download_share_percent = 85;

struct InstallProgressTiming {
    // Reports closer together than this are dropped (ten a second).
    std::chrono::milliseconds interval{100};
    // The speed is taken over this much of the recent past.
    std::chrono::milliseconds speed_window{3000};
};

class InstallProgressMeter {
  public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(nlohmann::json payload)>;

    InstallProgressMeter(Report report, InstallProgressTiming timing = {},
                         std::function<Clock::time_point()> now = Clock::now);

    // Thread-safe; the report is made outside the lock.
    void operator()(const launcher::InstallProgress& progress);

  private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t done;
    };

    std::optional<nlohmann::json> take(const launcher::InstallProgress& progress);
    std::optional<double> speed(Clock::time_point at, std::uint64_t done);

    Report report_;
    InstallProgressTiming timing_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::optional<launcher::InstallPhase> phase_;
    std::optional<Clock::time_point> last_report_;
    std::deque<Sample> samples_;
};

// The overall percentage, or nullopt while the download's size is unknown.
std::optional<int> install_percent(const launcher::InstallProgress& progress);

}  // namespace nimbo::app
