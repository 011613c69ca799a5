#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/system.hpp"
#include "updater/check.hpp"
#include "updater/installer_command.hpp"
#include "updater/payload.hpp"

namespace nimbo::updater {

// What the caller hears while the installer downloads.
struct DownloadEvent {
    enum class Kind { started, progress, finished } kind = Kind::started;
    std::optional<std::uint64_t> content_length;  // started: null when unknown
    std::uint64_t chunk_length = 0;               // progress

    bool operator==(const DownloadEvent&) const = default;
};

using DownloadEventHandler = std::function<void(const DownloadEvent&)>;

struct InstallContext {
    platform::System& system;
    std::string public_key;  // Base64 of the minisign public key file
    InstallerOptions installer;
    ZipEntryReader read_zip_entry;
    // Runs the host's clean-up and ends the process with this code. In the
    // product it does not return.
    std::function<void(int code)> end_process;
    http::Limits limits = ExchangeLimits{}.payload;
    std::string user_agent;
    // Certificates (PEM) trusted instead of the system's store; see http::Request.
    std::string trusted_certificates{};
};

// Downloads the update's installer, verifies its signature, writes it to a
// new temporary folder, starts it and ends the process with code 0. Returns
// only on failure (or when `end_process` returns, as a test's does).
std::expected<void, std::string> download_and_install(const Update& update,
                                                      const InstallContext& context,
                                                      const DownloadEventHandler& on_event);

}  // namespace nimbo::updater
