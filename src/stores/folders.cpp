#include "stores/folders.hpp"

#include <algorithm>
#include <system_error>

#include "base/utf8_path.hpp"
#include "platform/case_fold.hpp"

namespace nimbo::stores {
namespace fs = std::filesystem;

std::optional<fs::path> checked_folder(const fs::path& path, MissingFolder missing) {
    if (!path.is_absolute() || path.native().find('\0') != fs::path::string_type::npos) {
        return std::nullopt;
    }
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    if (error) {
        if (missing == MissingFolder::refused) {
            return std::nullopt;
        }
        canonical = path.lexically_normal();
    } else if (!fs::is_directory(canonical, error)) {
        return std::nullopt;
    }
    if (canonical == canonical.root_path()) {
        return std::nullopt;
    }
    return canonical;
}

std::vector<fs::path> folder_entries(const fs::path& folder, std::size_t max) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (entries.size() >= max) {
            break;
        }
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool holds_any_file(const fs::path& folder, const std::vector<std::string>& names,
                    std::size_t max_entries) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && max_entries-- > 0;
         it.increment(error)) {
        const auto name = base::path_utf8(it->path().filename());
        const bool named = std::any_of(names.begin(), names.end(), [&](const auto& wanted) {
            return platform::equals_ignoring_case(name, wanted);
        });
        std::error_code kind;
        if (named && fs::is_regular_file(it->path(), kind)) {
            return true;
        }
    }
    return false;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
        return false;
    }
    // The system's own rule of what separates components (on Windows "\\"
    // and a drive's "C:" too).
    const fs::path path = base::utf8_path(name);
    return !path.has_root_path() && std::distance(path.begin(), path.end()) == 1;
}

}  // namespace nimbo::stores
