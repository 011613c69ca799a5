/*
 * Tests SelfUpdater from the check to the start of the installer, with a local update server, a
 * temporary folder and a fake platform that records what was opened. The fixture's fields are the
 * input: the server's handler reads signature, download and manifest_override at each request, so
 * a test changes them and then calls check_and_install. What happened is read from events, exits,
 * platform.shell and the temp folder. An install needs an update found before by check() on the
 * same SelfUpdater.
 */
#include "updater/install.hpp"

#include <gtest/gtest.h>

#include "base/utf8_path.hpp"
#include "support/fake_platform.hpp"
#include "support/host_tools.hpp"
#include "support/minisign_tool.hpp"
#include "support/paced_http_server.hpp"
#include "support/temp_dir.hpp"
#include "updater/installer_command.hpp"
#include "updater/self_updater.hpp"

namespace nimbo::updater {
namespace {

using nlohmann::json;
using testing::PacedHttpServer;
using testing::PacedRequest;
using testing::PacedResponse;

const platform::Edition linux_edition{"linux", "x86_64", "unknown"};

// The payloads in these tests are not zip archives, so a call to this reader is itself a failure.
ZipEntryReader no_zip_expected() {
    return [](auto, const auto&) -> std::expected<ArchiveEntry, std::string> {
        ADD_FAILURE() << "the payload was taken for an archive";
        return std::unexpected("unexpected");
    };
}

// A launcher at 1.0.11 whose update server offers 1.0.12 with `payload`,
// signed by `signer` as the release signs it, served in `piece`-byte pieces.
class DownloadAndInstall : public ::testing::Test {
  protected:
    // Order matters here: members are initialized from top to bottom and several use earlier ones,
    // as signature uses ours, payload and release_comment. The server comes after the fields its
    // handler reads, so it is destroyed before them.
    testing::TempDir dir;
    testing::FakePlatform platform{dir.path()};
    testing::MinisignTool ours{dir / "ours"};
    // 1000 bytes in all, which the tests of the download events count on.
    std::string payload = "MZ" + std::string(998, 'x');
    static constexpr const char* release_comment = "nimbo-launcher 1.0.12 setup.exe";
    // Computed once for the first payload. A test that changes payload must sign again and also
    // set download.body, which holds its own copy.
    std::string signature = ours.sign_base64(payload, release_comment);
    PacedResponse download{200, payload};
    json manifest_override = json::object();
    PacedHttpServer server{[this](const PacedRequest& request) {
        if (request.target.starts_with("/latest.json")) {
            // Built at each request, so a signature changed between two installs is served without
            // a new server.
            json manifest = {
                {"version", "1.0.12"}, {"url", server.url("/setup.exe")}, {"signature", signature}};
            // Keys in the override replace those above, so a test can offer another version.
            manifest.update(manifest_override);
            return PacedResponse{200, manifest.dump()};
        }
        return download;
    }};
    std::vector<DownloadEvent> events;
    std::vector<int> exits;
    std::string public_key = ours.public_key_base64();

    // The folder must exist, as std::filesystem::is_empty throws on a missing path.
    void SetUp() override { std::filesystem::create_directories(platform.files.temp); }

    SelfUpdater updater() {
        UpdaterSettings settings{{server.url("/latest.json?v={{current_version}}")},
                                 "1.0.11",
                                 linux_edition,
                                 public_key,
                                 {InstallMode::quiet, {"--from", "a b\\"}, {}, std::nullopt}};
        // The exit callback notes the code, so the test process lives on to check it.
        return SelfUpdater(platform.system, std::move(settings), no_zip_expected(),
                           [this](int code) { exits.push_back(code); });
    }

    std::expected<void, std::string> check_and_install() {
        auto self = updater();
        // Errors of the check and of the install come back the same way; a caller that must tell
        // them apart has to look at the message or at the recorded events.
        auto found = self.check();
        if (!found) {
            return std::unexpected(found.error());
        }
        EXPECT_FALSE(found->is_null());
        return self.download_and_install(
            [this](const DownloadEvent& event) { events.push_back(event); });
    }

    bool temp_is_empty() const { return std::filesystem::is_empty(platform.files.temp); }
};

TEST_F(DownloadAndInstall, StartsTheVerifiedInstallerAndEndsTheProcess) {
    // 1000 bytes in pieces of 250 make four progress events; the pause keeps two pieces from
    // arriving in one read.
    download.piece_size = 250;
    download.piece_gap = std::chrono::milliseconds(30);
    auto result = check_and_install();
    ASSERT_TRUE(result) << result.error();

    using Kind = DownloadEvent::Kind;
    // The started event carries the full length, and each progress event the size of its own
    // piece, not the sum so far.
    EXPECT_EQ(events, (std::vector<DownloadEvent>{{Kind::started, 1000, 0},
                                                  {Kind::progress, std::nullopt, 250},
                                                  {Kind::progress, std::nullopt, 250},
                                                  {Kind::progress, std::nullopt, 250},
                                                  {Kind::progress, std::nullopt, 250},
                                                  {Kind::finished, std::nullopt, 0}}));
    ASSERT_EQ(platform.shell.opened_programs().size(), 1u);
    const auto started = platform.shell.opened_programs()[0];
    // The installer lies in a folder of its own inside temp, hence two steps up.
    EXPECT_EQ(started.program.parent_path().parent_path(), platform.files.temp);
    EXPECT_EQ(started.program.extension(), ".exe");
    EXPECT_EQ(testing::read_file(started.program), payload);
    // Without the C++ escapes the last argument reads "a b\\" in quotes: the final backslash is
    // doubled so that it does not escape the closing quote.
    EXPECT_EQ(started.parameters, "/S /R /UPDATE /ARGS --from \"a b\\\\\"");
    EXPECT_EQ(exits, std::vector<int>{0});

    auto requests = server.requests();
    // The manifest is the first request and the download the second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Accept"), "application/octet-stream");
    EXPECT_EQ(requests[1].header("User-Agent"), user_agent("1.0.11"));
}

TEST_F(DownloadAndInstall, ReportsAnAbsentLengthAsNull) {
    // The server then sends no Content-Length, and the download has to work without knowing its
    // size.
    download.content_length.reset();
    auto result = check_and_install();
    ASSERT_TRUE(result) << result.error();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (DownloadEvent{DownloadEvent::Kind::started, std::nullopt, 0}));
}

TEST_F(DownloadAndInstall, RefusesBadSignaturesAndStartsNothing) {
    testing::MinisignTool stranger(dir / "theirs");
    const std::string good = signature;
    // The manifest carries the signature file as base64, so it is unwrapped, changed and wrapped
    // again.
    const std::string file = testing::unbase64(good);
    std::string comment_changed = file;
    // The new text has the same nine characters in capitals, so nothing but the content of the
    // comment differs.
    comment_changed.replace(comment_changed.find("setup.exe"), 9, "SETUP.EXE");
    struct Case {
        std::string what;
        std::function<void()> spoil;
        std::string refusal;  // empty: any
    };
    // The modified payload keeps its length and its MZ start, so only the signature can give it
    // away. The last three cases are signed with the right key over the right payload, and are
    // refused for the version their comment names or lacks.
    const std::vector<Case> cases{
        {"another key", [&] { signature = stranger.sign_base64(payload, release_comment); }, ""},
        {"modified payload", [&] { download.body = "MZ" + std::string(998, 'y'); }, ""},
        {"modified trusted comment", [&] { signature = testing::base64(comment_changed); }, ""},
        {"unreadable signature", [&] { signature = "bm90IGEgc2lnbmF0dXJl"; }, ""},
        // An older release's signed installer, offered as the newer version.
        {"signed for an older version",
         [&] { signature = ours.sign_base64(payload, "nimbo-launcher 1.0.11 setup.exe"); },
         "the update was refused: the signature is for version 1.0.11, not 1.0.12"},
        {"signed for a newer version",
         [&] { signature = ours.sign_base64(payload, "nimbo-launcher 1.0.13"); },
         "the update was refused: the signature is for version 1.0.13, not 1.0.12"},
        {"signed without a version", [&] { signature = ours.sign_base64(payload, "nimbo test"); },
         "the update was refused: the signature names no launcher version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the case before; spoil() works on the fixture's own fields.
        signature = good;
        download.body = payload;
        c.spoil();
        auto result = check_and_install();
        ASSERT_FALSE(result);
        if (!c.refusal.empty()) {
            EXPECT_EQ(result.error(), c.refusal);
        }
        // Nothing clears these lists between cases, so a start in any case would show up here.
        EXPECT_TRUE(platform.shell.opened_programs().empty());
        EXPECT_TRUE(exits.empty());
        // A refused download must not stay on disk either.
        EXPECT_TRUE(temp_is_empty());
    }
}

TEST_F(DownloadAndInstall, FailsOnADownloadErrorOrAnUnknownPayload) {
    // Applies to the download alone; the manifest is still served, so the check succeeds and the
    // install fails before its first event.
    download.status = 404;
    EXPECT_FALSE(check_and_install());
    EXPECT_TRUE(events.empty());

    download = {200, "#!/bin/sh\necho not an installer\n"};
    // Signed properly, so that the refusal comes from the kind of payload and not from its
    // signature.
    signature = ours.sign_base64(download.body, release_comment);
    EXPECT_FALSE(check_and_install());
    EXPECT_TRUE(platform.shell.opened_programs().empty());
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(DownloadAndInstall, MsiPackageStartsTheWindowsInstaller) {
    // The length is given so that just these eight bytes are taken; 100 zero bytes follow, 108 in
    // all.
    payload = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0');
    download.body = payload;
    // Signed in the legacy form, so this test also shows that such signatures are accepted.
    signature =
        ours.sign_base64(payload, "nimbo-launcher 1.0.12 n.msi", testing::SignatureKind::legacy);
    ASSERT_TRUE(check_and_install());
    ASSERT_EQ(platform.shell.opened_programs().size(), 1u);
    const auto started = platform.shell.opened_programs()[0];
    EXPECT_EQ(started.program, "msiexec.exe");
    std::vector<std::filesystem::path> packages;
    // The started program is msiexec.exe, so the place of the package has to be found by searching
    // temp.
    for (const auto& item : std::filesystem::recursive_directory_iterator(platform.files.temp)) {
        if (item.path().extension() == ".msi") {
            packages.push_back(item.path());
        }
    }
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(testing::read_file(packages[0]), payload);
    std::string expected = "/i ";
    expected += quote_argument(base::path_utf8(packages[0]));
    expected +=
        " /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--from \"\"a b\\\\\"\"\"";
    EXPECT_EQ(started.parameters, expected);
}

TEST_F(DownloadAndInstall, DebianPackageGoesToTheDesktopsPackageInstaller) {
    // A real package, as dpkg-deb makes it.
    std::filesystem::create_directories(dir / "root/DEBIAN");
    testing::write_file(dir / "root/DEBIAN/control",
                        "Package: nimbo-launcher\nVersion: 1.0.12\nArchitecture: amd64\n"
                        "Maintainer: nimborp <dev@nimborp.invalid>\nDescription: test\n");
    // --root-owner-group records root as the owner of the files without the build having to run as
    // root.
    testing::run_shell("dpkg-deb --build --root-owner-group " + testing::shell_path(dir / "root") +
                       " " + testing::shell_path(dir / "update.deb") + " >/dev/null");
    payload = testing::read_file(dir / "update.deb");
    download.body = payload;
    signature = ours.sign_base64(payload, release_comment);

    ASSERT_TRUE(check_and_install());
    // The package is opened as a file, not started as a program, so it shows up in another list
    // than the Windows installers.
    EXPECT_TRUE(platform.shell.opened_programs().empty());
    ASSERT_EQ(platform.shell.opened_files.size(), 1u);
    EXPECT_TRUE(platform.shell.opened_folders.empty());
    const auto package = platform.shell.opened_files[0];
    EXPECT_EQ(package.parent_path().parent_path(), platform.files.temp);
    EXPECT_EQ(package.extension(), ".deb");
    EXPECT_EQ(testing::read_file(package), payload);
    EXPECT_EQ(exits, std::vector<int>{0});

    // Signed by another key, it is refused like any installer.
    platform.shell.opened_files.clear();
    exits.clear();
    // The first install left its package here; without a fresh folder temp_is_empty() would fail
    // for the wrong reason.
    std::filesystem::remove_all(platform.files.temp);
    std::filesystem::create_directories(platform.files.temp);
    testing::MinisignTool stranger(dir / "theirs");
    signature = stranger.sign_base64(payload, release_comment);
    EXPECT_FALSE(check_and_install());
    EXPECT_TRUE(platform.shell.opened_files.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(DownloadAndInstall, CheckFailsClearlyWithoutAUsableKey) {
    for (std::string key : {"", "bm90IGEga2V5"}) {
        // Set before updater() is called, which copies it into the settings.
        public_key = key;
        auto result = updater().check();
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find("key"), std::string::npos);
    }
    // The key is looked at before the network: neither check sent a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DownloadAndInstall, InstallWithoutAFoundUpdateFails) {
    // One updater serves both halves: first nothing has been checked, then a check has found
    // nothing newer.
    auto self = updater();
    EXPECT_FALSE(self.download_and_install([](const DownloadEvent&) {}));
    // The same version as the running one, so check() succeeds with null and leaves nothing to
    // install.
    manifest_override = {{"version", "1.0.11"}};
    auto none = self.check();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->is_null());
    EXPECT_FALSE(self.download_and_install([](const DownloadEvent&) {}));
}

}  // namespace
}  // namespace nimbo::updater
