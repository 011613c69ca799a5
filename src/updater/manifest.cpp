/*
 * Turns an endpoint's answer into a checked Manifest and picks the entry for one edition.
 * parse_manifest_document makes JSON of the text, parse_manifest validates the fields and fills
 * the Manifest, and find_platform_entry searches the result. A manifest either lists entries by
 * platform or carries one entry for all of them, and the choice made while parsing decides how the
 * search goes. Faults come back as text; nothing is kept between calls.
 */
#include "updater/manifest.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/json_depth.hpp"

namespace nimbo::updater {
namespace {

using nlohmann::json;

// `digits` decimal digits at `at`, or -1.
int digits_at(std::string_view text, std::size_t at, std::size_t digits) {
    // Text that is too short gives -1 like a wrong character does, so callers can ask for any
    // position without checking the length first.
    if (at + digits > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The month must be 1 to 12, as it indexes the table. Years divisible by 100 are leap years only
// when 400 divides them too: 2000 is one, 1900 is not.
int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Has three results: the string, an empty optional when the key is absent or null, and an error
// for a value of another type.
std::expected<std::optional<std::string>, std::string> optional_string(const json& document,
                                                                       std::string_view key) {
    auto it = document.find(key);
    if (it == document.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        return std::unexpected(std::string("\"").append(key) + "\" is not a string");
    }
    return it->get<std::string>();
}

std::expected<PlatformEntry, std::string> parse_entry(const json& object, std::string_view where) {
    PlatformEntry entry;
    // Pairs each key with the field it fills, so both get the same check and the error names the
    // key at fault.
    for (auto [key, target] : {std::pair{"url", &entry.url}, {"signature", &entry.signature}}) {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) {
            return std::unexpected(std::string(where) + " has no string \"" + key + "\"");
        }
        *target = it->get<std::string>();
    }
    return entry;
}

// Whether `value` nests arrays and objects deeper than `limit` levels (a value
// that is an array or object is the first level), walked with a list of its
// own rather than by recursion.
bool nests_deeper_than(const json& value, std::size_t limit) {
    // Holds pointers into `value` with their levels. With a limit of 2, [[[]]] is too deep because
    // its innermost array is at level 3, while [[1]] is not: the number at level 3 is no array or
    // object and is skipped.
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) {
            continue;
        }
        if (depth > limit) {
            return true;
        }
        for (const json& child : *current) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

std::string too_deep_text(std::string_view what) {
    return std::string(what) + " nests arrays and objects deeper than " +
           std::to_string(max_manifest_depth) + " levels";
}

std::expected<Version, std::string> parse_manifest_version(const json& document) {
    auto it = document.find("version");
    if (it == document.end()) {
        // "name" stands in only when "version" is absent; a "version" that is not a string is an
        // error.
        it = document.find("name");
    }
    if (it == document.end() || !it->is_string()) {
        return std::unexpected("the manifest has no string \"version\"");
    }
    auto version = parse_version(it->get_ref<const std::string&>());
    if (!version) {
        return std::unexpected(std::string("\"") + it->get_ref<const std::string&>() +
                               "\" is not a semantic version");
    }
    return *version;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view text) {
    const int year = digits_at(text, 0, 4);
    const int month = digits_at(text, 5, 2);
    const int day = digits_at(text, 8, 2);
    const int hour = digits_at(text, 11, 2);
    const int minute = digits_at(text, 14, 2);
    const int second = digits_at(text, 17, 2);
    // The order matters. A second that is not negative proves at least 19 characters, which makes
    // the indexing of text[4] to text[16] valid, and the month is known to be in range before
    // days_in_month uses it. Second 60 is let through for leap seconds.
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':' ||
        day > days_in_month(year, month)) {
        return false;
    }
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        // Steps past the point and remembers where the fraction begins, so that a point without
        // digits is refused.
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == first) {
            return false;
        }
    }
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        return at + 1 == text.size();
    }
    // For "+05:30" at position 19 the hour is read at 20, the colon at 22 and the minute at 23,
    // and the text must end at 25. A valid minute proves that the colon's position exists.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int offset_hour = digits_at(text, at + 1, 2);
        const int offset_minute = digits_at(text, at + 4, 2);
        return offset_hour >= 0 && offset_hour <= 23 && offset_minute >= 0 && offset_minute <= 59 &&
               text[at + 3] == ':' && at + 6 == text.size();
    }
    return false;
}

std::expected<json, std::string> parse_manifest_document(std::string_view body) {
    // Nesting is measured on the text itself, so a body that is too deep is refused before a
    // document is built from it.
    switch (base::json_nesting(body, max_manifest_depth)) {
        case base::JsonNesting::too_deep:
            return std::unexpected(too_deep_text("the answer"));
        case base::JsonNesting::not_json:
            return std::unexpected("the answer is not JSON");
        case base::JsonNesting::within_limit:
            break;
    }
    // No callback and no exceptions: a syntax error comes back as a discarded value, tested next.
    auto document = json::parse(body, nullptr, false);
    if (document.is_discarded()) {
        return std::unexpected("the answer is not JSON");
    }
    return document;
}

std::expected<Manifest, std::string> parse_manifest(const json& document) {
    if (!document.is_object()) {
        return std::unexpected("the manifest is not a JSON object");
    }
    // Checked here as well, because the document may come from a caller that did not use
    // parse_manifest_document. It precedes the copy into manifest.raw, which recurses through the
    // levels.
    if (nests_deeper_than(document, max_manifest_depth)) {
        return std::unexpected(too_deep_text("the manifest"));
    }
    Manifest manifest;
    auto version = parse_manifest_version(document);
    if (!version) {
        return std::unexpected(version.error());
    }
    manifest.version = std::move(*version);

    auto notes = optional_string(document, "notes");
    auto pub_date = optional_string(document, "pub_date");
    if (!notes || !pub_date) {
        return std::unexpected(!notes ? notes.error() : pub_date.error());
    }
    // The outer optional is the parse result, the inner one the value; an absent date is accepted.
    if (*pub_date && !is_rfc3339_date_time(**pub_date)) {
        return std::unexpected("\"pub_date\" is not an RFC 3339 date-time");
    }
    manifest.notes = std::move(*notes);
    manifest.pub_date = std::move(*pub_date);

    // A "platforms" that is present but null is an error and does not fall back to the single
    // entry.
    if (auto platforms = document.find("platforms"); platforms != document.end()) {
        if (!platforms->is_object()) {
            return std::unexpected("\"platforms\" is not an object");
        }
        for (const auto& [key, value] : platforms->items()) {
            if (!value.is_object()) {
                return std::unexpected("platform \"" + key + "\" is not an object");
            }
            auto entry = parse_entry(value, "platform \"" + key + "\"");
            // One faulty entry refuses the whole manifest, even if it belongs to another platform.
            if (!entry) {
                return std::unexpected(entry.error());
            }
            manifest.platforms.emplace(key, std::move(*entry));
        }
    } else {
        auto entry = parse_entry(document, "a manifest without \"platforms\"");
        if (!entry) {
            return std::unexpected(entry.error());
        }
        // Set only when "platforms" is absent, so the map stays empty whenever this holds an
        // entry.
        manifest.every_platform = std::move(*entry);
    }
    manifest.raw = document;
    return manifest;
}

std::optional<PlatformEntry> find_platform_entry(const Manifest& manifest,
                                                 const platform::Edition& edition) {
    if (manifest.every_platform) {
        return manifest.every_platform;
    }
    const std::string target_arch = std::string(edition.target) + "-" + std::string(edition.arch);
    // The more specific key wins: for target "linux", arch "x86_64" and bundle type "deb",
    // "linux-x86_64-deb" is tried before "linux-x86_64".
    for (const auto& key : {target_arch + "-" + std::string(edition.bundle_type), target_arch}) {
        if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

}  // namespace nimbo::updater
