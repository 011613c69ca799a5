#pragma once
// Reads the arguments object of one call from the page (a command or a host
// operation) and words the one error text for an argument that does not fit.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace nimbo::base {

class ArgumentReader {
  public:
    // `kind` names what is called ("command", "host operation"); `name` is its name.
    ArgumentReader(std::string_view kind, std::string_view name, const nlohmann::json& args);

    std::expected<std::int32_t, std::string> int32(std::string_view key) const;
    std::expected<bool, std::string> boolean(std::string_view key) const;
    std::expected<std::string, std::string> string(std::string_view key,
                                                   std::string_view expected) const;
    std::expected<std::optional<std::string>, std::string> optional_string(
        std::string_view key) const;
    // A whole number of logical pixels from 1 to 100000 (a fraction is rounded).
    std::expected<int, std::string> pixels(std::string_view key) const;

    // "invalid args `<key>` for <kind> `<name>`: expected <expected>"
    std::string error(std::string_view key, std::string_view expected) const;

  private:
    // The member `key`, or null when it is missing or the arguments are no object.
    nlohmann::json member(std::string_view key) const;

    std::string_view kind_;
    std::string_view name_;
    const nlohmann::json& args_;
};

}  // namespace nimbo::base
