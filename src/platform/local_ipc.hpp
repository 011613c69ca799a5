#pragma once

namespace nimbo::platform {

// Discord's local IPC endpoints.
class LocalIpc {
public:
    virtual ~LocalIpc() = default;
};

}  // namespace nimbo::platform
