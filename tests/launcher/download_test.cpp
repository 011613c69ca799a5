#include "launcher/download.hpp"

#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

using namespace std::chrono_literals;

TEST(DownloadToFile, StreamsTheBodyAndReturnsItsDigest) {
    testing::TempDir dir;
    testing::HttpServer server(testing::serve_one("/a.zip", "abc"));
    auto digest = download_to_file(server.url("/a.zip"), dir / "a.zip", {});
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(testing::read_file(dir / "a.zip"), "abc");
}

TEST(DownloadToFile, FollowsRedirectsAndWritesEmptyBodies) {
    testing::TempDir dir;
    testing::HttpServer server([](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        if (request.target == "/moved") {
            response.status = 302;
            response.headers = {{"Location", "/empty"}};
        }
        return response;
    });
    auto digest = download_to_file(server.url("/moved"), dir / "empty.zip", {});
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "empty.zip"));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(DownloadToFile, ATransferSilentForTheStallTimeOutEndsWithThePartialFileKept) {
    testing::TempDir dir;
    std::string body(300'000, 'b');
    testing::HttpServer silent([&](const testing::HttpRequest&) {
        testing::HttpResponse response;
        response.body = body;
        response.send_only = 1000;
        response.hold_open = 10s;
        return response;
    });
    const auto started = std::chrono::steady_clock::now();
    auto stalled = download_to_file(silent.url("/file"), dir / "file", {1s, 300ms});
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "the transfer stalled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(testing::read_file(dir / "file").size(), 1000u);
}

}  // namespace
}  // namespace nimbo::launcher
