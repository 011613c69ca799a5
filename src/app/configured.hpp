#pragma once
// The components' options as this build's settings make them. The app is the
// only reader of the build settings; everything below it takes parameters.
#include "game_channel/listener.hpp"
#include "launcher/install.hpp"
#include "launcher/launch.hpp"
#include "presence/presence.hpp"
#include "updater/self_updater.hpp"

namespace nimbo::app {

// The archive's address and digest, with the 30-second time-outs.
launcher::ClientArchiveSource configured_client_archive();
launcher::LaunchOptions configured_launch_options();
presence::PresenceOptions configured_presence_options();
game_channel::GameChannelOptions configured_game_channel_options(presence::PresenceSender sender);
// The build's endpoint, version, edition and key, quiet installs, and the
// launcher's own arguments passed on to the installer.
updater::UpdaterSettings configured_updater_settings();

}  // namespace nimbo::app
