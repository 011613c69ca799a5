#pragma once
// Installing the multiplayer client into "mp" beside the launcher: download
// the client archive, check its digest, unpack it, and make sure the Visual
// C++ runtime the client needs is there.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "launcher/download.hpp"
#include "launcher/launch_error.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

inline constexpr std::string_view client_archive_file_name = "20260530.zip";

// Where the client archive comes from. The digest is required: the archive
// holds programs that are later run with administrator rights.
struct ClientArchiveSource {
    std::string url;
    std::string sha256;  // lower-case hexadecimal
    http::Limits limits;
};

// Downloads the archive into `archive_file`; DownloadFailed on any failure,
// a status outside 2xx (no file is created then) or a digest mismatch.
std::expected<void, LaunchError> download_client_archive(const std::filesystem::path& archive_file,
                                                         const ClientArchiveSource& source);

// Unpacks every entry with a safe name below `target`; ExtractFailed on any failure.
std::expected<void, LaunchError> extract_client_archive(const std::filesystem::path& archive_file,
                                                        const std::filesystem::path& target);

// Runs the runtime installer shipped in `install_dir`\redist unless the
// registry says the runtime is installed.
std::expected<void, LaunchError> ensure_vc_runtime(platform::System& system,
                                                   const std::filesystem::path& install_dir);

// An installed client's folder: the registered or launcher-local one when
// there is one, otherwise the freshly installed "mp" beside the launcher.
std::expected<std::filesystem::path, LaunchError> install_client(platform::System& system,
                                                                 const ClientArchiveSource& source);

// The body of the command install_rage: installs the client into "mp" beside
// the launcher. A failure has been reported to the user; its numbered text is
// the error.
std::expected<void, std::string> install_rage(platform::System& system,
                                              const ClientArchiveSource& source);

}  // namespace nimbo::launcher
