#pragma once
#include <string_view>

namespace nimbo::platform {

// What this build is, in the terms of the update server's platform keys.
struct Edition {
    std::string_view target;
    std::string_view arch;
    std::string_view bundle_type;  // the installer kind the build came in; "unknown" when none
};

Edition edition();

}  // namespace nimbo::platform
