// Discord's desktop client as a Windows program meets it: serves
// \\?\pipe\discord-ipc-0, answers each handshake and appends every frame's
// payload, one line each, to the file named by its first argument. Runs
// until it is ended.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/discord_peer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: discord_peer_program RECORD_FILE\n");
        return 2;
    }
    nimbo::testing::DiscordPeer peer(std::filesystem::path(L"\\\\?\\pipe\\discord-ipc-0"));
    std::size_t written = 0;
    for (;;) {
        const auto frames = peer.frames();
        if (frames.size() > written) {
            std::ofstream record(argv[1], std::ios::app | std::ios::binary);
            for (; written < frames.size(); ++written) {
                record << frames[written].payload << '\n';
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
