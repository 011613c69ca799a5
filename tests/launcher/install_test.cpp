#include "launcher/install.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <mutex>

#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "launcher/discovery.hpp"
#include "launcher/launch_error.hpp"
#include "support/child_process.hpp"
#include "support/fake_platform.hpp"
#include "support/file_server.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_tools.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* archive_path = "/20260530.zip";
constexpr std::u16string_view runtime_key =
    u"Software\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\X64";
const std::vector<std::string> installer_arguments = {"/install", "/quiet", "/norestart"};

// Bytes as write_zip takes an entry's data: one character per byte (Latin-1).
std::string as_latin1_text(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes) {
        base::append_utf8(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::string sha256_of(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return base::lower_hex(digest);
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
    fs::path staging = launcher_dir / "mp.staging";
    // The shared temporary folder, where the archive once went.
    fs::path old_archive_file = launcher_dir / "tmp" / "20260530.zip";
    KeptDownload kept = kept_download(launcher_dir / "work", "20260530.zip");
    fs::path archive_file = kept.file;

    InstallTest() { fs::create_directories(launcher_dir / "tmp"); }

    // A stand-in runtime installer that records its arguments and exits with
    // `code`: the archive entries of its files, below "redist/".
    nlohmann::json installer_entries(int code) {
        const fs::path folder = dir / "installer";
        fs::remove_all(folder);
        testing::write_recording_program(folder / "VC_redist.x64.exe", code);
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& file : fs::directory_iterator(folder)) {
            entries.push_back({{"name", "redist/" + base::path_utf8(file.path().filename())},
                               {"data", as_latin1_text(testing::read_file(file.path()))},
                               {"method", "deflate"},
                               {"mode", 0755}});
        }
        return entries;
    }

    // The client archive: hostile names among the real files of the client.
    std::string client_archive(int installer_exit_code = 0, bool with_updater = true,
                               const nlohmann::json& extra = nlohmann::json::array()) {
        nlohmann::json entries = {
            {{"name", "..\\evil.dll"}, {"data", "evil"}},
            {{"name", "../evil2.dll"}, {"data", "evil"}},
            {{"name", base::path_utf8(dir / "absolute-evil.dll")}, {"data", "evil"}},
            {{"name", "C:\\evil.dll"}, {"data", "evil"}},
            {{"name", "redist/"}},
            {{"name", "data/client.bin"}, {"data", std::string(50000, 'c')}, {"method", "xz"}},
        };
        for (auto& entry : installer_entries(installer_exit_code)) {
            entries.push_back(std::move(entry));
        }
        if (with_updater) {
            entries.push_back({{"name", "updater.exe"}, {"data", "#!/bin/sh\n"}, {"mode", 0755}});
        }
        for (const auto& entry : extra) {
            entries.push_back(entry);
        }
        testing::write_zip(dir / "client.zip", entries);
        return testing::read_file(dir / "client.zip");
    }

    ClientArchiveSource source_for(const std::string& url, const std::string& body) {
        return {url, sha256_of(body), {2s, 2s}, {1ms, 2ms, 4ms}};
    }
    ClientArchiveSource source_for(const testing::HttpServer& server, const std::string& body) {
        return source_for(server.url(archive_path), body);
    }
    ClientArchiveSource source_for(const testing::FileServer& server, const std::string& body) {
        return source_for(server.url(), body);
    }

    void set_runtime_value(const testing::TestRegistryValue& value) {
        platform.machine.write_registry(platform::RegistryRoot::local_machine,
                                        {{std::u16string(runtime_key), {value}}});
    }

    // The arguments the runtime installer in `folder` ran with, if it ran.
    std::optional<std::vector<std::string>> installer_run(const fs::path& folder) {
        auto record = folder / "redist" / "VC_redist.x64.exe.ran";
        if (!fs::exists(record)) {
            return std::nullopt;
        }
        return testing::wait_for_recorded_start(folder / "redist" / "VC_redist.x64.exe")->arguments;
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
    EXPECT_EQ(installer_run(mp), installer_arguments);
    EXPECT_FALSE(fs::exists(archive_file));
    EXPECT_FALSE(fs::exists(kept.note));
    EXPECT_FALSE(fs::exists(staging));
    for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(base::path_utf8(item.path().filename()).find("evil"), std::string::npos)
            << base::path_utf8(item.path());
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
    testing::HttpServer server([](const testing::HttpRequest&) { return answer(404, "not here"); });
    const std::string note =
        nlohmann::json{{"url", server.url(archive_path)}, {"validator", "\"v1\""}}.dump();
    testing::write_file(archive_file, "earlier attempt");
    testing::write_file(kept.note, note);
    expect_failure({server.url(archive_path), std::string(64, '0'), {2s, 2s}}, 4);
    EXPECT_EQ(testing::read_file(archive_file), "earlier attempt");
    EXPECT_EQ(testing::read_file(kept.note), note);
    discard_download(kept);
    expect_failure({server.url(archive_path), std::string(64, '0'), {2s, 2s}}, 4);
    EXPECT_FALSE(fs::exists(archive_file));
    EXPECT_FALSE(fs::exists(kept.note));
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

    auto work = platform.files.work;
    platform.files.work.reset();  // the private work folder is refused
    expect_failure(source, 4);
    platform.files.work = work;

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
        EXPECT_FALSE(fs::exists(staging));
    }
}

TEST_F(InstallTest, AnArchiveWithoutTheUpdaterUnpacksThenFailsWithCodeSeven) {
    const std::string body = client_archive(0, false);
    testing::HttpServer server(testing::serve_one(archive_path, body));
    expect_failure(source_for(server, body), 7);
    EXPECT_TRUE(fs::is_regular_file(mp / "data" / "client.bin"));
    EXPECT_FALSE(fs::exists(archive_file));
    EXPECT_EQ(installer_run(mp), std::nullopt);
}

TEST_F(InstallTest, RuntimeInstallerFailureFailsNowAndSucceedsNextTime) {
    const std::string body = client_archive(1);
    testing::HttpServer server(testing::serve_one(archive_path, body));
    expect_failure(source_for(server, body), 13);
    EXPECT_EQ(installer_run(mp), installer_arguments);
    ASSERT_TRUE(install_rage(platform.system, source_for(server, body)));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(InstallTest, NothingAtTheSharedTemporaryPathIsWrittenOrInTheWay) {
    const std::string body = client_archive();
    testing::FileServer server(archive_path, {body, "\"v1\""});
    testing::write_file(dir / "victim", "another user's file");
    std::error_code no_links;
    fs::create_symlink(dir / "victim", old_archive_file, no_links);
    if (!no_links) {
        ASSERT_TRUE(install_rage(platform.system, source_for(server, body)));
        EXPECT_EQ(testing::read_file(dir / "victim"), "another user's file");
        EXPECT_TRUE(fs::is_symlink(old_archive_file));
        fs::remove_all(mp);
        fs::remove(old_archive_file);
    }
    // What another user leaves there cannot stop an install either.
    fs::create_directories(old_archive_file);
    ASSERT_TRUE(install_rage(platform.system, source_for(server, body)));
    EXPECT_TRUE(fs::is_regular_file(mp / "updater.exe"));
    EXPECT_TRUE(fs::is_empty(old_archive_file));
}

// Reads of the archive that touch [from, to) fail, as on a failing disk.
class FailingReads final : public platform::OpenFile {
  public:
    FailingReads(std::unique_ptr<platform::OpenFile> file, std::uint64_t from, std::uint64_t to)
        : file_(std::move(file)), from_(from), to_(to) {}
    std::expected<std::uint64_t, platform::OsError> size() const override { return file_->size(); }
    std::expected<void, platform::OsError> append(std::span<const std::byte> bytes) override {
        return file_->append(bytes);
    }
    std::expected<std::size_t, platform::OsError> read_at(std::uint64_t offset,
                                                          std::span<std::byte> out) const override {
        if (offset < to_ && offset + out.size() > from_) {
            return std::unexpected(platform::OsError{5, "Input/output error"});
        }
        return file_->read_at(offset, out);
    }
    std::expected<void, platform::OsError> clear() override { return file_->clear(); }

  private:
    std::unique_ptr<platform::OpenFile> file_;
    std::uint64_t from_;
    std::uint64_t to_;
};

TEST_F(InstallTest, AnUnpackBrokenOffMidwayLeavesNoClientAndTheNextInstallStartsClean) {
    const std::string big = std::string(3'000'000, 'z') + "end";
    testing::write_file(dir / "big.bin", big);
    testing::write_zip(dir / "client.zip",
                       {{{"name", "updater.exe"}, {"data", "#!/bin/sh\n"}, {"mode", 0755}},
                        {{"name", "data/big.bin"},
                         {"file", testing::host_path(dir / "big.bin")},
                         {"method", "stored"}}});
    const std::string body = testing::read_file(dir / "client.zip");
    testing::FileServer server(archive_path, {body, "\"v1\""});
    set_runtime_value(testing::dword_value("Installed", 1));
    // The middle of the big entry; the directory at the end stays readable.
    platform.files.wrap_opened = [&](std::unique_ptr<platform::OpenFile> file) {
        return std::make_unique<FailingReads>(std::move(file), body.size() / 2,
                                              body.size() / 2 + 1);
    };
    expect_failure(source_for(server, body), 5);
    EXPECT_FALSE(check_rage_installed(platform.system));
    EXPECT_FALSE(fs::exists(mp / "updater.exe"));
    EXPECT_FALSE(fs::exists(mp / "data" / "big.bin"));
    EXPECT_FALSE(fs::exists(staging));

    platform.files.wrap_opened = nullptr;
    // Left by installs that were stopped while unpacking and while moving
    // the files in.
    testing::write_file(staging / "data" / "stale.bin", "half");
    testing::write_file(mp / "data" / "big.bin", "an older whole file");
    testing::write_file(dir / "expected" / "updater.exe", "#!/bin/sh\n");
    testing::write_file(dir / "expected" / "data" / "big.bin", big);
    auto result = install_rage(platform.system, source_for(server, body));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(testing::tree_differences(dir / "expected", mp), "");
    EXPECT_FALSE(fs::exists(staging));
    // The checked archive was kept and not fetched again.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=" + std::to_string(body.size()) + "-");
}

TEST_F(InstallTest, ACutDownloadGoesOnAndInstalls) {
    const std::string body = client_archive();
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "the server serves ranges" : "the server serves no ranges");
        fs::remove_all(mp);
        testing::FileServer server(archive_path, {body, "\"v1\"", "", ranges});
        server.cut_next(2);
        ASSERT_TRUE(install_rage(platform.system, source_for(server, body)));
        EXPECT_EQ(testing::read_file(mp / "data" / "client.bin"), std::string(50000, 'c'));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].header("If-Range"), "\"v1\"");
    }
}

TEST_F(InstallTest, AnArchiveChangedBetweenAttemptsEndsRightOrFailsCleanly) {
    const std::string old_body = client_archive(0);
    const std::string new_body =
        client_archive(0, true, {{{"name", "data/new.txt"}, {"data", "a newer file"}}});
    struct Case {
        const char* what;
        testing::ServedFile changed;
        std::string expected;  // the digest's file
        bool installs;
    };
    const Case cases[] = {
        {"the new file is the wanted one", {new_body, "\"v2\""}, new_body, true},
        {"the wanted file is gone", {new_body, "\"v2\""}, old_body, false},
        {"a server whose validator stays the same", {new_body, "\"v1\""}, old_body, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mp);
        testing::FileServer server(archive_path, {old_body, "\"v1\""});
        server.cut_next(1);
        server.then_serve(c.changed);
        auto source = source_for(server, c.expected);
        if (c.installs) {
            ASSERT_TRUE(install_rage(platform.system, source));
            EXPECT_TRUE(fs::is_regular_file(mp / "data" / "client.bin"));
        } else {
            expect_failure(source, 4);
            EXPECT_FALSE(fs::exists(mp));
        }
        // Neither a wrong file nor a used one is kept to be continued.
        EXPECT_FALSE(fs::exists(archive_file));
        EXPECT_FALSE(fs::exists(kept.note));
    }
}

TEST_F(InstallTest, APartLeftByAnEarlierInstallIsContinued) {
    const std::string body = client_archive();
    testing::FileServer server(archive_path, {body, "\"v1\""});
    server.cut_next(4);
    expect_failure(source_for(server, body), 4);
    const auto kept_size = fs::file_size(archive_file);
    ASSERT_GT(kept_size, 0u);
    EXPECT_FALSE(fs::exists(mp));

    std::vector<InstallProgress> reports;
    ASSERT_TRUE(install_rage(platform.system, source_for(server, body),
                             [&](const InstallProgress& report) { reports.push_back(report); }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].header("Range"), "bytes=" + std::to_string(kept_size) + "-");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().phase, InstallPhase::download);
    EXPECT_EQ(reports.front().done, kept_size);
}

TEST_F(InstallTest, ReportsTheBytesOfTheDownloadAndOfTheUnpacking) {
    const std::string body = client_archive();
    testing::FileServer server(archive_path, {body, "\"v1\""});
    std::mutex mutex;
    std::vector<InstallProgress> reports;
    ASSERT_TRUE(
        install_rage(platform.system, source_for(server, body), [&](const InstallProgress& report) {
            std::lock_guard lock(mutex);
            reports.push_back(report);
        }));
    std::uint64_t unpacked = 0;
    for (const auto& item : fs::recursive_directory_iterator(mp)) {
        if (item.is_regular_file() && item.path().filename() != "VC_redist.x64.exe.ran") {
            unpacked += item.file_size();
        }
    }
    const auto phase_end = std::find_if(reports.begin(), reports.end(), [](const auto& report) {
        return report.phase == InstallPhase::unpack;
    });
    ASSERT_NE(phase_end, reports.end());
    for (auto it = reports.begin(); it != reports.end(); ++it) {
        const bool download = it < phase_end;
        EXPECT_EQ(it->phase, download ? InstallPhase::download : InstallPhase::unpack);
        EXPECT_EQ(it->total, download ? body.size() : unpacked);
        if (it != reports.begin() && it != phase_end) {
            EXPECT_GE(it->done, (it - 1)->done);
        }
    }
    EXPECT_EQ((phase_end - 1)->done, body.size());
    EXPECT_EQ(phase_end->done, 0u);
    EXPECT_EQ(reports.back().done, unpacked);
}

struct RuntimeTest : InstallTest {
    fs::path installer = mp / "redist" / "VC_redist.x64.exe";

    int outcome() {
        auto result = ensure_vc_runtime(platform.system, mp);
        return result ? 0 : launch_error_code(result.error());
    }
    bool installer_ran() {
        const bool ran = installer_run(mp).has_value();
        fs::remove(mp / "redist" / "VC_redist.x64.exe.ran");
        return ran;
    }
};

TEST_F(RuntimeTest, ARegisteredRuntimeSkipsTheInstaller) {
    testing::write_recording_program(installer, 1);
    const testing::TestRegistryValue values[] = {
        testing::dword_value("Installed", 1),
        testing::raw_value("Installed", platform::registry_type::dword_big_endian, {0, 0, 0, 1}),
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.value.type);
        set_runtime_value(value);
        EXPECT_EQ(outcome(), 0);
        EXPECT_FALSE(installer_ran());
    }
}

TEST_F(RuntimeTest, AnyOtherValueCountsAsMissing) {
    testing::write_recording_program(installer, 0);
    namespace type = platform::registry_type;
    const testing::TestRegistryValue values[] = {
        testing::dword_value("Installed", 0),
        testing::dword_value("Installed", 2),
        testing::raw_value("Installed", type::dword_big_endian, {1, 0, 0, 0}),
        testing::raw_value("Installed", type::dword, {1, 0, 0, 0, 0}),
        testing::raw_value("Installed", type::dword, {1, 0}),
        testing::string_value("Installed", "1"),
        testing::raw_value("Installed", type::qword, {1, 0, 0, 0, 0, 0, 0, 0}),
        testing::dword_value("Other", 1),
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        set_runtime_value(values[i]);
        EXPECT_EQ(outcome(), 0);
        EXPECT_TRUE(installer_ran());
    }
}

TEST_F(RuntimeTest, InstallerProblemsHaveTheirOwnCodes) {
    EXPECT_EQ(outcome(), 11);  // no installer at all
    fs::create_directories(installer);
    EXPECT_EQ(outcome(), 11);  // a folder of that name is no installer
    fs::remove(installer);

    testing::write_unstartable_program(installer);
    EXPECT_EQ(outcome(), 12);  // present but cannot be started

    // A restart-required exit (3010; a Linux exit status keeps its low byte, 194) and others.
    for (int code : {3010, 1, 255}) {
        testing::write_recording_program(installer, code);
        EXPECT_EQ(outcome(), 13) << code;
    }
    testing::write_recording_program(installer, 0);
    EXPECT_EQ(outcome(), 0);
}

}  // namespace
}  // namespace nimbo::launcher
