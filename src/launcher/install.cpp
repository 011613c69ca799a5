#include "launcher/install.hpp"

#include <system_error>

#include "archive/extract.hpp"
#include "launcher/discovery.hpp"
#include "launcher/logging.hpp"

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

}  // namespace

std::expected<void, LaunchError> download_client_archive(const std::filesystem::path& archive_file,
                                                         const ClientArchiveSource& source) {
    if (source.sha256.empty()) {
        return std::unexpected(errors::DownloadFailed{"no digest is configured for the archive"});
    }
    auto digest = download_to_file(source.url, archive_file, source.limits);
    if (!digest) {
        return std::unexpected(errors::DownloadFailed{digest.error()});
    }
    if (*digest != source.sha256) {
        return std::unexpected(errors::DownloadFailed{"the archive's SHA-256 is " + *digest +
                                                      ", expected " + source.sha256});
    }
    return {};
}

std::expected<void, LaunchError> extract_client_archive(const std::filesystem::path& archive_file,
                                                        const std::filesystem::path& target) {
    auto archive = archive::ZipArchive::open_file(archive_file);
    if (!archive) {
        return std::unexpected(errors::ExtractFailed{archive.error().message});
    }
    if (auto extracted = archive::extract_all(*archive, target); !extracted) {
        return std::unexpected(errors::ExtractFailed{extracted.error().message});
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
    platform::System& system, const ClientArchiveSource& source) {
    // A client the player installed is never replaced, nor checked again.
    for (auto kind : {InstallSource::Registered, InstallSource::LauncherLocal}) {
        if (auto installed = resolve_install_dir(system, kind)) {
            return *installed;
        }
    }
    auto launcher_dir = launcher_directory(system.files);
    if (!launcher_dir) {
        return std::unexpected(errors::DownloadFailed{"the launcher's folder is unknown"});
    }
    const auto target = *launcher_dir / "mp";
    const auto archive_file = system.files.temp_dir() / client_archive_file_name;

    if (auto downloaded = download_client_archive(archive_file, source); !downloaded) {
        return std::unexpected(downloaded.error());
    }
    std::error_code ignored;
    if (auto extracted = extract_client_archive(archive_file, target); !extracted) {
        // "mp" held no client before; with the updater left behind, the next
        // attempt would count a half-unpacked client as installed instead of
        // downloading again.
        std::filesystem::remove(system.windows_paths.find_inside(target, "updater.exe"), ignored);
        return std::unexpected(extracted.error());
    }
    std::filesystem::remove(archive_file, ignored);

    auto installed = resolve_install_dir(system, InstallSource::LauncherLocal);
    if (!installed) {
        return std::unexpected(errors::InstallNotFound{});
    }
    if (auto runtime = ensure_vc_runtime(system, *installed); !runtime) {
        return std::unexpected(runtime.error());
    }
    return *installed;
}

std::expected<void, std::string> install_rage(platform::System& system,
                                              const ClientArchiveSource& source) {
    auto installed = install_client(system, source);
    if (!installed) {
        return std::unexpected(report_launch_error(system, std::move(installed.error())));
    }
    return {};
}

}  // namespace nimbo::launcher
