#pragma once
#include <cstddef>
#include <expected>
#include <memory>
#include <span>

#include "platform/os_error.hpp"

namespace nimbo::platform {

// One open connection to a Discord IPC endpoint. Closing is dropping it.
class IpcConnection {
  public:
    virtual ~IpcConnection() = default;
    // Writes some of `bytes`; the count written, at least 1 on success.
    virtual std::expected<std::size_t, OsError> write_some(std::span<const std::byte> bytes) = 0;
    // Reads into `buffer`; the count read, 0 at end of stream.
    virtual std::expected<std::size_t, OsError> read_some(std::span<std::byte> buffer) = 0;
};

// Discord's local IPC endpoints, numbered 0 to 9.
class LocalIpc {
  public:
    static constexpr int endpoint_count = 10;

    virtual ~LocalIpc() = default;
    // Opens endpoint `index` for reading and writing, blocking I/O.
    virtual std::expected<std::unique_ptr<IpcConnection>, OsError> connect(int index) = 0;
};

}  // namespace nimbo::platform
