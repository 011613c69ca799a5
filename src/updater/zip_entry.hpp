#pragma once
#include "updater/payload.hpp"

namespace nimbo::updater {

// Reads the first wanted file entry of an in-memory ZIP archive.
std::expected<ArchiveEntry, std::string> read_first_zip_entry(
    std::span<const std::byte> archive, const std::function<bool(std::string_view name)>& wanted);

}  // namespace nimbo::updater
