#pragma once
// Installing the multiplayer client into "mp" beside the launcher: download
// the client archive into the user's private work folder, check its digest,
// unpack it beside "mp" and move it in, and make sure the Visual C++ runtime
// the client needs is there.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/download.hpp"
#include "launcher/install_progress.hpp"
#include "launcher/launch_error.hpp"
#include "platform/system.hpp"

namespace nimbo::launcher {

// The archive's name in the private work folder while it is downloaded and unpacked.
inline constexpr std::string_view client_archive_file_name = "20260530.zip";
// Beside "mp": where the archive is unpacked before its files are moved in.
inline constexpr std::string_view client_staging_folder_name = "mp.staging";

// Where the client archive comes from. The digest is required: the archive
// holds programs that are later run with administrator rights.
struct ClientArchiveSource {
    std::string url;
    std::string sha256;  // lower-case hexadecimal
    http::Limits limits;
    // Pauses before the download goes on after the connection broke or stalled.
    std::vector<std::chrono::milliseconds> retry_pauses = DownloadOptions{}.retry_pauses;
    // Certificates (PEM) trusted instead of the system's store; see http::Request.
    std::string trusted_certificates{};
};

// Downloads the archive into `work_dir`, continuing a part kept there, and
// checks its digest over the whole file; the archive comes back open.
// DownloadFailed on any failure, a status outside 2xx or a digest mismatch
// (the file is discarded then; after other failures it stays to be continued).
std::expected<std::unique_ptr<platform::OpenFile>, LaunchError> download_client_archive(
    const platform::Files& files, const std::filesystem::path& work_dir,
    const ClientArchiveSource& source, const InstallProgressSink& progress = {});

// Unpacks every entry with a safe name below `target`, reading `archive`
// itself; ExtractFailed on any failure.
std::expected<void, LaunchError> extract_client_archive(std::unique_ptr<platform::OpenFile> archive,
                                                        const std::filesystem::path& target,
                                                        const InstallProgressSink& progress = {});

// Moves the unpacked client from `staging` into `target`, each file renamed
// whole and the updater (whose presence makes the client count as
// installed) last; ExtractFailed when a file cannot be moved.
std::expected<void, LaunchError> move_client_into_place(const platform::System& system,
                                                        const std::filesystem::path& staging,
                                                        const std::filesystem::path& target);

// Runs the runtime installer shipped in `install_dir`\redist unless the
// registry says the runtime is installed.
std::expected<void, LaunchError> ensure_vc_runtime(platform::System& system,
                                                   const std::filesystem::path& install_dir);

// The install itself, under the command's body install_rage. An installed
// client's folder: the registered or launcher-local one when
// there is one, otherwise the freshly installed "mp" beside the launcher.
// An interrupted install leaves no updater and no partly written file in
// "mp", so the client does not count as installed and the next install
// starts clean.
std::expected<std::filesystem::path, LaunchError> install_client(
    platform::System& system, const ClientArchiveSource& source,
    const InstallProgressSink& progress = {});

// The body of the command install_rage (named after the command, as
// play_rage and check_rage_installed are): install_client with its failure
// reported to the user; the error is the failure's numbered text.
std::expected<void, std::string> install_rage(platform::System& system,
                                              const ClientArchiveSource& source,
                                              const InstallProgressSink& progress = {});

}  // namespace nimbo::launcher
