#pragma once
// The YAML of the stores that keep their records in it (Lutris, Bottles).
// yaml-cpp reports every fault by an exception, which ends here.
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace nimbo::stores::linux_edition {

// The document of the regular file `file` of at most `max_bytes`; nothing
// when it is missing, larger or not YAML.
std::optional<YAML::Node> load_yaml(const std::filesystem::path& file, std::uintmax_t max_bytes);

// The string at `path` of a YAML document, or nothing.
std::optional<std::string> yaml_string(const YAML::Node& root,
                                       std::initializer_list<const char*> path);

}  // namespace nimbo::stores::linux_edition
