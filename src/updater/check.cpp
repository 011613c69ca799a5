/*
 * Decides whether a newer launcher is on offer. check_for_update walks the endpoint templates in
 * order and sorts each answer into one of four outcomes: a manifest, a reason to try the next
 * endpoint, no update, or a failure that ends the check. The first manifest ends the walk, and its
 * entry for this edition and its version then settle the result. No state outlives a call.
 */
#include "updater/check.hpp"

#include <variant>

#include "base/product.hpp"
#include "updater/request_url.hpp"

namespace nimbo::updater {
namespace {

struct NextEndpoint {
    std::string reason;
};
struct NoUpdate {};
struct Failure {
    std::string reason;
};
using EndpointOutcome = std::variant<Manifest, NextEndpoint, NoUpdate, Failure>;

// A transport error, a status outside 2xx or JSON that is no valid manifest moves on to the next
// endpoint. A 2xx body that parse_manifest_document refuses is a Failure and stops the whole
// check.
EndpointOutcome ask_endpoint(const std::string& url, const CheckSettings& settings) {
    std::string body;
    http::Request request{url, "application/json", user_agent(settings.current_version),
                          settings.limits};
    request.trusted_certificates = settings.trusted_certificates;
    auto response =
        http::get(request, [&](const http::ResponseHead&, std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
    if (!response) {
        return NextEndpoint{url + ": " + response.error().text};
    }
    // Tested before the body is parsed, since a 204 answer has none and would otherwise end as a
    // Failure.
    if (response->status == 204) {
        return NoUpdate{};
    }
    if (response->status < 200 || response->status > 299) {
        return NextEndpoint{url + ": HTTP status " + std::to_string(response->status)};
    }
    auto document = parse_manifest_document(body);
    if (!document) {
        return Failure{url + ": " + document.error()};
    }
    auto manifest = parse_manifest(*document);
    if (!manifest) {
        return NextEndpoint{url + ": invalid manifest: " + manifest.error()};
    }
    return std::move(*manifest);
}

}  // namespace

std::string user_agent(std::string_view version) {
    return std::string(base::package_name) + "-updater/" + std::string(version);
}

// An absent date or body is sent as null, so the page finds the same five keys each time. The
// download entry is left out.
nlohmann::json update_to_json(const Update& update) {
    auto optional = [](const std::optional<std::string>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    return {{"currentVersion", update.current_version},
            {"version", update.version},
            {"date", optional(update.date)},
            {"body", optional(update.body)},
            {"rawJson", update.raw_json}};
}

std::expected<std::optional<Update>, std::string> check_for_update(const CheckSettings& settings) {
    auto current = parse_version(settings.current_version);
    if (!current) {
        return std::unexpected("the launcher's version \"" + settings.current_version +
                               "\" is not a semantic version");
    }
    std::optional<Manifest> manifest;
    std::string reasons;
    for (const auto& endpoint : settings.endpoint_templates) {
        auto outcome = ask_endpoint(
            request_url(endpoint, settings.current_version, settings.edition), settings);
        if (std::holds_alternative<NoUpdate>(outcome)) {
            return std::nullopt;
        }
        if (auto* failure = std::get_if<Failure>(&outcome)) {
            return std::unexpected(failure->reason);
        }
        if (auto* next = std::get_if<NextEndpoint>(&outcome)) {
            // Joined with "; " so that the final error names each endpoint that was passed over.
            reasons += (reasons.empty() ? "" : "; ") + next->reason;
            continue;
        }
        manifest = std::move(std::get<Manifest>(outcome));
        break;
    }
    // Each passed-over endpoint leaves a non-empty reason, so empty reasons here mean that the
    // list of templates was empty.
    if (!manifest) {
        return std::unexpected(reasons.empty() ? "no update endpoint is configured"
                                               : "no endpoint gave a manifest: " + reasons);
    }
    // Looked up before the versions are compared: a manifest without this edition is an error even
    // when its version is not newer.
    auto entry = find_platform_entry(*manifest, settings.edition);
    if (!entry) {
        return std::unexpected("the manifest has no entry for " +
                               std::string(settings.edition.target) + "-" +
                               std::string(settings.edition.arch));
    }
    // An equal version counts as no update, and so does an older one, so the check does not offer
    // a downgrade.
    if (compare_versions(manifest->version, *current) <= 0) {
        return std::nullopt;
    }
    return Update{current->text(), manifest->version.text(), manifest->pub_date,
                  manifest->notes, std::move(manifest->raw), std::move(*entry)};
}

}  // namespace nimbo::updater
