#include "platform/windows/registry.hpp"

#include <windows.h>

#include <utility>

namespace nimbo::platform::windows_edition {
namespace {

constexpr REGSAM read_access = KEY_READ | KEY_WOW64_64KEY;

// The longest key name the registry allows, 255 characters, and its NUL.
constexpr DWORD key_name_capacity = 256;

RegistryError registry_error(LSTATUS status) {
    return static_cast<RegistryError>(status);
}

// A name as the registry calls take it: wide and NUL-terminated.
std::wstring wide_name(std::u16string_view name) {
    return std::wstring(name.begin(), name.end());
}

class Win32Key final : public RegistryKey {
  public:
    explicit Win32Key(HKEY key) : key_(key) {}
    ~Win32Key() override { RegCloseKey(key_); }
    Win32Key(const Win32Key&) = delete;
    Win32Key& operator=(const Win32Key&) = delete;

    std::expected<std::u16string, RegistryError> subkey_name(std::uint32_t index) const override {
        std::wstring name(key_name_capacity, L'\0');
        for (;;) {
            auto length = static_cast<DWORD>(name.size());
            const LSTATUS status = RegEnumKeyExW(key_, index, name.data(), &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA && name.size() < 32768) {
                name.resize(name.size() * 2);
                continue;
            }
            if (status != ERROR_SUCCESS) {
                return std::unexpected(registry_error(status));
            }
            return std::u16string(name.begin(), name.begin() + length);
        }
    }

    std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_subkey(
        std::u16string_view path) const override {
        return open(key_, path);
    }

    std::expected<RegistryValue, RegistryError> query_value(
        std::u16string_view name) const override {
        const std::wstring wide = wide_name(name);
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type, nullptr, &size);
        std::vector<std::uint8_t> data;
        // The value may grow between the size query and the read.
        while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
            data.resize(size);
            status = RegQueryValueExW(key_, wide.c_str(), nullptr, &type,
                                      data.empty() ? nullptr : data.data(), &size);
            if (status == ERROR_SUCCESS) {
                data.resize(size);
                return RegistryValue{type, std::move(data)};
            }
        }
        return std::unexpected(registry_error(status));
    }

    static std::expected<std::unique_ptr<RegistryKey>, RegistryError> open(
        HKEY parent, std::u16string_view path) {
        const std::wstring wide = wide_name(path);
        HKEY key = nullptr;
        const LSTATUS status = RegOpenKeyExW(parent, wide.c_str(), 0, read_access, &key);
        if (status != ERROR_SUCCESS) {
            return std::unexpected(registry_error(status));
        }
        return std::make_unique<Win32Key>(key);
    }

  private:
    HKEY key_;
};

}  // namespace

std::expected<std::unique_ptr<RegistryKey>, RegistryError> Win32Registry::open_key(
    RegistryRoot root, std::u16string_view path) const {
    return Win32Key::open(
        root == RegistryRoot::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path);
}

}  // namespace nimbo::platform::windows_edition
