#pragma once
#include <string>

#include "platform/local_ipc.hpp"

namespace nimbo::platform::windows_edition {

// Discord's endpoints as the named pipes "<prefix>N", blocking I/O. A pipe
// closed or disconnected by the other end reads as the end of the stream.
class Win32LocalIpc final : public LocalIpc {
  public:
    static constexpr std::wstring_view discord_pipe_prefix = L"\\\\?\\pipe\\discord-ipc-";

    explicit Win32LocalIpc(std::wstring pipe_prefix = std::wstring(discord_pipe_prefix))
        : pipe_prefix_(std::move(pipe_prefix)) {}

    std::expected<std::unique_ptr<IpcConnection>, OsError> connect(int index) override;

  private:
    std::wstring pipe_prefix_;
};

}  // namespace nimbo::platform::windows_edition
