// Where the Linux edition looks for Discord: the runtime folder and the
// folders of Discord's Flatpak and Snap packages.
#include <gtest/gtest.h>

#include <map>

#include "platform/linux/local_ipc.hpp"
#include "presence/presence.hpp"
#include "presence/presence_fixture.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::presence {
namespace {

TEST(PresenceService, FindsDiscordUnderAPackageFolder) {
    PresenceFixture fixture;
    testing::TempDir runtime;
    platform::linux_edition::LinuxLocalIpc ipc{[&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_RUNTIME_DIR") {
            return runtime.path().string();
        }
        return std::nullopt;
    }};
    testing::DiscordPeer peer(runtime.path() / "app" / "com.discordapp.Discord" / "discord-ipc-3");
    PresenceService service(ipc, fixture.options());
    EXPECT_EQ(wait_for_activities(peer, 1).size(), 1u);
    EXPECT_TRUE(fixture.errors.lines().empty());
}

TEST(DiscordIpcPaths, RuntimeFolderIsTheFirstVariableThatIsSet) {
    const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}}, "/run/user/1000"},
        {{{"XDG_RUNTIME_DIR", ""}, {"TMP", "/t1"}, {"TEMP", "/t2"}}, "/t1"},
        {{{"TEMP", "/t2"}}, "/t2"},
        {{}, "/tmp"},
    };
    for (const auto& [environment, folder] : cases) {
        const auto paths = platform::linux_edition::discord_ipc_paths(
            4, [&](const char* name) -> std::optional<std::string> {
                auto it = environment.find(name);
                return it == environment.end() ? std::nullopt : std::optional(it->second);
            });
        EXPECT_EQ(paths, (std::vector<std::filesystem::path>{
                             folder + "/discord-ipc-4",
                             folder + "/app/com.discordapp.Discord/discord-ipc-4",
                             folder + "/snap.discord/discord-ipc-4"}));
    }
}

}  // namespace
}  // namespace nimbo::presence
