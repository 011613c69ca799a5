#pragma once
// What a test's registry texts describe, made real for the test: registry
// keys, and a folder that the texts name as drive C:. Each edition has its
// own: Linux writes a Wine prefix's registry files, Windows the registry.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"

namespace nimbo::testing {

struct TestRegistryValue {
    std::u16string name;
    platform::RegistryValue value;
};

struct TestRegistryKey {
    std::u16string path;  // below the root, components separated by "\"
    std::vector<TestRegistryValue> values;
};

// A string value (REG_SZ unless `type` says otherwise) as the registry keeps
// it: UTF-16LE with its terminating NUL.
TestRegistryValue string_value(std::string_view name, std::string_view text,
                               std::uint32_t type = platform::registry_type::sz);
TestRegistryValue dword_value(std::string_view name, std::uint32_t number);
TestRegistryValue raw_value(std::string_view name, std::uint32_t type,
                            std::vector<std::uint8_t> bytes);

// Registry text for tests: UTF-8 to UTF-16 units.
std::u16string utf16(std::string_view utf8);

class TestMachine {
  public:
    virtual ~TestMachine() = default;
    // Makes `keys` the test's keys under `root`, in place of those it wrote
    // there before. The test's keys go with the object.
    virtual void write_registry(platform::RegistryRoot root,
                                const std::vector<TestRegistryKey>& keys) = 0;
    // Creates the folder that the test's texts name as "C:\" and returns it.
    virtual std::filesystem::path make_drive_c() = 0;
    // How registry texts spell that folder: "C:" where it is the drive of a
    // Wine prefix, the folder's own path on Windows.
    virtual std::string drive_c_text() const = 0;
};

}  // namespace nimbo::testing
