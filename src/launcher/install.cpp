#include "launcher/install.hpp"

#include <atomic>
#include <system_error>

#include "archive/entry_path.hpp"
#include "archive/extract.hpp"
#include "launcher/discovery.hpp"
#include "launcher/logging.hpp"
#include "launcher/open_file_source.hpp"

namespace nimbo::launcher {
namespace {

namespace errors = launch_errors;

constexpr std::u16string_view runtime_key =
    u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\X64";
constexpr std::u16string_view runtime_value = u"Installed";
const std::vector<std::string> runtime_installer_arguments = {"/install", "/quiet", "/norestart"};

// "Installed" counts only as a 32-bit number of exactly four bytes equal to 1.
bool runtime_installed(const platform::Registry& registry) {
    auto key = registry.open_key(platform::RegistryRoot::local_machine, runtime_key);
    if (!key) {
        return false;
    }
    auto value = (*key)->query_value(runtime_value);
    if (!value || value->data.size() != 4) {
        return false;
    }
    const auto& b = value->data;
    if (value->type == platform::registry_type::dword) {
        return (b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24) == 1;
    }
    if (value->type == platform::registry_type::dword_big_endian) {
        return (b[3] | b[2] << 8 | b[1] << 16 | std::uint32_t{b[0]} << 24) == 1;
    }
    return false;
}

// The bytes the entries with safe names unpack to.
std::uint64_t unpacked_size(const archive::ZipArchive& zip) {
    std::uint64_t total = 0;
    for (const auto& entry : zip.entries()) {
        if (!entry.is_directory() && archive::safe_relative_path(entry.name)) {
            total += entry.uncompressed_size;
        }
    }
    return total;
}

bool remove_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

}  // namespace

std::expected<std::unique_ptr<platform::OpenFile>, LaunchError> download_client_archive(
    const platform::Files& files, const std::filesystem::path& work_dir,
    const ClientArchiveSource& source, const InstallProgressSink& progress) {
    if (source.sha256.empty()) {
        return std::unexpected(errors::DownloadFailed{"no digest is configured for the archive"});
    }
    const auto kept = kept_download(work_dir, client_archive_file_name);
    auto downloaded = download_resumable(
        files, source.url, kept, {source.limits, source.retry_pauses, source.trusted_certificates},
        [&](std::uint64_t done, std::optional<std::uint64_t> total) {
            if (progress) {
                progress({InstallPhase::download, done, total});
            }
        });
    if (!downloaded) {
        return std::unexpected(errors::DownloadFailed{downloaded.error()});
    }
    if (downloaded->sha256 != source.sha256) {
        // Not the file we want, whatever the server calls it: never continued.
        downloaded->file.reset();
        discard_download(kept);
        return std::unexpected(errors::DownloadFailed{
            "the archive's SHA-256 is " + downloaded->sha256 + ", expected " + source.sha256});
    }
    return std::move(downloaded->file);
}

std::expected<void, LaunchError> extract_client_archive(std::unique_ptr<platform::OpenFile> archive,
                                                        const std::filesystem::path& target,
                                                        const InstallProgressSink& progress) {
    auto source = OpenFileSource::over(std::move(archive));
    if (!source) {
        return std::unexpected(errors::ExtractFailed{source.error().message});
    }
    auto zip = archive::ZipArchive::open(std::move(*source));
    if (!zip) {
        return std::unexpected(errors::ExtractFailed{zip.error().message});
    }
    archive::ExtractOptions options;
    if (progress) {
        const auto total = unpacked_size(*zip);
        progress({InstallPhase::unpack, 0, total});
        options.progress =
            [&progress, total,
             done = std::make_shared<std::atomic<std::uint64_t>>(0)](std::uint64_t bytes) {
                progress({InstallPhase::unpack, *done += bytes, total});
            };
    }
    if (auto extracted = archive::extract_all(*zip, target, options); !extracted) {
        return std::unexpected(errors::ExtractFailed{extracted.error().message});
    }
    return {};
}

std::expected<void, LaunchError> move_client_into_place(const platform::System& system,
                                                        const std::filesystem::path& staging,
                                                        const std::filesystem::path& target) {
    const auto updater = system.windows_paths.find_inside(staging, "updater.exe");
    std::error_code error;
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> updater_file;
    for (std::filesystem::recursive_directory_iterator it(staging, error), end; !error && it != end;
         it.increment(error)) {
        auto relative = it->path().lexically_relative(staging);
        std::error_code not_updater;
        if (it->is_directory(error)) {
            folders.push_back(std::move(relative));
        } else if (std::filesystem::equivalent(it->path(), updater, not_updater)) {
            updater_file = std::move(relative);
        } else {
            files.push_back(std::move(relative));
        }
    }
    if (error) {
        return std::unexpected(
            errors::ExtractFailed{"cannot list the unpacked files: " + error.message()});
    }
    if (updater_file) {
        files.push_back(*updater_file);
    }
    std::filesystem::create_directories(target, error);
    for (const auto& folder : folders) {
        if (!error) {
            std::filesystem::create_directories(target / folder, error);
        }
    }
    // Renames within one file system: each file appears whole or not at all.
    for (const auto& file : files) {
        if (!error) {
            std::filesystem::rename(staging / file, target / file, error);
        }
    }
    if (error) {
        return std::unexpected(
            errors::ExtractFailed{"cannot move the unpacked files into place: " + error.message()});
    }
    return {};
}

std::expected<void, LaunchError> ensure_vc_runtime(platform::System& system,
                                                   const std::filesystem::path& install_dir) {
    if (runtime_installed(system.registry)) {
        return {};
    }
    const auto installer =
        system.windows_paths.find_inside(install_dir, "redist/VC_redist.x64.exe");
    std::error_code error;
    if (!std::filesystem::is_regular_file(installer, error)) {
        return std::unexpected(errors::RuntimeInstallerMissing{});
    }
    auto exit_code = system.processes.run_and_wait(installer, runtime_installer_arguments);
    if (!exit_code) {
        return std::unexpected(errors::RuntimeInstallerStartFailed{exit_code.error()});
    }
    // 3010 (a restart is needed) fails too: the runtime is not usable yet.
    if (*exit_code != 0) {
        return std::unexpected(errors::RuntimeInstallerFailed{});
    }
    return {};
}

std::expected<std::filesystem::path, LaunchError> install_client(
    platform::System& system, const ClientArchiveSource& source,
    const InstallProgressSink& progress) {
    // A client the player installed is never replaced, nor checked again.
    for (auto kind : {InstallSource::registered, InstallSource::launcher_local}) {
        if (auto installed = resolve_install_dir(system, kind)) {
            return *installed;
        }
    }
    auto launcher_dir = launcher_directory(system.files);
    if (!launcher_dir) {
        return std::unexpected(errors::DownloadFailed{"the launcher's folder is unknown"});
    }
    auto work_dir = system.files.work_dir();
    if (!work_dir) {
        return std::unexpected(
            errors::DownloadFailed{"no private work folder: " + work_dir.error().text()});
    }
    const auto target = *launcher_dir / "mp";
    const auto staging = *launcher_dir / client_staging_folder_name;

    auto archive = download_client_archive(system.files, *work_dir, source, progress);
    if (!archive) {
        return std::unexpected(archive.error());
    }
    // Whatever an interrupted install left there goes first.
    if (!remove_folder(staging)) {
        return std::unexpected(errors::ExtractFailed{"cannot empty the unpacking folder"});
    }
    auto placed = extract_client_archive(std::move(*archive), staging, progress);
    if (placed) {
        placed = move_client_into_place(system, staging, target);
    }
    remove_folder(staging);
    if (!placed) {
        return std::unexpected(placed.error());
    }
    discard_download(kept_download(*work_dir, client_archive_file_name));

    auto installed = resolve_install_dir(system, InstallSource::launcher_local);
    if (!installed) {
        return std::unexpected(errors::InstallNotFound{});
    }
    if (auto runtime = ensure_vc_runtime(system, *installed); !runtime) {
        return std::unexpected(runtime.error());
    }
    return *installed;
}

std::expected<void, std::string> install_rage(platform::System& system,
                                              const ClientArchiveSource& source,
                                              const InstallProgressSink& progress) {
    auto installed = install_client(system, source, progress);
    if (!installed) {
        return std::unexpected(report_launch_error(system, std::move(installed.error())));
    }
    return {};
}

}  // namespace nimbo::launcher
