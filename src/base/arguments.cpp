/*
 * Turns members of a JSON object into typed values, or into an error text the caller can pass on.
 * Each typed getter fetches its value through member(), tests the JSON type before converting, and
 * on a mismatch returns the text built by error(). Nothing is changed or cached, so getters may be
 * called in any order.
 */
#include "base/arguments.hpp"

#include <cmath>
#include <limits>

namespace nimbo::base {

using nlohmann::json;

// Only views and a reference are kept, so the strings and the JSON behind them must outlive the
// reader.
ArgumentReader::ArgumentReader(std::string_view kind, std::string_view name, const json& args)
    : kind_(kind), name_(name), args_(args) {}

json ArgumentReader::member(std::string_view key) const {
    if (!args_.is_object()) {
        return nullptr;
    }
    const auto it = args_.find(key);
    return it == args_.end() ? json(nullptr) : *it;
}

std::string ArgumentReader::error(std::string_view key, std::string_view expected) const {
    return "invalid args `" + std::string(key) + "` for " + std::string(kind_) + " `" +
           std::string(name_) + "`: expected " + std::string(expected);
}

std::expected<std::int32_t, std::string> ArgumentReader::int32(std::string_view key) const {
    const json value = member(key);
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // The comparison is made in 64 bits before narrowing, so 4294967295 is refused instead of
    // wrapping to -1.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t{high}) {
        return static_cast<std::int32_t>(value.get<std::uint64_t>());
    }
    // is_number_integer() also holds for unsigned values, so those too large above are kept out
    // here. Floats such as 3.0 fail both tests.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number >= low && number <= high) {
            return static_cast<std::int32_t>(number);
        }
    }
    return std::unexpected(error(key, "a 32-bit signed integer"));
}

std::expected<bool, std::string> ArgumentReader::boolean(std::string_view key) const {
    const json value = member(key);
    if (!value.is_boolean()) {
        return std::unexpected(error(key, "a boolean"));
    }
    return value.get<bool>();
}

std::expected<std::string, std::string> ArgumentReader::string(std::string_view key,
                                                               std::string_view expected) const {
    const json value = member(key);
    if (!value.is_string()) {
        return std::unexpected(error(key, expected));
    }
    return value.get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ArgumentReader::optional_string(
    std::string_view key) const {
    const json value = member(key);
    // A missing key arrives here as null too, so both give nullopt.
    if (value.is_null()) {
        return std::nullopt;
    }
    if (!value.is_string()) {
        return std::unexpected(error(key, "a string or null"));
    }
    return value.get<std::string>();
}

std::expected<int, std::string> ArgumentReader::pixels(std::string_view key) const {
    const json value = member(key);
    if (value.is_number()) {
        const double number = value.get<double>();
        // The range is tested before rounding: 1.5 gives 2, but 0.6 is refused.
        if (std::isfinite(number) && number >= 1 && number <= 100000) {
            return static_cast<int>(std::lround(number));
        }
    }
    return std::unexpected(error(key, "a positive number of pixels"));
}

}  // namespace nimbo::base
