#include "platform/windows/registry.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <random>

namespace nimbo::platform::windows_edition {
namespace {

std::vector<std::uint8_t> bytes_of(const void* data, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return {begin, begin + size};
}

std::vector<std::uint8_t> utf16le(std::u16string_view text) {
    return bytes_of(text.data(), text.size() * sizeof(char16_t));
}

bool running_under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A key of its own below a root, written with the registry API and deleted
// with everything below it.
class TestKey {
  public:
    explicit TestKey(HKEY root)
        : root_(root),
          path_(u"Software\\NimboTest-" + u16(std::to_wstring(GetCurrentProcessId())) + u"-" +
                u16(std::to_wstring(std::random_device{}()))) {}
    ~TestKey() { RegDeleteTreeW(root_, wide(path_).c_str()); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::u16string& path() const { return path_; }

    void set(std::u16string_view subkey, std::u16string_view name, DWORD type,
             const std::vector<std::uint8_t>& data) {
        HKEY key = nullptr;
        const std::wstring path =
            wide(subkey.empty() ? path_ : path_ + u"\\" + std::u16string(subkey));
        ASSERT_EQ(RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, wide(name).c_str(), 0, type, data.data(),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

  private:
    static std::wstring wide(std::u16string_view text) { return {text.begin(), text.end()}; }
    static std::u16string u16(std::wstring_view text) { return {text.begin(), text.end()}; }

    HKEY root_;
    std::u16string path_;
};

struct Root {
    RegistryRoot root;
    HKEY key;
};
const Root roots[] = {{RegistryRoot::current_user, HKEY_CURRENT_USER},
                      {RegistryRoot::local_machine, HKEY_LOCAL_MACHINE}};

TEST(Win32Registry, ValuesComeBackWithTheirTypeAndExactBytes) {
    const std::vector<std::uint8_t> large(100'000, 0xA5);
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {u"", REG_SZ, utf16le(std::u16string(u"default\0", 8))},
        {u"Terminated", REG_SZ, utf16le(std::u16string(u"C:\\Ігри\\RAGE MP\0", 16))},
        {u"Expand", REG_EXPAND_SZ, utf16le(std::u16string(u"%ProgramFiles%\\x\0", 17))},
        {u"Multi", REG_MULTI_SZ, utf16le(std::u16string(u"one\0two\0\0", 9))},
        {u"Number", REG_DWORD, {0x2A, 0, 0, 0}},
        {u"Big end", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}},
        {u"Quad", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Empty", REG_BINARY, {}},
        {u"Large", REG_BINARY, large},
        {u"Назва", REG_SZ, utf16le(std::u16string(u"значення\0", 9))},
    };
    for (const auto& [root, handle] : roots) {
        TestKey key(handle);
        for (const auto& c : cases) {
            key.set(u"", c.name, c.type, c.data);
        }
        auto opened = Win32Registry().open_key(root, key.path());
        ASSERT_TRUE(opened.has_value());
        for (const auto& c : cases) {
            EXPECT_EQ((*opened)->query_value(c.name), (RegistryValue{c.type, c.data}))
                << std::string(c.name.begin(), c.name.end());
        }
        // Windows hands a string back as stored; Wine adds the NUL it lacks.
        key.set(u"", u"Unterminated", REG_SZ, utf16le(u"no end"));
        EXPECT_EQ(
            (*opened)->query_value(u"Unterminated"),
            (RegistryValue{REG_SZ, utf16le(running_under_wine() ? std::u16string(u"no end\0", 7)
                                                                : std::u16string(u"no end"))}));
        EXPECT_EQ((*opened)->query_value(u"NUMBER"), (RegistryValue{REG_DWORD, {0x2A, 0, 0, 0}}));
        EXPECT_EQ((*opened)->query_value(u"НАЗВА").value().type, registry_type::sz);
        EXPECT_EQ((*opened)->query_value(u"Missing"),
                  std::unexpected(RegistryError::file_not_found));
    }
}

TEST(Win32Registry, SubkeysEnumerateInOrderUntilNoMoreItems) {
    for (const auto& [root, handle] : roots) {
        TestKey key(handle);
        for (std::u16string_view name : {u"zeta", u"Alpha", u"beta\\Deep", u"Ґанок"}) {
            key.set(name, u"v", REG_DWORD, {1, 0, 0, 0});
        }
        Win32Registry registry;
        auto opened = registry.open_key(root, key.path());
        ASSERT_TRUE(opened.has_value());
        std::vector<std::u16string> names;
        for (std::uint32_t index = 0;; ++index) {
            auto name = (*opened)->subkey_name(index);
            if (!name) {
                EXPECT_EQ(name.error(), RegistryError::no_more_items);
                break;
            }
            names.push_back(*name);
        }
        EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"zeta", u"Ґанок"}));

        auto deep = (*opened)->open_subkey(u"BETA\\deep");
        ASSERT_TRUE(deep.has_value());
        EXPECT_EQ((*deep)->query_value(u"v"), (RegistryValue{REG_DWORD, {1, 0, 0, 0}}));
        EXPECT_EQ((*deep)->subkey_name(0), std::unexpected(RegistryError::no_more_items));
        EXPECT_EQ((*opened)->open_subkey(u"beta\\Missing").error(), RegistryError::file_not_found);
        EXPECT_EQ(registry.open_key(root, key.path() + u"\\Missing").error(),
                  RegistryError::file_not_found);
        auto by_other_case = registry.open_key(root, key.path() + u"\\ALPHA");
        EXPECT_TRUE(by_other_case.has_value());
    }
}

}  // namespace
}  // namespace nimbo::platform::windows_edition
