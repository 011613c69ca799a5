/*
 * Appends the manifest path to the configured service origin, leaving {{current_version}} literal.
 */
#include "config/config.hpp"

namespace nimbo::config {

std::string updater_endpoint_template() {
    return std::string(settings().service_origin) + "/latest.json?v={{current_version}}";
}

}  // namespace nimbo::config
