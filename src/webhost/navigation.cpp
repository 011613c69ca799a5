/*
 * Settles each address the view meets: an application address loads only as a navigation, and a
 * new window for one is refused.
 */
#include "webhost/navigation.hpp"

#include "webhost/page.hpp"

namespace nimbo::webhost {

NavigationDecision decide_navigation(std::string_view url, NavigationKind kind) {
    if (kind == NavigationKind::navigation && is_app_url(url)) {
        return NavigationDecision::allow;
    }
    return is_external_link(url) ? NavigationDecision::open_externally : NavigationDecision::refuse;
}

}  // namespace nimbo::webhost
