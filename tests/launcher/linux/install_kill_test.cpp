#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/hex.hpp"
#include "launcher/discovery.hpp"
#include "launcher/install.hpp"
#include "support/fake_platform.hpp"
#include "support/file_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sha256_of(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return base::lower_hex(digest);
}

// The files of the client: the updater first in the archive, then enough
// data that unpacking takes a while.
void write_client_tree(const fs::path& root) {
    testing::write_file(root / "updater.exe", "#!/bin/sh\n");
    std::mt19937 random(11);
    for (const char* name : {"data/one.bin", "data/two.bin", "data/three.bin"}) {
        std::string bytes(8 << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 64) {
            bytes[i] = static_cast<char>(random());
        }
        testing::write_file(root / name, bytes);
    }
}

constexpr const char* child_variable = "NIMBO_KILLED_INSTALL";

// The child's orders, one per line: launcher folder, address, digest, and
// after how many unpacked bytes it dies.
std::string child_orders(const fs::path& launcher_dir, const ClientArchiveSource& source,
                         std::uint64_t kill_after) {
    return launcher_dir.string() + "\n" + source.url + "\n" + source.sha256 + "\n" +
           std::to_string(kill_after);
}

// A real process that installs and is killed by SIGKILL from the inside at
// the moment unpacking has written `kill_after` bytes: a player's launcher
// ended by the system in the middle of the work. It is this test program
// started anew, not a fork: a fork of this process (whose file server runs
// on a thread) could inherit a lock that thread held, and hang.
int install_killed_while_unpacking(const fs::path& launcher_dir, const ClientArchiveSource& source,
                                   std::uint64_t kill_after) {
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=InstallKilledChild.*";
    char* const argv[] = {program.data(), filter.data(), nullptr};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    variables.push_back(std::string(child_variable) + "=" +
                        child_orders(launcher_dir, source, kill_after));
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

// The killed install's own process; skipped when the test above did not
// start it.
TEST(InstallKilledChild, InstallsUntilKilled) {
    const char* orders = std::getenv(child_variable);
    if (orders == nullptr) {
        GTEST_SKIP() << "started by InstallKilled only";
    }
    std::istringstream lines(orders);
    std::string launcher_dir, url, digest, kill_after;
    std::getline(lines, launcher_dir);
    std::getline(lines, url);
    std::getline(lines, digest);
    std::getline(lines, kill_after);
    testing::FakePlatform platform(launcher_dir);
    const ClientArchiveSource source{url, digest, {2s, 2s}, {1ms}};
    const std::uint64_t limit = std::stoull(kill_after);
    (void)install_client(platform.system, source, [&](const InstallProgress& report) {
        if (report.phase == InstallPhase::unpack && report.done >= limit) {
            ::raise(SIGKILL);
        }
    });
    ADD_FAILURE() << "the install ended without unpacking " << limit << " bytes";
}

TEST(InstallKilled, AnInstallKilledWhileUnpackingIsNoInstallAndTheNextOneSucceeds) {
    testing::TempDir dir;
    const fs::path launcher_dir = dir / "launcher";
    testing::FakePlatform platform(launcher_dir);
    fs::create_directories(launcher_dir / "tmp");
    const fs::path mp = launcher_dir / "mp";
    // The runtime the client needs is there already.
    platform.machine.write_registry(platform::RegistryRoot::local_machine,
                                    {{u"SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\X64",
                                      {testing::dword_value("Installed", 1)}}});
    write_client_tree(dir / "tree");
    testing::write_zip(dir / "client.zip",
                       {{{"name", "updater.exe"},
                         {"file", testing::host_path(dir / "tree/updater.exe")},
                         {"mode", 0755}},
                        {{"name", "data/one.bin"},
                         {"file", testing::host_path(dir / "tree/data/one.bin")},
                         {"method", "deflate"}},
                        {{"name", "data/two.bin"},
                         {"file", testing::host_path(dir / "tree/data/two.bin")},
                         {"method", "deflate"}},
                        {{"name", "data/three.bin"},
                         {"file", testing::host_path(dir / "tree/data/three.bin")},
                         {"method", "deflate"}}});
    const std::string body = testing::read_file(dir / "client.zip");
    testing::FileServer server("/20260530.zip", {body, "\"v1\""});
    const ClientArchiveSource source{server.url(), sha256_of(body), {2s, 2s}, {1ms}};

    // Halfway through the second big file.
    ASSERT_EQ(install_killed_while_unpacking(launcher_dir, source, (8 << 20) + (4 << 20)), SIGKILL);
    EXPECT_FALSE(check_rage_installed(platform.system));
    EXPECT_FALSE(fs::exists(mp / "updater.exe"));
    // Whatever is in "mp" is whole.
    std::error_code none;
    for (const auto& item : fs::recursive_directory_iterator(mp, none)) {
        if (item.is_regular_file()) {
            const auto relative = fs::relative(item.path(), mp);
            const bool whole =
                testing::read_file(item.path()) == testing::read_file(dir / "tree" / relative);
            EXPECT_TRUE(whole) << relative;
        }
    }

    ASSERT_TRUE(install_rage(platform.system, source));
    EXPECT_TRUE(check_rage_installed(platform.system));
    EXPECT_EQ(testing::tree_differences(dir / "tree", mp), "");
    EXPECT_FALSE(fs::exists(launcher_dir / "mp.staging"));
    // The downloaded archive was still good and was not fetched again.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(body.size()) + "-");
}

}  // namespace
}  // namespace nimbo::launcher
