#pragma once
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

struct CheckSettings {
    std::vector<std::string> endpoint_templates;  // tried in this order
    std::string current_version;
    platform::Edition edition;
};

// Asks the endpoints for a manifest. No update is an empty optional; a failure
// is the reason as text.
std::expected<std::optional<Update>, std::string> check_for_update(const CheckSettings& settings);

}  // namespace nimbo::updater
