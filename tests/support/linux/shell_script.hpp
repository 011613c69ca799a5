#pragma once
#include <filesystem>
#include <string>

namespace nimbo::testing {

// Writes an executable shell script.
void write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace nimbo::testing
