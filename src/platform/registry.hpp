#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::platform {

// The two hives the program reads.
enum class RegistryRoot { local_machine, current_user };

// Value types, numbered as the Windows registry numbers them.
namespace registry_type {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t sz = 1;
inline constexpr std::uint32_t expand_sz = 2;
inline constexpr std::uint32_t binary = 3;
inline constexpr std::uint32_t dword = 4;
inline constexpr std::uint32_t dword_big_endian = 5;
inline constexpr std::uint32_t link = 6;
inline constexpr std::uint32_t multi_sz = 7;
inline constexpr std::uint32_t qword = 11;
}  // namespace registry_type

// A failed registry call, as the Windows system error code it returns.
enum class RegistryError : long {
    file_not_found = 2,  // no such key or value
    access_denied = 5,
    invalid_data = 13,
    more_data = 234,
    no_more_items = 259,  // enumeration has passed the last subkey
};

// A value exactly as RegQueryValueExW hands it back: its type and its raw bytes
// (strings are UTF-16LE and keep whatever terminating NULs were stored).
struct RegistryValue {
    std::uint32_t type = registry_type::none;
    std::vector<std::uint8_t> data;

    bool operator==(const RegistryValue&) const = default;
};

// An open key, read only. Closed when destroyed.
class RegistryKey {
  public:
    virtual ~RegistryKey() = default;
    // The name of the subkey at `index` (0, 1, 2, ...), or no_more_items past
    // the last one.
    virtual std::expected<std::u16string, RegistryError> subkey_name(std::uint32_t index) const = 0;
    // Opens the direct or deeper subkey at `path` (components separated by "\").
    virtual std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_subkey(
        std::u16string_view path) const = 0;
    // The value `name`; the empty name is the key's default value.
    virtual std::expected<RegistryValue, RegistryError> query_value(
        std::u16string_view name) const = 0;
};

// The Windows registry, read only. Key and value names compare without regard
// to letter case.
class Registry {
  public:
    virtual ~Registry() = default;
    // Opens `path` (components separated by "\") below `root` for reading.
    virtual std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_key(
        RegistryRoot root, std::u16string_view path) const = 0;
};

}  // namespace nimbo::platform
