#pragma once
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/client.hpp"
#include "platform/edition.hpp"
#include "updater/manifest.hpp"

namespace nimbo::updater {

// A newer launcher on offer, and where this edition's installer is.
struct Update {
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body;
    nlohmann::json raw_json;
    PlatformEntry download;
};

// The page's view of an update: {currentVersion, version, date, body, rawJson}.
nlohmann::json update_to_json(const Update& update);

// The update exchange's transfers: connected within 30 s, never silent for
// more than 60 s, and no larger than any real answer could be.
struct ExchangeLimits {
    http::Limits manifest{std::chrono::seconds(30), std::chrono::seconds(60), 8 << 20};
    // A launcher installer is a few megabytes; the payload is held in memory.
    http::Limits payload{std::chrono::seconds(30), std::chrono::seconds(60), 256 << 20};
};

// What the updater sends with every request: the package name and `version`.
std::string user_agent(std::string_view version);

struct CheckSettings {
    std::vector<std::string> endpoint_templates;  // tried in this order
    std::string current_version;
    platform::Edition edition;
    http::Limits limits = ExchangeLimits{}.manifest;
    // Certificates (PEM) trusted instead of the system's store; see http::Request.
    std::string trusted_certificates{};
};

// Asks the endpoints for a manifest. No update is an empty optional; a failure
// is the reason as text.
std::expected<std::optional<Update>, std::string> check_for_update(const CheckSettings& settings);

}  // namespace nimbo::updater
