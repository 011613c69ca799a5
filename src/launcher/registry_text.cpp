/*
 * Turns raw registry bytes into UTF-8 text. read_registry_text queries the value and passes it to
 * registry_text, which checks the type, assembles the UTF-16 units and converts them.
 */
#include "launcher/registry_text.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace nimbo::launcher {

std::optional<std::string> registry_text(const platform::RegistryValue& value) {
    namespace type = platform::registry_type;
    if (value.type != type::sz && value.type != type::expand_sz && value.type != type::multi_sz) {
        return std::nullopt;
    }
    // Five bytes give two units; an odd last byte is ignored.
    std::u16string units(value.data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    }
    // Must come before the replacement below, or the terminators would become trailing line feeds:
    // "a\0b\0\0" has to end as "a\nb".
    while (!units.empty() && units.back() == u'\0') {
        units.pop_back();
    }
    if (value.type == type::multi_sz) {
        std::replace(units.begin(), units.end(), u'\0', u'\n');
    }
    return base::utf16_to_utf8_lossy(units);
}

std::optional<std::string> read_registry_text(const platform::RegistryKey& key,
                                              std::u16string_view name) {
    auto value = key.query_value(name);
    if (!value) {
        return std::nullopt;
    }
    return registry_text(*value);
}

}  // namespace nimbo::launcher
