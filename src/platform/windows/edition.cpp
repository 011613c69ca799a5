#include "platform/edition.hpp"

#include "platform/bundle_type.hpp"

namespace nimbo::platform {

Edition edition() {
    return {"windows", "x86_64", bundle_type};
}

}  // namespace nimbo::platform
