#pragma once
#include <optional>
#include <string>

#include "platform/registry.hpp"

namespace nimbo::launcher {

// A string value as UTF-8: REG_SZ and REG_EXPAND_SZ (left unexpanded) as they
// are, REG_MULTI_SZ with its strings joined by line feeds; trailing NULs are
// dropped and unpaired surrogates become U+FFFD. Any other type is no text.
std::optional<std::string> registry_text(const platform::RegistryValue& value);

// The value `name` of `key` as text (above); nothing when it is missing.
std::optional<std::string> read_registry_text(const platform::RegistryKey& key,
                                              std::u16string_view name);

}  // namespace nimbo::launcher
