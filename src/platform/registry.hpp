#pragma once

namespace nimbo::platform {

// The Windows registry, read only.
class Registry {
public:
    virtual ~Registry() = default;
};

}  // namespace nimbo::platform
