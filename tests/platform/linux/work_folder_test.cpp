#include "platform/linux/work_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/linux/files.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::linux_edition {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A uid that owns nothing here: a folder given to it belongs to another user.
constexpr uid_t nobody = 65534;

std::string resolved(const CacheHome& home) {
    auto folder = resolve_work_folder(home);
    return folder ? "ok " + folder->string() : "error " + folder.error().text();
}

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(WorkFolder, IsMadePrivateBelowTheCacheFolder) {
    TempDir dir;
    struct Case {
        const char* what;
        CacheHome home;
        fs::path expected;
    };
    const std::vector<Case> cases{
        {"XDG_CACHE_HOME, made with its parents",
         {(dir / "xdg/cache").string(), "/nowhere"},
         dir / "xdg/cache/com.nimborp.launcher"},
        {"the default under HOME",
         {std::nullopt, dir.path().string()},
         dir / ".cache/com.nimborp.launcher"},
        {"a relative XDG_CACHE_HOME is ignored",
         {"relative/cache", dir.path().string()},
         dir / ".cache/com.nimborp.launcher"},
        {"an existing private folder is used again",
         {(dir / "xdg/cache").string(), std::nullopt},
         dir / "xdg/cache/com.nimborp.launcher"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(resolved(item.home), "ok " + item.expected.string()) << item.what;
        EXPECT_EQ(mode_of(item.expected), 0700u) << item.what;
    }
    EXPECT_TRUE(resolved({std::nullopt, std::nullopt}).starts_with("error "));
    EXPECT_TRUE(resolved({"relative", "also/relative"}).starts_with("error "));
}

TEST(WorkFolder, OurOwnFolderOthersCouldEnterIsClosedToThem) {
    TempDir dir;
    for (const auto& [cache, mode] : {std::pair{"open", 0755}, {"group", 0770}, {"world", 0703}}) {
        const auto folder = dir / cache / "com.nimborp.launcher";
        fs::create_directories(folder);
        ::chmod(folder.c_str(), mode);
        EXPECT_EQ(resolved({(dir / cache).string(), std::nullopt}), "ok " + folder.string())
            << cache;
        EXPECT_EQ(mode_of(folder), 0700u) << cache;
    }
}

TEST(WorkFolder, ALinkAFileOrAFolderOfAnotherUserIsRefused) {
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    ::chmod((dir / "elsewhere").c_str(), 0700);
    const auto folder_in = [&](const std::string& cache) {
        return dir / cache / "com.nimborp.launcher";
    };
    fs::create_directories(dir / "link");
    fs::create_directory_symlink(dir / "elsewhere", folder_in("link"));
    fs::create_directories(dir / "file");
    testing::write_file(folder_in("file"), "x");
    std::vector<std::string> caches{"link", "file"};
    // Only root can give a folder away; for anyone else that case cannot be made.
    if (::geteuid() == 0) {
        fs::create_directories(folder_in("foreign"));
        ::chmod(folder_in("foreign").c_str(), 0700);
        ASSERT_EQ(::chown(folder_in("foreign").c_str(), nobody, nobody), 0);
        caches.emplace_back("foreign");
    }
    for (const auto& cache : caches) {
        EXPECT_TRUE(resolved({(dir / cache).string(), std::nullopt}).starts_with("error "))
            << cache;
    }
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(mode_of(dir / "elsewhere"), 0700u);
    EXPECT_EQ(testing::read_file(folder_in("file")), "x");
}

TEST(WorkFolder, LinuxFilesAsksTheEnvironment) {
    TempDir dir;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::optional<std::string> previous =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", (dir / "env-cache").c_str(), 1);
    auto folder = LinuxFiles().work_dir();
    if (previous) {
        ::setenv("XDG_CACHE_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_EQ(*folder, dir / "env-cache/com.nimborp.launcher");
    EXPECT_EQ(mode_of(*folder), 0700u);
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
