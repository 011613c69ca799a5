// The registry hive cache on any file a prefix could hold, read in pieces
// under small bounds so that the pieces are cut in every place: a key it
// answers must be the key the whole text holds, and a hive over its bounds is
// unreadable as a whole. The first byte of the input picks the section bound.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fuzz_check.hpp"
#include "platform/linux/hive_cache.hpp"
#include "platform/linux/wine_registry_file.hpp"

namespace {

namespace registry = nimbo::platform::linux_edition;
using nimbo::fuzz::require;
using registry::WineRegistryKey;

// Whether two trees hold the same names and values in the same order.
bool same_tree(const WineRegistryKey& left, const WineRegistryKey& right) {
    std::vector<std::pair<const WineRegistryKey*, const WineRegistryKey*>> pending{{&left, &right}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->name != b->name || a->values != b->values ||
            a->subkeys.size() != b->subkeys.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a->subkeys.size(); ++i) {
            pending.emplace_back(&a->subkeys[i], &b->subkeys[i]);
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const registry::HiveLimits limits{.max_file_bytes = 256 * 1024,
                                      .max_section_bytes = 16 + std::size_t{data[0]} * 64};
    const auto text = nimbo::fuzz::as_text(data + 1, size - 1);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nimbo-fuzz-hive-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    const std::filesystem::path folder = pattern;
    const auto file = folder / "system.reg";
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    registry::HiveCache cache(std::chrono::nanoseconds(0), limits);
    for (std::u16string_view path : {u"Software", u"Software\\Wine\\Drives", u""}) {
        const auto key = cache.key(file, path);
        const auto whole = registry::read_wine_registry_key(text, path);
        if (key) {
            require(whole.has_value() && same_tree(**key, *whole),
                    "the cache answers a key other than the whole text holds");
        } else if (key.error() == nimbo::platform::RegistryError::file_not_found) {
            require(!whole.has_value(), "the cache misses a key the whole text holds");
        } else {
            require(key.error() == nimbo::platform::RegistryError::access_denied,
                    "an error of another kind");
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
