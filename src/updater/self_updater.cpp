#include "updater/self_updater.hpp"

#include "updater/minisign.hpp"

namespace nimbo::updater {

SelfUpdater::SelfUpdater(platform::System& system, UpdaterSettings settings,
                         ZipEntryReader read_zip_entry, std::function<void(int)> end_process)
    : system_(system),
      settings_(std::move(settings)),
      read_zip_entry_(std::move(read_zip_entry)),
      end_process_(std::move(end_process)) {}

std::expected<nlohmann::json, std::string> SelfUpdater::check() {
    // Without a usable key no update could ever be verified: say so instead
    // of offering one.
    if (settings_.public_key.empty()) {
        return std::unexpected("this build has no updater public key");
    }
    if (auto key = parse_public_key(settings_.public_key); !key) {
        return std::unexpected("the updater's public key is unusable: " + key.error());
    }
    auto update = check_for_update({settings_.endpoint_templates, settings_.current_version,
                                    settings_.edition, settings_.limits.manifest,
                                    settings_.trusted_certificates});
    if (!update) {
        return std::unexpected(update.error());
    }
    std::lock_guard lock(mutex_);
    found_ = *update;
    return found_ ? update_to_json(*found_) : nlohmann::json(nullptr);
}

std::expected<void, std::string> SelfUpdater::download_and_install(
    const DownloadEventHandler& on_event) {
    std::optional<Update> update;
    {
        std::lock_guard lock(mutex_);
        update = found_;
    }
    if (!update) {
        return std::unexpected("no update has been found to install");
    }
    return updater::download_and_install(
        *update,
        {system_, settings_.public_key, settings_.installer, read_zip_entry_, end_process_,
         settings_.limits.payload, user_agent(settings_.current_version),
         settings_.trusted_certificates},
        on_event);
}

}  // namespace nimbo::updater
