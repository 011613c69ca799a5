#pragma once
// One WebSocket connection to the browser's DevTools endpoint on loopback.
// A thread of its own reads and writes; replies and events are handed to the
// callbacks on that thread, which must only copy and post them onwards.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace nimbo::standin {

struct DevToolsEvent {
    std::string method;
    nlohmann::json params;
    std::string session;
};

class DevTools {
  public:
    // Failures carry DevTools' own error message.
    using Reply = std::function<void(std::expected<nlohmann::json, std::string>)>;
    using EventSink = std::function<void(DevToolsEvent)>;

    // Connects to ws://127.0.0.1:<port><path>. `closed` runs once, on the
    // connection's thread, when the browser ends the connection.
    static std::expected<std::unique_ptr<DevTools>, std::string> connect(
        std::uint16_t port, const std::string& path, EventSink events,
        std::function<void()> closed);
    ~DevTools();
    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

    // Sends a command; `reply` (if any) runs on the connection's thread.
    void call(const std::string& method, nlohmann::json params, const std::string& session = {},
              Reply reply = {});
    // Sends a command and waits for its reply; never from the connection's thread.
    std::expected<nlohmann::json, std::string> call_and_wait(
        const std::string& method, nlohmann::json params, const std::string& session = {},
        std::chrono::milliseconds patience = std::chrono::seconds(20));

    // Waits until the browser has ended the connection; whether it did in time.
    bool wait_closed(std::chrono::milliseconds patience);

  private:
    struct Connection;
    explicit DevTools(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> connection_;
};

}  // namespace nimbo::standin
