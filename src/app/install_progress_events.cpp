#include "app/install_progress_events.hpp"

#include <algorithm>
#include <utility>

namespace nimbo::app {
namespace {

using launcher::InstallPhase;
using nlohmann::json;

int share_of(std::uint64_t done, std::uint64_t total, int share) {
    if (total == 0) {
        return share;
    }
    // In floating point: the byte counts times a share can pass 64 bits.
    const auto part = static_cast<long double>(std::min(done, total)) * share / total;
    return static_cast<int>(part);
}

json optional_value(const auto& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

std::optional<int> install_percent(const launcher::InstallProgress& progress) {
    if (progress.phase == InstallPhase::download) {
        if (!progress.total) {
            return std::nullopt;
        }
        return share_of(progress.done, *progress.total, download_share_percent);
    }
    const auto total = progress.total.value_or(0);
    return download_share_percent + share_of(progress.done, total, 100 - download_share_percent);
}

InstallProgressMeter::InstallProgressMeter(Report report, InstallProgressTiming timing,
                                           std::function<Clock::time_point()> now)
    : report_(std::move(report)), timing_(timing), now_(std::move(now)) {}

void InstallProgressMeter::operator()(const launcher::InstallProgress& progress) {
    std::optional<json> payload;
    {
        std::lock_guard lock(mutex_);
        payload = take(progress);
    }
    if (payload) {
        report_(std::move(*payload));
    }
}

std::optional<json> InstallProgressMeter::take(const launcher::InstallProgress& progress) {
    const auto at = now_();
    if (phase_ != progress.phase) {
        // Each phase has its own speed; the first report of a phase waits
        // its turn like any other.
        phase_ = progress.phase;
        samples_.clear();
    }
    if (last_report_ && at - *last_report_ < timing_.interval) {
        return std::nullopt;
    }
    last_report_ = at;
    const auto bytes_per_second = speed(at, progress.done);
    return json{
        {"phase", progress.phase == InstallPhase::download ? "download" : "unpack"},
        {"percent", optional_value(install_percent(progress))},
        {"done", progress.done},
        {"total", optional_value(progress.total)},
        {"bytesPerSecond", optional_value(bytes_per_second)},
    };
}

// Bytes per second over the speed window, once two reports of the phase
// lie in it. Samples are taken only at reports, so the window stays short.
std::optional<double> InstallProgressMeter::speed(Clock::time_point at, std::uint64_t done) {
    samples_.push_back({at, done});
    while (samples_.size() > 1 && at - samples_[1].at >= timing_.speed_window) {
        samples_.pop_front();
    }
    const auto& oldest = samples_.front();
    const std::chrono::duration<double> elapsed = at - oldest.at;
    if (elapsed.count() <= 0 || done < oldest.done) {
        return std::nullopt;
    }
    return static_cast<double>(done - oldest.done) / elapsed.count();
}

}  // namespace nimbo::app
