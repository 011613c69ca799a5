#include "support/discord_peer.hpp"

#include <windows.h>

#include <list>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/windows/unique_handle.hpp"

namespace nimbo::testing {
namespace {

using platform::windows_edition::UniqueHandle;

// The server side of a pipe name: "\\?\pipe\x" as the client spells it is
// "\\.\pipe\x" to CreateNamedPipeW.
std::wstring server_name(std::wstring name) {
    if (name.starts_with(L"\\\\?\\")) {
        name[2] = L'.';
    }
    return name;
}

UniqueHandle new_event() {
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// One pipe instance with its overlapped read in flight.
struct PipeConnection {
    UniqueHandle pipe;
    UniqueHandle read_done = new_event();
    OVERLAPPED read{};
    char chunk[4096];
    bool reading = false;

    // Ends a read in flight before the buffer it fills goes away.
    ~PipeConnection() {
        if (reading) {
            DWORD ignored = 0;
            CancelIoEx(pipe.get(), &read);
            GetOverlappedResult(pipe.get(), &read, &ignored, TRUE);
        }
    }

    // False when the client has gone.
    bool start_read() {
        read = OVERLAPPED{};
        read.hEvent = read_done.get();
        if (!ReadFile(pipe.get(), chunk, sizeof chunk, nullptr, &read) &&
            GetLastError() != ERROR_IO_PENDING) {
            reading = false;
            return false;
        }
        reading = true;
        return true;
    }

    // Waits for the whole of `bytes` to be taken by the pipe.
    void write_all(std::string_view bytes) {
        UniqueHandle done = new_event();
        while (!bytes.empty()) {
            OVERLAPPED write{};
            write.hEvent = done.get();
            DWORD written = 0;
            if (!WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr,
                           &write) &&
                GetLastError() != ERROR_IO_PENDING) {
                return;
            }
            if (!GetOverlappedResult(pipe.get(), &write, &written, TRUE) || written == 0) {
                return;
            }
            bytes.remove_prefix(written);
        }
    }
};

}  // namespace

// Named-pipe instances served by one thread: one instance always waits for
// the next client, each connected one has a read in flight, and an event
// wakes the thread for a drop or the end.
struct DiscordPeer::Listener {
    Listener(DiscordPeer& owner, const std::filesystem::path& pipe_name)
        : peer(owner), name(server_name(pipe_name.native())) {
        if (!wake || !connected || !listen()) {
            throw std::runtime_error("the Discord peer cannot create its pipe: error " +
                                     std::to_string(GetLastError()));
        }
        thread = std::thread([this] { serve(); });
    }

    ~Listener() {
        {
            std::lock_guard lock(mutex);
            stop_requested = true;
        }
        SetEvent(wake.get());
        thread.join();
        if (waiting) {
            DWORD ignored = 0;
            CancelIoEx(waiting.get(), &connect);
            GetOverlappedResult(waiting.get(), &connect, &ignored, TRUE);
        }
    }

    void drop() {
        {
            std::lock_guard lock(mutex);
            drop_requested = true;
        }
        SetEvent(wake.get());
        std::unique_lock lock(mutex);
        dropped.wait(lock, [&] { return !drop_requested; });
    }

    // A fresh instance waiting for a client; `connected` is set when one comes.
    bool listen() {
        waiting.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                       PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr));
        if (!waiting) {
            return false;
        }
        connect = OVERLAPPED{};
        connect.hEvent = connected.get();
        ResetEvent(connected.get());
        if (ConnectNamedPipe(waiting.get(), &connect)) {
            return true;
        }
        switch (GetLastError()) {
            case ERROR_IO_PENDING:
                return true;
            case ERROR_PIPE_CONNECTED:  // the client came between the two calls
                SetEvent(connected.get());
                return true;
            default:
                return false;
        }
    }

    void serve() {
        std::list<std::pair<PipeConnection, Connection>> connections;
        for (;;) {
            std::vector<HANDLE> events = {wake.get(), connected.get()};
            for (auto& [pipe, connection] : connections) {
                events.push_back(pipe.read_done.get());
            }
            const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(events.size()),
                                                       events.data(), FALSE, INFINITE);
            if (which == WAIT_OBJECT_0) {
                std::lock_guard lock(mutex);
                ResetEvent(wake.get());
                if (stop_requested) {
                    return;
                }
                if (drop_requested) {
                    connections.clear();
                    drop_requested = false;
                    dropped.notify_all();
                }
                continue;
            }
            if (which == WAIT_OBJECT_0 + 1) {
                connections.emplace_back();
                connections.back().first.pipe = std::move(waiting);
                connections.back().second = peer.accepted();
                if (!connections.back().first.start_read()) {
                    connections.pop_back();
                }
                if (!listen()) {
                    return;
                }
                continue;
            }
            auto it = connections.begin();
            std::advance(it, which - WAIT_OBJECT_0 - 2);
            auto& [pipe, connection] = *it;
            DWORD count = 0;
            pipe.reading = false;
            bool close_now = !GetOverlappedResult(pipe.pipe.get(), &pipe.read, &count, FALSE);
            if (!close_now) {
                const Response response =
                    peer.received(connection, std::string_view(pipe.chunk, count));
                pipe.write_all(response.write);
                // Closing the server's handle without disconnecting leaves
                // what was written readable by the client.
                close_now = response.close || !pipe.start_read();
            }
            if (close_now) {
                connections.erase(it);
            }
        }
    }

    DiscordPeer& peer;
    std::wstring name;
    UniqueHandle wake = new_event();
    UniqueHandle connected = new_event();
    UniqueHandle waiting;
    OVERLAPPED connect{};
    std::mutex mutex;
    std::condition_variable dropped;
    bool drop_requested = false;
    bool stop_requested = false;
    std::thread thread;
};

DiscordPeer::DiscordPeer(std::filesystem::path endpoint, std::string reply, bool close_after_reply)
    : reply_(std::move(reply)), close_after_reply_(close_after_reply) {
    listener_ = std::make_unique<Listener>(*this, endpoint);
}

DiscordPeer::~DiscordPeer() = default;

void DiscordPeer::drop_connections() {
    listener_->drop();
}

}  // namespace nimbo::testing
