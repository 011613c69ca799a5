#pragma once
// Where the web view may go: it never leaves the application origin, and
// links to the outside open in the system's handler.
#include <string_view>

namespace nimbo::webhost {

enum class NavigationKind {
    navigation,  // the view itself would load the address
    new_window,  // the page asks for a window of its own
};

enum class NavigationDecision {
    allow,            // load it in the view
    open_externally,  // refuse here, hand to the system's handler
    refuse,           // nothing happens
};

NavigationDecision decide_navigation(std::string_view url, NavigationKind kind);

}  // namespace nimbo::webhost
