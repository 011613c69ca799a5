#include "app/configured.hpp"

#include <cstdlib>

#include "config/config.hpp"
#include "platform/edition.hpp"
#include "platform/own_arguments.hpp"

namespace nimbo::app {

launcher::ClientArchiveSource configured_client_archive() {
    const auto& settings = config::settings();
    launcher::ClientArchiveSource source{std::string(settings.client_archive_url),
                                         std::string(settings.client_archive_sha256),
                                         http::Limits{}};
    source.trusted_certificates = config::service_certificate;
    return source;
}

launcher::LaunchOptions configured_launch_options() {
    const auto& settings = config::settings();
    return {std::string(settings.default_server_host), std::string(settings.resource_cache_folder)};
}

presence::PresenceOptions configured_presence_options() {
    presence::PresenceOptions options;
    options.client_id = config::settings().discord_application_id;
    options.site_domain = config::settings().site_domain;
    options.party_capacity = config::settings().server_capacity;
    return options;
}

game_channel::GameChannelOptions configured_game_channel_options(presence::PresenceSender sender) {
    game_channel::GameChannelOptions options;
    options.allowed_origin = config::settings().allowed_origin;
    options.reuse_address = platform::edition().target != "windows";
    options.presence = std::move(sender);
    return options;
}

updater::UpdaterSettings configured_updater_settings() {
    updater::InstallerOptions installer;
    installer.mode = updater::InstallMode::quiet;
    installer.launcher_arguments = platform::own_arguments();
    if (const char* root = std::getenv("SYSTEMROOT"); root != nullptr) {
        installer.system_root = root;
    }
    return {{config::updater_endpoint_template()},
            std::string(config::version),
            platform::edition(),
            std::string(config::settings().updater_pubkey),
            std::move(installer),
            updater::ExchangeLimits{},
            std::string(config::service_certificate)};
}

}  // namespace nimbo::app
