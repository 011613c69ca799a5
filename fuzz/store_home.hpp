#pragma once
// What the fuzz targets of the Wine stores' readers share: a fresh player's
// home per input, with prefixes, runners and Proton builds for the input to
// name, the input written as one store's file, and the checks every list of
// prefixes must pass whatever the file said.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_check.hpp"
#include "stores/linux/discovery.hpp"

namespace nimbo::fuzz {

class StoreHome {
  public:
    StoreHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nimbo-fuzz-home-XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
        home_ = pattern;
        // Prefixes and Wine builds the seeds name ("~/…", or "@HOME@/…").
        for (const char* folder : {"Games/gta/drive_c", "Games/heroic/pfx/drive_c",
                                   ".local/share/bottles/bottles/Games/drive_c",
                                   ".local/share/Steam/steamapps/compatdata/271590/pfx/drive_c",
                                   ".var/app/com.example.App/prefix/drive_c"}) {
            std::filesystem::create_directories(home_ / folder);
        }
        for (const char* program :
             {"tools/proton/GE-Proton9-2/proton", ".local/share/lutris/runners/wine/ge/bin/wine",
              ".local/share/bottles/runners/caffe-7.20/bin/wine",
              ".local/share/Steam/steamapps/common/Proton 9.0/proton",
              ".local/share/Steam/compatibilitytools.d/GE-Proton9-1/proton"}) {
            write(program, "#!/bin/sh\n");
        }
        std::error_code ignored;
        std::filesystem::create_directory_symlink("/", home_ / "Games/root", ignored);
        std::filesystem::create_directory_symlink(home_ / "Games/loop", home_ / "Games/loop",
                                                  ignored);
    }
    ~StoreHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    StoreHome(const StoreHome&) = delete;
    StoreHome& operator=(const StoreHome&) = delete;

    // Writes `text`, each "@HOME@" in it made this home, to `name` below it.
    void write(const std::string& name, std::string_view text) const {
        std::string content;
        for (std::size_t at = 0; at < text.size();) {
            if (text.substr(at).starts_with("@HOME@")) {
                content += home_.string();
                at += 6;
            } else {
                content += text[at++];
            }
        }
        const auto path = home_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    // The prefixes discovery finds here, checked as every list must be.
    std::vector<platform::WinePrefix> discover() const {
        const stores::WinePrefixSearch search{{"271590"}, {"GTA5.exe", "PlayGTAV.exe"}};
        const stores::StoreLimits limits{
            .max_small_file_bytes = 64 * 1024, .max_folder_entries = 16, .max_prefixes = 8};
        const auto found = stores::linux_edition::discover_wine_prefixes(
            {home_, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, search, limits);
        require(found.size() <= limits.max_prefixes, "more prefixes than the bound");
        for (std::size_t i = 0; i < found.size(); ++i) {
            check(found[i]);
            for (std::size_t j = 0; j < i; ++j) {
                require(found[j].path != found[i].path, "a prefix is listed twice");
            }
        }
        return found;
    }

  private:
    void check(const platform::WinePrefix& prefix) const {
        const auto& path = prefix.path;
        std::error_code error;
        require(path.is_absolute() && path != path.root_path(),
                "a prefix that is not absolute, or the root");
        require(std::filesystem::canonical(path, error) == path && !error,
                "a prefix that is not in its canonical form");
        require(std::filesystem::is_directory(path / "drive_c", error) ||
                    std::filesystem::is_regular_file(path / "system.reg", error),
                "a prefix that looks like none");
        require(!prefix.wine.program.empty(), "a prefix without a Wine");
        const auto below_apps = path.lexically_relative(home_ / ".var/app");
        require(below_apps.empty() || *below_apps.begin() == ".." || !prefix.flatpak_app.empty(),
                "a prefix in a Flatpak's folder that is not marked as that Flatpak's");
    }

    std::filesystem::path home_;
};

}  // namespace nimbo::fuzz
