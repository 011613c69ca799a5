#pragma once
// What an install reports while it works: raw byte counts per phase. Turning
// them into a percentage, a speed and a paced stream of reports is
// InstallProgressMeter's job, so the install code only counts.
#include <cstdint>
#include <functional>
#include <optional>

namespace nimbo::launcher {

enum class InstallPhase {
    download,  // bytes of the archive received
    unpack,    // uncompressed bytes written
};

struct InstallProgress {
    InstallPhase phase = InstallPhase::download;
    std::uint64_t done = 0;
    // The phase's whole, once known (a download without a length has none).
    std::optional<std::uint64_t> total;
};

// Called on the installing thread, possibly very often and from several
// threads while unpacking; it must be cheap and thread-safe.
using InstallProgressSink = std::function<void(const InstallProgress&)>;

}  // namespace nimbo::launcher
