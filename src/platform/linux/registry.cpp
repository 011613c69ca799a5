#include "platform/linux/registry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/wine_prefix.hpp"
#include "platform/linux/wine_registry_file.hpp"

namespace nimbo::platform::linux_edition {
namespace {

class WineKeyHandle final : public RegistryKey {
  public:
    WineKeyHandle(std::shared_ptr<const WineRegistryKey> tree, const WineRegistryKey& key)
        : tree_(std::move(tree)), key_(key) {}

    std::expected<std::u16string, RegistryError> subkey_name(std::uint32_t index) const override {
        if (index >= key_.subkeys.size()) {
            return std::unexpected(RegistryError::no_more_items);
        }
        return key_.subkeys[index].name;
    }

    std::expected<std::unique_ptr<RegistryKey>, RegistryError> open_subkey(
        std::u16string_view path) const override {
        const WineRegistryKey* key = &key_;
        while (!path.empty()) {
            const auto end = path.find(u'\\');
            if (end != 0) {
                key = key->find_subkey(path.substr(0, end));
                if (key == nullptr) {
                    return std::unexpected(RegistryError::file_not_found);
                }
            }
            path.remove_prefix(end == std::u16string_view::npos ? path.size() : end + 1);
        }
        return std::make_unique<WineKeyHandle>(tree_, *key);
    }

    std::expected<RegistryValue, RegistryError> query_value(
        std::u16string_view name) const override {
        const RegistryValue* value = key_.find_value(name);
        if (value == nullptr) {
            return std::unexpected(RegistryError::file_not_found);
        }
        return *value;
    }

  private:
    std::shared_ptr<const WineRegistryKey> tree_;
    const WineRegistryKey& key_;
};

std::expected<std::string, RegistryError> read_hive(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(errno == ENOENT || errno == ENOTDIR ? RegistryError::file_not_found
                                                                   : RegistryError::access_denied);
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            close(fd);
            return std::unexpected(RegistryError::access_denied);
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    close(fd);
    return text;
}

}  // namespace

std::expected<std::unique_ptr<RegistryKey>, RegistryError> LinuxRegistry::open_key(
    RegistryRoot root, std::u16string_view path) const {
    const auto prefix = prefix_ ? *prefix_ : wine_prefix();
    auto text =
        read_hive(prefix / (root == RegistryRoot::local_machine ? "system.reg" : "user.reg"));
    if (!text) {
        return std::unexpected(text.error());
    }
    auto key = read_wine_registry_key(*text, path);
    if (!key) {
        return std::unexpected(RegistryError::file_not_found);
    }
    auto tree = std::make_shared<const WineRegistryKey>(std::move(*key));
    return std::make_unique<WineKeyHandle>(tree, *tree);
}

}  // namespace nimbo::platform::linux_edition
