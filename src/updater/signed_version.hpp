#pragma once
// The version a release's signature vouches for. The manifest that names the
// version is not signed; the signature's trusted comment is, and the release
// writes "nimbo-launcher <version>" at its start (a file name may follow).
// Without this check an older signed installer could be offered as newer.
#include <expected>
#include <string>
#include <string_view>

namespace nimbo::updater {

// Whether `trusted_comment` vouches for `version` (semantic-version text,
// compared by value, build metadata included); else why not.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view version);

}  // namespace nimbo::updater
