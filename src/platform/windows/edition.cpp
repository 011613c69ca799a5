#include "platform/edition.hpp"

namespace nimbo::platform {

Edition edition() {
    return {"windows", "x86_64", "nsis"};
}

}  // namespace nimbo::platform
