#pragma once

namespace nimbo::platform {

// Running processes: snapshot, termination, and children whose exit code is awaited.
class Processes {
public:
    virtual ~Processes() = default;
};

}  // namespace nimbo::platform
