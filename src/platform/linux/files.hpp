#pragma once
#include "platform/files.hpp"

namespace nimbo::platform::linux_edition {

class LinuxFiles final : public Files {
  public:
    std::expected<std::filesystem::path, OsError> executable_path() const override;
    std::filesystem::path temp_dir() const override;
    // The executable's folder when it is writable, else the data folder
    // (see resolve_launcher_directory).
    std::expected<std::filesystem::path, OsError> launcher_directory(
        const std::filesystem::path& executable_folder) const override;
    // $XDG_CACHE_HOME/<identifier>, else $HOME/.cache/<identifier> (see resolve_work_folder).
    std::expected<std::filesystem::path, OsError> work_dir() const override;
    // The data folder's and the work folder's <identifier>.
    std::expected<ViewFolders, OsError> view_folders() const override;
};

}  // namespace nimbo::platform::linux_edition
