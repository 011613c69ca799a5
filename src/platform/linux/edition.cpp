#include "platform/edition.hpp"

namespace nimbo::platform {

Edition edition() {
    return {"linux", "x86_64", "unknown"};
}

}  // namespace nimbo::platform
