// The Wine registry file reader on any text a broken prefix could leave. Each
// tree it builds is walked without recursion: every key must be found by its
// name in any letter case, subkeys must come in the order Windows enumerates,
// and nothing may lie deeper than the registry allows.
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/case_fold.hpp"
#include "platform/linux/wine_registry_file.hpp"

namespace {

using nimbo::fuzz::require;
using nimbo::platform::fold_case;
using nimbo::platform::linux_edition::max_registry_depth;
using nimbo::platform::linux_edition::read_wine_registry_key;
using nimbo::platform::linux_edition::WineRegistryKey;

// The lower case that fold_case undoes, for the letters it knows in pairs
// one apart; enough to ask for a name in another spelling.
std::u16string other_case(std::u16string name) {
    for (auto& unit : name) {
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit + 0x20);
        } else if (unit >= u'a' && unit <= u'z') {
            unit = static_cast<char16_t>(unit - 0x20);
        }
    }
    return name;
}

void check_tree(const WineRegistryKey& root, std::size_t root_depth) {
    std::vector<std::pair<const WineRegistryKey*, std::size_t>> pending{{&root, root_depth}};
    while (!pending.empty()) {
        const auto [key, depth] = pending.back();
        pending.pop_back();
        require(depth <= max_registry_depth, "a key lies deeper than the registry allows");
        for (std::size_t i = 0; i < key->subkeys.size(); ++i) {
            const auto& subkey = key->subkeys[i];
            require(key->find_subkey(subkey.name) == &subkey, "a subkey is not found by its name");
            require(key->find_subkey(other_case(subkey.name)) == &subkey,
                    "a subkey is not found in another letter case");
            if (i > 0) {
                require(fold_case(key->subkeys[i - 1].name) < fold_case(subkey.name),
                        "subkeys are out of order or repeat a name");
            }
            pending.emplace_back(&subkey, depth + 1);
        }
        for (const auto& [name, value] : key->values) {
            require(key->find_value(name) == &value, "a value is not found by its name");
            require(key->find_value(other_case(name)) == &value,
                    "a value is not found in another letter case");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = nimbo::fuzz::as_text(data, size);
    if (auto root = read_wine_registry_key(text, u"")) {
        check_tree(*root, 0);
    }
    // A key some levels down, as the launcher opens them.
    for (std::u16string_view path : {u"Software", u"Software\\Wine\\Drives"}) {
        if (auto key = read_wine_registry_key(text, path)) {
            check_tree(*key, path == u"Software" ? 1 : 3);
        }
    }
    return 0;
}
