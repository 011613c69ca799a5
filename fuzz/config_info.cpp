// Steam's compatdata/<app>/config_info, which names the Proton that last ran
// the prefix, as a player's home may hold it: whatever it says, the prefix is
// listed once, run by a "proton" script that is there or by the default Wine.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "store_home.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nimbo::fuzz::StoreHome home;
    home.write(".local/share/Steam/steamapps/compatdata/271590/config_info",
               nimbo::fuzz::as_text(data, size));
    const auto found = home.discover();
    nimbo::fuzz::require(found.size() == 1, "the Steam prefix is not listed once");
    const auto& wine = found.front().wine;
    std::error_code error;
    nimbo::fuzz::require(
        wine.program == "wine" || (std::filesystem::path(wine.program).filename() == "proton" &&
                                   std::filesystem::is_regular_file(wine.program, error)),
        "the prefix is run by something that is neither Wine nor a Proton that is there");
    return 0;
}
