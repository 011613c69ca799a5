#pragma once
#include <string>
#include <string_view>

#include "platform/edition.hpp"

namespace nimbo::updater {

// The manifest URL from the endpoint template: the percent-encoded
// placeholders first, then the plain ones.
std::string request_url(std::string_view endpoint_template, std::string_view current_version,
                        const platform::Edition& edition);

// The version as it goes into a URL: control characters, DEL and "+"
// percent-encoded, everything else as it is.
std::string encode_version(std::string_view version);

}  // namespace nimbo::updater
