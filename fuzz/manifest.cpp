// The update manifest as it arrives, before any signature is checked: the
// document reader, the manifest's checks, the platform lookup and the page's
// view of the update. Whatever is read nests no deeper than allowed, and a
// manifest keeps its document and its version unchanged.
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "updater/check.hpp"
#include "updater/manifest.hpp"

namespace {

using nimbo::fuzz::require;

// Measured without recursion, as the document may be anything.
std::size_t depth_of(const nlohmann::json& document) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&document, 0}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (value->is_structured()) {
            deepest = std::max(deepest, depth + 1);
            for (const auto& item : *value) {
                pending.emplace_back(&item, depth + 1);
            }
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace updater = nimbo::updater;
    auto document = updater::parse_manifest_document(nimbo::fuzz::as_text(data, size));
    if (!document) {
        require(!document.error().empty(), "a refused document has no reason");
        return 0;
    }
    require(depth_of(*document) <= updater::max_manifest_depth,
            "a document nests deeper than allowed");
    auto manifest = updater::parse_manifest(*document);
    if (!manifest) {
        return 0;
    }
    require(manifest->raw == *document, "the manifest's document differs from the one read");
    const auto version = updater::parse_version(manifest->version.text());
    require(version && updater::compare_versions(*version, manifest->version) == 0,
            "the manifest's version does not read back");
    for (const nimbo::platform::Edition& edition :
         {nimbo::platform::Edition{"windows", "x86_64", "nsis"},
          nimbo::platform::Edition{"linux", "x86_64", "deb"}}) {
        if (auto entry = updater::find_platform_entry(*manifest, edition)) {
            const updater::Update update{"1.0.0",
                                         manifest->version.text(),
                                         manifest->pub_date,
                                         manifest->notes,
                                         manifest->raw,
                                         *entry};
            // The page receives this text; strings that are not UTF-8 are replaced.
            (void)updater::update_to_json(update).dump(-1, ' ', false,
                                                       nlohmann::json::error_handler_t::replace);
        }
    }
    return 0;
}
