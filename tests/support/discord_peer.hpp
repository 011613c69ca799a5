#pragma once
// A stand-in for the Discord desktop client: listens where Discord would (a
// Unix socket on Linux, a named pipe on Windows), answers each connection's
// handshake and records every frame it receives, raw.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nimbo::testing {

struct RawFrame {
    int connection = 0;  // 1 for the first accepted connection
    std::array<unsigned char, 8> header{};
    std::uint32_t opcode = 0;
    std::string payload;
};

// Discord's reply to a handshake: a READY frame.
std::string ready_reply();
// A frame with `opcode` and `payload`, as Discord would write it.
std::string encode_frame(std::uint32_t opcode, const std::string& payload);

class DiscordPeer {
  public:
    // Listens at `endpoint` (a socket path, or a pipe name on Windows);
    // writes `reply` (raw bytes) after each handshake frame, then closes the
    // connection if `close_after_reply`.
    explicit DiscordPeer(std::filesystem::path endpoint, std::string reply = ready_reply(),
                         bool close_after_reply = false);
    ~DiscordPeer();
    DiscordPeer(const DiscordPeer&) = delete;
    DiscordPeer& operator=(const DiscordPeer&) = delete;

    std::vector<RawFrame> frames() const;
    // Waits until at least `count` frames have arrived; the frames then.
    std::vector<RawFrame> wait_for_frames(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Closes every open connection, as a Discord that quits would.
    void drop_connections();

  private:
    // One accepted connection, as the edition's half hands its bytes over.
    struct Connection {
        int id = 0;
        std::string buffer;
        bool answered = false;
    };
    // What the half does after new bytes: write these back, then maybe close.
    struct Response {
        std::string write;
        bool close = false;
    };
    // The edition's listener: its thread accepts, reads and calls received().
    struct Listener;

    // A new connection, numbered in the order of acceptance.
    Connection accepted();
    Response received(Connection& connection, std::string_view bytes);

    std::string reply_;
    bool close_after_reply_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RawFrame> frames_;
    int next_connection_ = 0;
    std::unique_ptr<Listener> listener_;
};

}  // namespace nimbo::testing
