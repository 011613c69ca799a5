#include "support/discord_peer.hpp"

#include <cstring>

namespace nimbo::testing {
namespace {

std::uint32_t u32_le(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

}  // namespace

std::string ready_reply() {
    return encode_frame(
        1,
        R"({"cmd":"DISPATCH","data":{"v":1,"user":{"id":"1","username":"тест"}},"evt":"READY","nonce":null})");
}

std::string encode_frame(std::uint32_t opcode, const std::string& payload) {
    std::string frame(8, '\0');
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<char>((opcode >> (8 * i)) & 0xFF);
        frame[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return frame + payload;
}

std::vector<RawFrame> DiscordPeer::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<RawFrame> DiscordPeer::wait_for_frames(std::size_t count,
                                                   std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    return frames_;
}

DiscordPeer::Connection DiscordPeer::accepted() {
    std::lock_guard lock(mutex_);
    return Connection{++next_connection_, {}, false};
}

DiscordPeer::Response DiscordPeer::received(Connection& connection, std::string_view bytes) {
    connection.buffer.append(bytes);
    Response response;
    while (connection.buffer.size() >= 8) {
        const std::uint32_t length = u32_le(connection.buffer.data() + 4);
        if (connection.buffer.size() < 8 + std::size_t{length}) {
            break;
        }
        RawFrame frame;
        frame.connection = connection.id;
        std::memcpy(frame.header.data(), connection.buffer.data(), 8);
        frame.opcode = u32_le(connection.buffer.data());
        frame.payload = connection.buffer.substr(8, length);
        connection.buffer.erase(0, 8 + std::size_t{length});
        {
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(frame));
        }
        changed_.notify_all();
        if (!connection.answered) {
            connection.answered = true;
            response.write += reply_;
            response.close = close_after_reply_;
        }
    }
    return response;
}

}  // namespace nimbo::testing
