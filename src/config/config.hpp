#pragma once
// The build settings, fixed when the program is built: config/settings.json,
// overridable per build, and the version of the top CMake file's project().
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbo::config {

// The launcher's version, as semantic version text.
extern const std::string_view version;

// The certificate (PEM) trusted for the service instead of the system's
// store; empty, as in every release, for the system's store.
extern const std::string_view service_certificate;

// Members in byte order of their names: the generated initialiser lists them so.
struct Settings {
    std::string_view allowed_origin;
    std::string_view client_archive_sha256;  // lower-case hex
    std::string_view client_archive_url;
    std::string_view default_server_host;
    std::string_view discord_application_id;
    std::string_view discord_invite_url;
    std::string_view forum_url;
    std::string_view instagram_url;
    std::string_view news_spring_bp_url;
    std::string_view news_spring_upd_url;
    std::string_view news_sum26bp_url;
    std::string_view news_sum26upd_url;
    std::string_view resource_cache_folder;  // 32 lower-case hex digits
    std::uint32_t server_capacity;           // the most players the server takes
    std::string_view service_origin;         // "https://" + service_host in a release build
    std::string_view shop_url;
    std::string_view site_domain;
    std::string_view site_url;
    std::string_view telegram_url;
    std::string_view tiktok_url;
    std::string_view updater_pubkey;  // Base64 of the minisign public key file
    std::string_view youtube_url;
};

const Settings& settings();

// The update manifest's endpoint template, placeholders unexpanded.
std::string updater_endpoint_template();

}  // namespace nimbo::config
