#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::updater {

// A semantic version: major.minor.patch, optional pre-release and build
// metadata, each a dot-separated list of identifiers.
struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    std::string text() const;
};

// Parses strict semantic-version text after removing any leading "v"s.
std::optional<Version> parse_version(std::string_view text);

// Full precedence: the numbers, then the pre-release (a version without one is
// greater), then the build metadata (a version without one is smaller).
// Numeric identifiers compare as numbers and sort before alphanumeric ones.
std::strong_ordering compare_versions(const Version& left, const Version& right);

}  // namespace nimbo::updater
