#include "config/config.hpp"

namespace nimbo::config {

std::string service_host() {
    std::string_view origin = settings().service_origin;
    if (auto scheme_end = origin.find("://"); scheme_end != std::string_view::npos) {
        origin.remove_prefix(scheme_end + 3);
    }
    return std::string(origin.substr(0, origin.find('/')));
}

std::string updater_endpoint_template() {
    return std::string(settings().service_origin) + "/latest.json?v={{current_version}}";
}

}  // namespace nimbo::config
