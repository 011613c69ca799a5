#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::updater {

// A Debian package is not started: the desktop's package installer opens it.
enum class InstallerKind { executable, msi_package, debian_package };

struct Installer {
    InstallerKind kind = InstallerKind::executable;
    std::string file_name;  // a plain name, no folders
    std::vector<std::byte> content;
};

// One entry taken out of a ZIP archive.
struct ArchiveEntry {
    std::string name;  // as stored in the archive, folders included
    std::vector<std::byte> content;
};

// Takes the first entry of a ZIP archive for which `wanted` says yes out of it.
using ZipEntryReader = std::function<std::expected<ArchiveEntry, std::string>(
    std::span<const std::byte> archive, const std::function<bool(std::string_view name)>& wanted)>;

// Recognises the payload by its first bytes: an executable ("MZ"), an MSI
// package (the compound-file signature), a ZIP archive holding one, or a
// Debian package (an ar archive whose first member is "debian-binary").
// `stem` names the file when the payload is not an archive.
std::expected<Installer, std::string> recognise_payload(std::span<const std::byte> payload,
                                                        std::string_view stem,
                                                        const ZipEntryReader& read_zip_entry);

// Writes the installer into a new folder under `temp_root`; returns its path.
std::expected<std::filesystem::path, std::string> write_installer(
    const Installer& installer, const std::filesystem::path& temp_root);

}  // namespace nimbo::updater
