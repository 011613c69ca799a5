#pragma once
// Reader of the text files in which Wine keeps a prefix's registry
// ("WINE REGISTRY Version 2": system.reg, user.reg).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry.hpp"

namespace nimbo::platform::linux_edition {

// One key of a registry file with everything below it.
struct WineRegistryKey {
    std::u16string name;
    std::vector<std::pair<std::u16string, RegistryValue>> values;
    std::vector<WineRegistryKey> subkeys;  // in the order the registry enumerates them

    const WineRegistryKey* find_subkey(std::u16string_view subkey_name) const;
    const RegistryValue* find_value(std::u16string_view value_name) const;
};

// The key at `path` (components separated by "\", relative to the file's root)
// with its whole subtree, or nothing when the file holds no such key. Lines
// that cannot be read are skipped; no input makes it fail otherwise.
std::optional<WineRegistryKey> read_wine_registry_key(std::string_view file_text,
                                                      std::u16string_view path);

}  // namespace nimbo::platform::linux_edition
