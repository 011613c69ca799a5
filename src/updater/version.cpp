/*
 * Turns version text into a Version, writes it back out and puts two versions in order. Parsing
 * peels the text from the right: build metadata, then pre-release, then the three numbers; one bad
 * part refuses the whole text. Identifiers stay as text, so they have no 64-bit limit and keep
 * their spelling. Comparison goes from the numbers to the lists to single identifiers, and yields
 * equal only when both versions are identical in every part.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace nimbo::updater {
namespace {

// Empty text is refused, so a caller that gets true may read text[0].
bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// A numeric part without leading zeros that fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // Digits beyond 64 bits give an error instead of wrapping: 18446744073709551615 passes,
    // 18446744073709551616 does not.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts, which is how callers notice misplaced dots: "1..2" gives "1", "" and "2". The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Since split returns at least one part, empty text fails too: "1.2.3-" is refused, and an empty
// list in a parsed Version means that the section was absent.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                          bool numeric_without_leading_zero) {
    std::vector<std::string> identifiers;
    for (auto part : split(text, '.')) {
        if (!is_identifier(part)) {
            return std::nullopt;
        }
        // Concerns pure digits only: with the flag set "01" fails, while "0" and "01a" pass.
        if (numeric_without_leading_zero && is_digits(part) && part.size() > 1 && part[0] == '0') {
            return std::nullopt;
        }
        identifiers.emplace_back(part);
    }
    return identifiers;
}

std::strong_ordering compare_identifier(const std::string& left, const std::string& right) {
    const bool left_numeric = is_digits(left);
    const bool right_numeric = is_digits(right);
    if (left_numeric && right_numeric) {
        // Leading zeros may occur in build metadata: compare without them.
        auto trim = [](std::string_view s) {
            auto first = s.find_first_not_of('0');
            return first == std::string_view::npos ? std::string_view{} : s.substr(first);
        };
        auto l = trim(left);
        auto r = trim(right);
        // Without leading zeros the longer number is the larger: 9 comes before 10 because 1 < 2,
        // where comparing the text would put 10 first.
        if (l.size() != r.size()) {
            return l.size() <=> r.size();
        }
        if (auto order = l.compare(r) <=> 0; order != 0) {
            return order;
        }
        // Equal values spelled differently still get an order, the shorter first: "1" before "01".
        return left.size() <=> right.size();
    }
    if (left_numeric != right_numeric) {
        return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return left.compare(right) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& left,
                                   const std::vector<std::string>& right) {
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        if (auto order = compare_identifier(left[i], right[i]); order != 0) {
            return order;
        }
    }
    // When one list begins with the whole of the other, the shorter is smaller: alpha before
    // alpha.1.
    return left.size() <=> right.size();
}

std::string join(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const auto& identifier : identifiers) {
        if (!text.empty()) {
            text += '.';
        }
        text += identifier;
    }
    return text;
}

}  // namespace

std::string Version::text() const {
    std::string result =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        result += '-';
        result += join(pre_release);
    }
    if (!build.empty()) {
        result += '+';
        result += join(build);
    }
    return result;
}

std::optional<Version> parse_version(std::string_view text) {
    while (text.starts_with('v')) {
        text.remove_prefix(1);
    }
    Version version;
    // Build metadata must go first because it may contain a "-": in "1.2.3+a-b" a search for the
    // dash would cut inside it. A second "+" stays in the metadata and fails is_identifier.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; "1.0.0-rc-1.2" gives the identifiers "rc-1" and "2".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre_release = parse_identifiers(text.substr(dash + 1), true);
        if (!pre_release) {
            return std::nullopt;
        }
        version.pre_release = std::move(*pre_release);
        text = text.substr(0, dash);
    }
    auto numbers = split(text, '.');
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    auto major = parse_number(numbers[0]);
    auto minor = parse_number(numbers[1]);
    auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_versions(const Version& left, const Version& right) {
    if (auto order = std::tie(left.major, left.minor, left.patch) <=>
                     std::tie(right.major, right.minor, right.patch);
        order != 0) {
        return order;
    }
    // compare_lists would put the empty list first, but 1.0.0 must come after 1.0.0-rc, so this
    // case is settled before it.
    if (left.pre_release.empty() != right.pre_release.empty()) {
        return left.pre_release.empty() ? std::strong_ordering::greater
                                        : std::strong_ordering::less;
    }
    if (auto order = compare_lists(left.pre_release, right.pre_release); order != 0) {
        return order;
    }
    return compare_lists(left.build, right.build);
}

}  // namespace nimbo::updater
