/*
 * Reads size-limited YAML files and fetches single strings from them by a list of map keys,
 * turning yaml-cpp's exceptions into an empty optional.
 */
#include "stores/linux/yaml_values.hpp"

#include "platform/bounded_file.hpp"

namespace nimbo::stores::linux_edition {

std::optional<YAML::Node> load_yaml(const std::filesystem::path& file, std::uintmax_t max_bytes) {
    auto text = platform::read_bounded_file(file, max_bytes);
    if (!text) {
        return std::nullopt;
    }
    try {
        return YAML::Load(*text);
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> yaml_string(const YAML::Node& root,
                                       std::initializer_list<const char*> path) {
    try {
        YAML::Node node = root;
        for (const char* key : path) {
            // An absent key gives an undefined node, which is neither a map nor a scalar, so it
            // ends as nothing here or at the scalar check below. An empty path asks for the root
            // itself.
            if (!node.IsMap()) {
                return std::nullopt;
            }
            // reset, not assignment: assigning to a node writes through to the document.
            node.reset(node[key]);
        }
        if (!node.IsScalar()) {
            return std::nullopt;
        }
        return node.as<std::string>();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

}  // namespace nimbo::stores::linux_edition
