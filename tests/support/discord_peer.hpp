#pragma once
// A stand-in for the Discord desktop client: listens on a Unix socket, answers
// each connection's handshake and records every frame it receives, raw.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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
    // Listens on `socket_path`; writes `reply` (raw bytes) after each
    // handshake frame, then closes the connection if `close_after_reply`.
    explicit DiscordPeer(std::filesystem::path socket_path, std::string reply = ready_reply(),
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
    void serve();
    void handle_readable(int fd, int connection);

    std::filesystem::path path_;
    std::string reply_;
    bool close_after_reply_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RawFrame> frames_;
    bool drop_requested_ = false;
    std::thread thread_;
};

}  // namespace nimbo::testing
