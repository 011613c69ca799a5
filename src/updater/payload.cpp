#include "updater/payload.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "base/hex.hpp"
#include "base/sodium.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "platform/os_error.hpp"

namespace nimbo::updater {
namespace {

bool starts_with(std::span<const std::byte> data, std::initializer_list<unsigned> prefix) {
    return data.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), data.begin(),
                      [](unsigned want, std::byte got) { return std::byte(want) == got; });
}

std::optional<InstallerKind> kind_by_extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view extension = name.substr(dot + 1);
    if (base::ascii_equals_ignoring_case(extension, "exe")) {
        return InstallerKind::executable;
    }
    if (base::ascii_equals_ignoring_case(extension, "msi")) {
        return InstallerKind::msi_package;
    }
    return std::nullopt;
}

// The last component of an archive path; entries never choose our folder.
std::string_view base_name(std::string_view name) {
    auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// dpkg reads a package as an ar archive whose first member names the format.
bool is_debian_package(std::span<const std::byte> data) {
    constexpr std::string_view magic = "!<arch>\ndebian-binary";
    return data.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), data.begin(),
                      [](char want, std::byte got) { return std::byte(want) == got; });
}

std::string random_suffix() {
    base::ensure_sodium();
    std::array<unsigned char, 8> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return base::lower_hex(bytes);
}

}  // namespace

std::expected<Installer, std::string> recognise_payload(std::span<const std::byte> payload,
                                                        std::string_view stem,
                                                        const ZipEntryReader& read_zip_entry) {
    if (starts_with(payload, {'M', 'Z'})) {
        return Installer{InstallerKind::executable,
                         std::string(stem) + ".exe",
                         {payload.begin(), payload.end()}};
    }
    if (starts_with(payload, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        return Installer{InstallerKind::msi_package,
                         std::string(stem) + ".msi",
                         {payload.begin(), payload.end()}};
    }
    if (starts_with(payload, {'P', 'K', 3, 4}) || starts_with(payload, {'P', 'K', 5, 6}) ||
        starts_with(payload, {'P', 'K', 7, 8})) {
        auto entry = read_zip_entry(payload, [](std::string_view name) {
            auto base = base_name(name);
            return kind_by_extension(base).has_value() && base.size() > 4;
        });
        if (!entry) {
            return std::unexpected("the update archive holds no installer: " + entry.error());
        }
        const std::string_view name = base_name(entry->name);
        return Installer{*kind_by_extension(name), std::string(name), std::move(entry->content)};
    }
    if (is_debian_package(payload)) {
        return Installer{InstallerKind::debian_package,
                         std::string(stem) + ".deb",
                         {payload.begin(), payload.end()}};
    }
    return std::unexpected("the update is neither an installer nor an archive");
}

std::expected<std::filesystem::path, std::string> write_installer(
    const Installer& installer, const std::filesystem::path& temp_root) {
    std::error_code error;
    std::filesystem::path folder;
    for (int attempt = 0; attempt < 8 && folder.empty(); ++attempt) {
        auto candidate = temp_root / ("nimbo-update-" + random_suffix());
        if (std::filesystem::create_directory(candidate, error)) {
            folder = candidate;
        } else if (error) {
            return std::unexpected("the update folder could not be created in " +
                                   base::path_utf8(temp_root) + ": " +
                                   platform::os_error_from(error).text());
        }
    }
    if (folder.empty()) {
        return std::unexpected("no new update folder could be made in " +
                               base::path_utf8(temp_root));
    }
    const auto path = folder / base::utf8_path(installer.file_name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(installer.content.data()),
               static_cast<std::streamsize>(installer.content.size()));
    file.close();
    if (!file) {
        std::filesystem::remove_all(folder, error);
        return std::unexpected("the installer could not be written to " + base::path_utf8(path));
    }
    // The signature has been checked: the installer is started next, and an
    // installer that is a native program must be executable for that.
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add, error);
    if (error) {
        std::filesystem::remove_all(folder, error);
        return std::unexpected("the installer could not be made executable: " +
                               base::path_utf8(path));
    }
    return path;
}

}  // namespace nimbo::updater
