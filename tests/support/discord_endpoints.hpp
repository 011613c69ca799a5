#pragma once
// Discord endpoints that belong to one test, so that tests running side by
// side never meet: this edition's real local IPC, pointed at a private place,
// and the address where a DiscordPeer serves each endpoint number.
#include <filesystem>
#include <memory>

#include "platform/local_ipc.hpp"

namespace nimbo::testing {

class PrivateDiscordEndpoints {
  public:
    PrivateDiscordEndpoints();
    ~PrivateDiscordEndpoints();
    PrivateDiscordEndpoints(const PrivateDiscordEndpoints&) = delete;
    PrivateDiscordEndpoints& operator=(const PrivateDiscordEndpoints&) = delete;

    // Connects to these endpoints only.
    platform::LocalIpc& ipc();
    // Where Discord's endpoint `index` is for ipc(): a socket path or a pipe name.
    std::filesystem::path endpoint(int index) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace nimbo::testing
