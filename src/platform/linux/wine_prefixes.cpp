#include "platform/wine_prefixes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/registry.hpp"
#include "platform/linux/windows_paths.hpp"

namespace nimbo::platform {
namespace {

class LinuxPrefixView final : public PrefixView {
  public:
    explicit LinuxPrefixView(const std::filesystem::path& prefix)
        : registry_(prefix), windows_paths_(prefix) {}
    Registry& registry() override { return registry_; }
    WindowsPaths& windows_paths() override { return windows_paths_; }

  private:
    linux_edition::LinuxRegistry registry_;
    linux_edition::LinuxWindowsPaths windows_paths_;
};

}  // namespace

bool edition_uses_wine() {
    return true;
}

bool prefix_owned_by_other_user(const std::filesystem::path& prefix) {
    struct stat status {};
    return stat(prefix.c_str(), &status) == 0 && status.st_uid != getuid();
}

std::unique_ptr<PrefixView> view_prefix(const std::filesystem::path& prefix) {
    return std::make_unique<LinuxPrefixView>(prefix);
}

}  // namespace nimbo::platform
