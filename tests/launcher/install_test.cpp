#include "launcher/install.hpp"

#include <gtest/gtest.h>

#include "launcher/launch_error.hpp"
#include "support/fake_platform.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* archive_path = "/20260530.zip";
constexpr const char* runtime_key =
    "[Software\\\\Microsoft\\\\VisualStudio\\\\14.0\\\\VC\\\\Runtimes\\\\X64] 1700000000\n";

// A stand-in runtime installer: records its arguments beside itself, then exits with `code`.
std::string installer_script(int code) {
    return "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/installer-ran\"\nexit " +
           std::to_string(code) + "\n";
}

std::string sha256_of(const fs::path& file) {
    testing::run_shell("sha256sum " + testing::shell_quote(file.string()) + " | cut -c1-64 > " +
                       testing::shell_quote(file.string() + ".sha"));
    std::string digest = testing::read_file(file.string() + ".sha");
    return digest.substr(0, 64);
}

testing::HttpResponse answer(int status, std::string body,
                             std::optional<std::size_t> send_only = std::nullopt,
                             std::chrono::milliseconds hold_open = 0ms) {
    testing::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.send_only = send_only;
    response.hold_open = hold_open;
    return response;
}

struct InstallTest : ::testing::Test {
    testing::TempDir dir;
    fs::path launcher_dir = dir / "launcher";
    testing::FakePlatform platform{launcher_dir};
    fs::path mp = launcher_dir / "mp";
    fs::path archive_file = launcher_dir / "tmp" / "20260530.zip";

    InstallTest() { fs::create_directories(launcher_dir / "tmp"); }

    // The client archive: hostile names among the real files of the client.
    std::string client_archive(int installer_exit_code = 0, bool with_updater = true) {
        nlohmann::json entries = {
            {{"name", "..\\evil.dll"}, {"data", "evil"}},
            {{"name", "../evil2.dll"}, {"data", "evil"}},
            {{"name", (dir / "absolute-evil.dll").string()}, {"data", "evil"}},
            {{"name", "C:\\evil.dll"}, {"data", "evil"}},
            {{"name", "redist/"}},
            {{"name", "redist/VC_redist.x64.exe"},
             {"data", installer_script(installer_exit_code)},
             {"method", "deflate"},
             {"mode", 0755}},
            {{"name", "data/client.bin"}, {"data", std::string(50000, 'c')}, {"method", "xz"}},
        };
        if (with_updater) {
            entries.push_back({{"name", "updater.exe"}, {"data", "#!/bin/sh\n"}, {"mode", 0755}});
        }
        testing::write_zip(dir / "client.zip", entries);
        return testing::read_file(dir / "client.zip");
    }

    ClientArchiveSource source_for(const testing::HttpServer& server, const std::string& body) {
        testing::write_file(dir / "digest-input", body);
        return {server.url(archive_path), sha256_of(dir / "digest-input"), {2s, 2s}};
    }

    void set_runtime_value(const std::string& line) {
        testing::write_file(platform.prefix / "system.reg",
                            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n" +
                                std::string(runtime_key) + "#time=1\n" + line + "\n\n");
    }

    // Runs the command and checks the numbered text it answered and showed.
    void expect_failure(const ClientArchiveSource& source, int code) {
        auto result = install_rage(platform.system, source);
        const std::string text = "Помилка #" + std::to_string(code) + ". Зверніться до розробника!";
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), text);
        auto shown = platform.message_box.shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().text, "Помилка запуску:\n" + text);
    }
};

TEST_F(InstallTest, InstallsTheClientFromTheServerIntoMp) {
    const std::string body = client_archive();
    testing::HttpServer server(testing::serve_one(archive_path, body));

    auto result = install_rage(platform.system, source_for(server, body));

    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(platform.message_box.shown().empty());
    EXPECT_EQ(testing::read_file(mp / "updater.exe"), "#!/bin/sh\n");
    EXPECT_EQ(testing::read_file(mp / "data" / "client.bin"), std::string(50000, 'c'));
    EXPECT_EQ(testing::read_file(mp / "redist" / "installer-ran"), "/install /quiet /norestart\n");
    EXPECT_FALSE(fs::exists(archive_file));
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(item.path().filename().string().find("evil"), std::string::npos) << item.path();
    }
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(InstallTest, AnExistingClientNeedsNoNetwork) {
    testing::write_file(mp / "updater.exe", "installed");
    testing::HttpServer server(testing::serve_one(archive_path, "unused"));
    auto result = install_rage(platform.system, {server.url(archive_path), "00", {2s, 2s}});
    ASSERT_TRUE(result);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(testing::read_file(mp / "updater.exe"), "installed");
}

TEST_F(InstallTest, DownloadFailuresAreCodeFourAndLeaveMpAlone) {
    const std::string body = client_archive();
    struct Case {
        const char* label;
        testing::HttpResponse response;
        bool wrong_digest = false;
    };
    std::vector<Case> cases = {
        {"not found", answer(404, "missing")},
        {"server error", answer(500, "oops")},
        {"cut mid-body", answer(200, body, body.size() / 2)},
        {"stalled", answer(200, body, 100, 5s)},
        {"digest mismatch", answer(200, body), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::HttpServer server([&](const testing::HttpRequest&) { return c.response; });
        auto source = source_for(server, body);
        source.limits.stall_timeout = 200ms;
        if (c.wrong_digest) {
            source.sha256 = std::string(64, '0');
        }
        expect_failure(source, 4);
        EXPECT_FALSE(fs::exists(mp));
    }
}

TEST_F(InstallTest, ARefusedAnswerNeitherCreatesNorTruncatesTheArchiveFile) {
    testing::write_file(archive_file, "earlier attempt");
    testing::HttpServer server([](const testing::HttpRequest&) { return answer(404, "not here"); });
    expect_failure({server.url(archive_path), std::string(64, '0'), {2s, 2s}}, 4);
    EXPECT_EQ(testing::read_file(archive_file), "earlier attempt");
    fs::remove(archive_file);
    expect_failure({server.url(archive_path), std::string(64, '0'), {2s, 2s}}, 4);
    EXPECT_FALSE(fs::exists(archive_file));
}

TEST_F(InstallTest, OtherDownloadFailuresAreCodeFour) {
    const std::string body = client_archive();
    testing::HttpServer server(testing::serve_one(archive_path, body));
    auto source = source_for(server, body);

    auto no_digest = source;
    no_digest.sha256.clear();
    expect_failure(no_digest, 4);

    auto refused = source;
    refused.url = "http://127.0.0.1:1/20260530.zip";
    expect_failure(refused, 4);

    platform.files.executable.reset();
    expect_failure(source, 4);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(InstallTest, DamagedArchivesAreCodeFiveAndStayForTheNextAttempt) {
    testing::write_zip(dir / "crc.zip",
                       {{{"name", "updater.exe"}, {"data", "x"}, {"bad_crc", true}}});
    const std::string whole = client_archive();
    for (const std::string& body :
         {testing::read_file(dir / "crc.zip"), whole.substr(0, whole.size() / 2)}) {
        testing::HttpServer server(testing::serve_one(archive_path, body));
        expect_failure(source_for(server, body), 5);
        EXPECT_EQ(testing::read_file(archive_file), body);
        // A half-unpacked client must not pass for an installed one next time.
        EXPECT_FALSE(fs::exists(mp / "updater.exe"));
    }
}

TEST_F(InstallTest, AnArchiveWithoutTheUpdaterUnpacksThenFailsWithCodeSeven) {
    const std::string body = client_archive(0, false);
    testing::HttpServer server(testing::serve_one(archive_path, body));
    expect_failure(source_for(server, body), 7);
    EXPECT_TRUE(fs::is_regular_file(mp / "data" / "client.bin"));
    EXPECT_FALSE(fs::exists(archive_file));
    EXPECT_FALSE(fs::exists(mp / "redist" / "installer-ran"));
}

TEST_F(InstallTest, RuntimeInstallerFailureFailsNowAndSucceedsNextTime) {
    const std::string body = client_archive(1);
    testing::HttpServer server(testing::serve_one(archive_path, body));
    expect_failure(source_for(server, body), 13);
    EXPECT_TRUE(fs::exists(mp / "redist" / "installer-ran"));
    ASSERT_TRUE(install_rage(platform.system, source_for(server, body)));
    EXPECT_EQ(server.requests().size(), 1u);
}

struct RuntimeTest : InstallTest {
    fs::path installer = mp / "redist" / "VC_redist.x64.exe";

    void place_installer(int exit_code, fs::perms permissions = fs::perms::owner_all) {
        testing::write_file(installer, installer_script(exit_code));
        fs::permissions(installer, permissions);
    }
    int outcome() {
        auto result = ensure_vc_runtime(platform.system, mp);
        return result ? 0 : launch_error_code(result.error());
    }
    bool installer_ran() { return fs::exists(mp / "redist" / "installer-ran"); }
};

TEST_F(RuntimeTest, ARegisteredRuntimeSkipsTheInstaller) {
    place_installer(1);
    for (const char* value : {"\"Installed\"=dword:00000001", "\"Installed\"=hex(5):00,00,00,01"}) {
        SCOPED_TRACE(value);
        set_runtime_value(value);
        EXPECT_EQ(outcome(), 0);
        EXPECT_FALSE(installer_ran());
    }
}

TEST_F(RuntimeTest, AnyOtherValueCountsAsMissing) {
    place_installer(0);
    for (const char* value :
         {"\"Installed\"=dword:00000000", "\"Installed\"=dword:00000002",
          "\"Installed\"=hex(5):01,00,00,00", "\"Installed\"=hex(4):01,00,00,00,00",
          "\"Installed\"=hex(4):01,00", "\"Installed\"=\"1\"",
          "\"Installed\"=hex(b):01,00,00,00,00,00,00,00", "\"Other\"=dword:00000001"}) {
        SCOPED_TRACE(value);
        set_runtime_value(value);
        fs::remove(mp / "redist" / "installer-ran");
        EXPECT_EQ(outcome(), 0);
        EXPECT_TRUE(installer_ran());
    }
}

TEST_F(RuntimeTest, InstallerProblemsHaveTheirOwnCodes) {
    EXPECT_EQ(outcome(), 11);  // no installer at all
    fs::create_directories(installer);
    EXPECT_EQ(outcome(), 11);  // a folder of that name is no installer
    fs::remove(installer);

    place_installer(0, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(outcome(), 12);  // present but cannot be started

    // A restart-required exit (3010; a Linux exit status keeps its low byte, 194) and others.
    for (int code : {3010, 1, 255}) {
        place_installer(code);
        EXPECT_EQ(outcome(), 13) << code;
    }
    place_installer(0);
    EXPECT_EQ(outcome(), 0);
}

}  // namespace
}  // namespace nimbo::launcher
