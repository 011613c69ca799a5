#pragma once
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/system.hpp"
#include "updater/check.hpp"
#include "updater/install.hpp"

namespace nimbo::updater {

struct UpdaterSettings {
    std::vector<std::string> endpoint_templates;
    std::string current_version;
    platform::Edition edition;
    std::string public_key;  // Base64 of the minisign public key file
    InstallerOptions installer;
    ExchangeLimits limits{};
    // Certificates (PEM) trusted instead of the system's store; see http::Request.
    std::string trusted_certificates{};
};

// The host's two updater operations. The update found by the last check is
// the one that download_and_install fetches.
class SelfUpdater {
  public:
    SelfUpdater(platform::System& system, UpdaterSettings settings, ZipEntryReader read_zip_entry,
                std::function<void(int code)> end_process);

    // Null when there is no update, else {currentVersion, version, date, body, rawJson}.
    std::expected<nlohmann::json, std::string> check();
    std::expected<void, std::string> download_and_install(const DownloadEventHandler& on_event);

  private:
    platform::System& system_;
    UpdaterSettings settings_;
    ZipEntryReader read_zip_entry_;
    std::function<void(int)> end_process_;
    std::mutex mutex_;
    std::optional<Update> found_;
};

}  // namespace nimbo::updater
