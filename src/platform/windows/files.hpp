#pragma once
#include "platform/files.hpp"

namespace nimbo::platform::windows_edition {

class Win32Files final : public Files {
  public:
    // The module's own path, without a "\\?\" prefix.
    std::expected<std::filesystem::path, OsError> executable_path() const override;
    // GetTempPath2W where the system has it (it gives SYSTEM processes a
    // private folder), else GetTempPathW; without the closing separator.
    std::filesystem::path temp_dir() const override;
    // %LOCALAPPDATA%\<identifier>: the user's own profile, which other users
    // cannot open. A link or junction in its place is refused.
    std::expected<std::filesystem::path, OsError> work_dir() const override;
    // One folder for both: WebView2 keeps its cache in its profile.
    std::expected<ViewFolders, OsError> view_folders() const override;
};

}  // namespace nimbo::platform::windows_edition
