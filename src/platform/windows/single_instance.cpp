#include "platform/single_instance.hpp"

#include <windows.h>
// After windows.h, which declares what it builds on.
#include <sddl.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

#include "platform/windows/pipe_io.hpp"
#include "platform/windows/single_instance.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/wide.hpp"
#include "platform/windows/win32_error.hpp"

namespace nimbo::platform {
namespace windows_edition {

std::wstring user_identity() {
    HANDLE raw_token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        const UniqueHandle token(raw_token);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::vector<std::byte> buffer(size);
        wchar_t* text = nullptr;
        if (size > 0 && GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            std::wstring sid(text);
            LocalFree(text);
            return sid;
        }
    }
    std::wstring name(257, L'\0');
    auto length = static_cast<DWORD>(name.size());
    if (!GetUserNameW(name.data(), &length)) {
        return L"unknown-user";
    }
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

std::wstring instance_object_security() {
    const std::wstring user = user_identity();
    if (!user.starts_with(L"S-")) {
        return {};
    }
    return L"D:P(A;;GA;;;SY)(A;;GA;;;" + user + L")S:(ML;;NW;;;ME)";
}

std::wstring instance_pipe_name(std::string_view identifier) {
    return L"\\\\.\\pipe\\" + to_wide(identifier) + L"-" + user_identity();
}

}  // namespace windows_edition

namespace {

using namespace windows_edition;
using Clock = std::chrono::steady_clock;
constexpr std::string_view request_line = "activate\n";
constexpr std::string_view answer_line = "ok\n";
constexpr DWORD peer_timeout_ms = 1000;

std::string win32_text(std::string_view what) {
    return std::string(what) + ": " + last_win32_error().text();
}

// The security attributes of instance_object_security(), or the defaults.
class ObjectSecurity {
  public:
    ObjectSecurity() {
        const std::wstring sddl = instance_object_security();
        if (!sddl.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                 sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
            attributes_ = {sizeof attributes_, descriptor_, FALSE};
        }
    }
    ~ObjectSecurity() { LocalFree(descriptor_); }
    ObjectSecurity(const ObjectSecurity&) = delete;
    ObjectSecurity& operator=(const ObjectSecurity&) = delete;

    SECURITY_ATTRIBUTES* get() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

DWORD milliseconds_until(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 1, MAXDWORD - 1));
}

// A mutex belongs to the thread that took it, and is given up when that
// thread ends; so the guard's mutex is taken and kept by a thread of its own.
class MutexHolder {
  public:
    MutexHolder() = default;
    ~MutexHolder() { release(); }
    MutexHolder(MutexHolder&&) = default;
    MutexHolder& operator=(MutexHolder&&) = delete;
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    // Takes the mutex if no one holds it; whether it was taken.
    bool try_take(UniqueHandle mutex) {
        release_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!release_) {
            return false;
        }
        std::promise<bool> taken;
        auto outcome = taken.get_future();
        thread_ = std::thread([mutex = std::move(mutex), release = release_.get(),
                               taken = std::move(taken)]() mutable {
            const DWORD waited = WaitForSingleObject(mutex.get(), 0);
            // An abandoned mutex was held by a launcher that has crashed.
            const bool owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
            taken.set_value(owned);
            if (owned) {
                WaitForSingleObject(release, INFINITE);
                ReleaseMutex(mutex.get());
            }
        });
        if (!outcome.get()) {
            thread_.join();
            return false;
        }
        return true;
    }

    void release() {
        if (thread_.joinable()) {
            SetEvent(release_.get());
            thread_.join();
        }
    }

  private:
    UniqueHandle release_;
    std::thread thread_;
};

// What the listening thread and the guard share; the thread may outlive the
// guard when the guard is let go from inside `activated`.
struct Listener {
    UniqueHandle pipe;
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    bool stopped() const { return WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0; }

    // Serves one client; true when it was this user's launcher starting again.
    bool answer_one() {
        PipeIo io(pipe.get(), stop.get());
        char request[16] = {};
        const auto got = io.read(request, sizeof request, peer_timeout_ms);
        if (got.error != ERROR_SUCCESS || std::string_view(request, got.bytes) != request_line) {
            return false;
        }
        const auto sent = io.write(answer_line.data(), answer_line.size(), peer_timeout_ms);
        if (sent.error != ERROR_SUCCESS) {
            return false;
        }
        // Disconnecting throws away what the client has not read yet: wait
        // until it has hung up.
        char rest[16];
        while (io.read(rest, sizeof rest, peer_timeout_ms).error == ERROR_SUCCESS) {
        }
        return true;
    }

    void serve(const std::function<void()>& activated) {
        PipeIo io(pipe.get(), stop.get());
        while (!stopped()) {
            const auto connected = io.accept(INFINITE);
            if (connected.error == ERROR_OPERATION_ABORTED) {
                return;
            }
            if (connected.error != ERROR_SUCCESS && connected.error != ERROR_NO_DATA) {
                // Not a client that came and went: pause rather than spin on it.
                WaitForSingleObject(stop.get(), 50);
            }
            const bool started = connected.error == ERROR_SUCCESS && answer_one();
            DisconnectNamedPipe(pipe.get());
            if (started && !stopped()) {
                activated();
            }
        }
    }
};

class PipeGuard final : public SingleInstanceGuard {
  public:
    PipeGuard(MutexHolder holder, UniqueHandle pipe)
        : holder_(std::move(holder)), listener_(std::make_shared<Listener>()) {
        listener_->pipe = std::move(pipe);
    }
    ~PipeGuard() override { release(); }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

    void listen(std::function<void()> activated) override {
        if (!listener_ || !listener_->stop || thread_.joinable()) {
            return;
        }
        thread_ = std::thread([listener = listener_, activated = std::move(activated)] {
            listener->serve(activated);
        });
    }

    void release() override {
        if (!listener_) {
            return;
        }
        SetEvent(listener_->stop.get());
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();
            } else {
                thread_.join();
            }
        }
        // The pipe closes with the last holder; an instance that finds the
        // mutex free while the pipe lingers waits for it to go.
        listener_.reset();
        holder_.release();
    }

  private:
    MutexHolder holder_;
    std::shared_ptr<Listener> listener_;
    std::thread thread_;
};

enum class Exchange { answered, gone, silent };

// Hands the request to the instance at the other end of `pipe`.
Exchange exchange_request(HANDLE pipe, Clock::time_point deadline) {
    PipeIo io(pipe);
    const auto sent =
        io.write(request_line.data(), request_line.size(), milliseconds_until(deadline));
    if (sent.error != ERROR_SUCCESS) {
        return sent.error == WAIT_TIMEOUT ? Exchange::silent : Exchange::gone;
    }
    char reply[8] = {};
    const auto got = io.read(reply, sizeof reply, milliseconds_until(deadline));
    if (got.error == WAIT_TIMEOUT) {
        return Exchange::silent;
    }
    if (got.error == ERROR_SUCCESS && std::string_view(reply, got.bytes) == answer_line) {
        return Exchange::answered;
    }
    return Exchange::gone;  // closed without an answer: that instance is exiting
}

}  // namespace

std::expected<SingleInstanceClaim, std::string> claim_single_instance(
    std::string_view identifier, SingleInstanceOptions options) {
    const std::wstring mutex_name = L"Local\\" + to_wide(identifier) + L"-" + user_identity();
    const std::wstring pipe_name = instance_pipe_name(identifier);
    const auto deadline = Clock::now() + options.patience;
    ObjectSecurity security;
    for (;;) {
        UniqueHandle mutex(CreateMutexW(security.get(), FALSE, mutex_name.c_str()));
        if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) {
            return RunningOutOfReach{};
        }
        if (!mutex) {
            return std::unexpected(win32_text("cannot create the instance mutex"));
        }
        MutexHolder holder;
        if (holder.try_take(std::move(mutex))) {
            UniqueHandle pipe(CreateNamedPipeW(
                pipe_name.c_str(),
                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64,
                64, 0, security.get()));
            if (pipe) {
                return std::make_unique<PipeGuard>(std::move(holder), std::move(pipe));
            }
            if (GetLastError() != ERROR_ACCESS_DENIED && GetLastError() != ERROR_PIPE_BUSY) {
                return std::unexpected(win32_text("cannot listen on the instance pipe"));
            }
        } else {
            UniqueHandle pipe(CreateFileW(
                pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
            if (pipe) {
                // Windows lets only the foreground process hand the foreground
                // on: this start has it, the running launcher is to show itself.
                ULONG running = 0;
                if (GetNamedPipeServerProcessId(pipe.get(), &running)) {
                    AllowSetForegroundWindow(running);
                }
                switch (exchange_request(pipe.get(), deadline)) {
                    case Exchange::answered:
                        return ForwardedToRunning{};
                    case Exchange::silent:
                        return std::unexpected("the running launcher does not answer");
                    case Exchange::gone:
                        break;
                }
            } else if (GetLastError() == ERROR_ACCESS_DENIED) {
                return RunningOutOfReach{};
            } else if (GetLastError() == ERROR_PIPE_BUSY) {
                // Serving another start; the wait ends when it is free.
                WaitNamedPipeW(pipe_name.c_str(),
                               std::min<DWORD>(milliseconds_until(deadline), 50));
                if (Clock::now() < deadline) {
                    continue;
                }
            } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
                return std::unexpected(win32_text("cannot reach the running launcher"));
            }
        }
        if (Clock::now() >= deadline) {
            return std::unexpected("the running launcher neither answers nor ends");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace nimbo::platform
