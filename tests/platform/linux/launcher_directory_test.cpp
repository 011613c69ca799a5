/*
 * Checks which folder holds the launcher's files: the executable's own when it can be written,
 * otherwise a private one under the user's data home. The read-only cases run in a forked child
 * through with_read_only_folder, which sends the answer back as text over a pipe. Folders the
 * child makes stay on disk, so the parent can inspect them afterwards, while its mounts and
 * environment changes end with it.
 */
#include "platform/linux/launcher_directory.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/linux/files.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::linux_edition {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs `body` in a child process to which `folder` is read-only and returns
// what it answered. Permissions do not stop root, so for root the folder is
// bind-mounted read-only in a mount namespace of the child's own; anyone else
// meets its mode.
std::string with_read_only_folder(const fs::path& folder,
                                  const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        // The execute bit stays, so the folder can still be entered and just writing is refused.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string answer;
        // The order matters. The child first gets its own mount namespace, then makes every mount
        // private so that nothing spreads back to the parent's. The folder is bound onto itself to
        // become a mount point, and a second step makes it read-only, because a plain bind ignores
        // that flag.
        if (::geteuid() == 0 &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                 0)) {
            // This matches no answer the tests expect, so a failed setup shows up as a failure
            // instead of passing unnoticed.
            answer = "no read-only mount";
        } else {
            answer = body();
        }
        (void)!::write(pipe_ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[512];
    // The loop ends when the last write end is closed, which is why the parent closes its own
    // first. Reading before waitpid keeps a child with a long answer from blocking on a full pipe.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Gives the owner write access again, which later checks on the folder rely on.
    fs::permissions(folder, fs::perms::owner_all);
    return answer;
}

// Flattens the result to text, the one form that fits through the pipe; the prefix tells success
// from failure.
std::string resolved(const fs::path& folder, const DataHome& home) {
    auto directory = resolve_launcher_directory(folder, home);
    return directory ? "ok " + directory->string() : "error " + directory.error().text();
}

TEST(LauncherDirectory, AWritableExecutableFolderKeepsTheFilesBesideIt) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    auto directory = resolve_launcher_directory(dir / "bin", {(dir / "data").string(), "/"});
    ASSERT_TRUE(directory) << directory.error().text();
    EXPECT_EQ(*directory, dir / "bin");
    // The usable data home must not even be created when it is not needed.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(LauncherDirectory, AReadOnlyExecutableFolderSendsTheFilesToAPrivateDataFolder) {
    TempDir dir;
    fs::create_directories(dir / "usr/bin");
    fs::create_directories(dir / "home");
    const auto bin = dir / "usr/bin";
    struct Case {
        const char* what;
        DataHome home;
        std::string expected;
    };
    // The cases share one temporary tree and run in order: the last one finds the folder that the
    // first one made.
    const std::vector<Case> cases{
        {"XDG_DATA_HOME, made with its parents",
         {(dir / "xdg/data").string(), "/nowhere"},
         "ok " + (dir / "xdg/data/nimbo-launcher").string()},
        {"the default under HOME",
         {std::nullopt, (dir / "home").string()},
         "ok " + (dir / "home/.local/share/nimbo-launcher").string()},
        {"a relative XDG_DATA_HOME is ignored",
         {"relative/data", (dir / "home").string()},
         "ok " + (dir / "home/.local/share/nimbo-launcher").string()},
        {"an existing folder is used again",
         {(dir / "xdg/data").string(), std::nullopt},
         "ok " + (dir / "xdg/data/nimbo-launcher").string()},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(with_read_only_folder(bin, [&] { return resolved(bin, item.home); }),
                  item.expected)
            << item.what;
    }
    for (const auto& made :
         {dir / "xdg/data/nimbo-launcher", dir / "home/.local/share/nimbo-launcher"}) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0) << made;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << made;
        // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }
    EXPECT_TRUE(fs::is_empty(bin));
}

TEST(LauncherDirectory, NoUsableDataFolderIsAnErrorNotAGuess) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    testing::write_file(dir / "file", "x");
    const auto bin = dir / "bin";
    // In turn: nothing set, both paths relative, a data home that is a regular file, and one that
    // would lie below a regular file.
    for (const auto& home :
         {DataHome{std::nullopt, std::nullopt}, DataHome{"relative", "also-relative"},
          DataHome{(dir / "file").string(), std::nullopt},
          DataHome{(dir / "file/below").string(), std::nullopt}}) {
        EXPECT_TRUE(
            with_read_only_folder(bin, [&] { return resolved(bin, home); }).starts_with("error "))
            << home.xdg_data_home.value_or("(unset)");
    }
    EXPECT_EQ(testing::read_file(dir / "file"), "x");
}

TEST(LauncherDirectory, LinuxFilesAsksTheEnvironment) {
    TempDir dir;
    fs::create_directories(dir / "bin");
    const auto bin = dir / "bin";
    const std::string answer = with_read_only_folder(bin, [&] {
        ::setenv("XDG_DATA_HOME", (dir / "env-data").c_str(), 1);
        auto directory = LinuxFiles().launcher_directory(bin);
        return directory ? directory->string() : directory.error().text();
    });
    EXPECT_EQ(answer, (dir / "env-data/nimbo-launcher").string());
    // Back in the parent the folder is writable again, so it is chosen itself.
    EXPECT_EQ(LinuxFiles().launcher_directory(bin), bin);
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
