#include "launcher/download.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/hex.hpp"
#include "support/fake_platform.hpp"
#include "support/file_server.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::launcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* etag = "\"v1\"";
constexpr const char* date = "Sat, 30 May 2026 10:00:00 GMT";

std::string sha256_of(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return base::lower_hex(digest);
}

// Bytes that differ at every position from those of another seed.
std::string body_of(std::size_t size, unsigned seed) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) % 256);
    }
    return body;
}

struct Report {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    bool operator==(const Report&) const = default;
};

struct DownloadTest : ::testing::Test {
    testing::TempDir dir;
    testing::FakeFiles files;
    KeptDownload kept = kept_download(dir.path(), "client.zip");
    DownloadOptions options{{2s, 2s}, {1ms, 1ms, 1ms}};
    std::vector<Report> reports;

    std::expected<DownloadedFile, std::string> download(const std::string& url) {
        reports.clear();
        return download_resumable(files, url, kept, options,
                                  [this](std::uint64_t done, std::optional<std::uint64_t> total) {
                                      reports.push_back({done, total});
                                  });
    }

    // The downloaded file as read through the handle it came back with.
    static std::string contents(const DownloadedFile& downloaded) {
        std::string text;
        char piece[4096];
        for (;;) {
            auto got = downloaded.file->read_at(
                text.size(), std::as_writable_bytes(std::span(piece, sizeof piece)));
            if (!got || *got == 0) {
                return text;
            }
            text.append(piece, *got);
        }
    }

    // Whether the count fell back to zero: the file was begun again.
    bool started_again() const {
        for (std::size_t i = 1; i < reports.size(); ++i) {
            if (reports[i].done < reports[i - 1].done) {
                return true;
            }
        }
        return false;
    }

    void expect_downloaded(const std::expected<DownloadedFile, std::string>& result,
                           const std::string& body) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->sha256, sha256_of(body));
        EXPECT_EQ(contents(*result), body);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (Report{body.size(), body.size()}));
        for (std::size_t i = 1; i < reports.size(); ++i) {
            // A count goes back only to zero, when the file is begun again.
            if (reports[i].done < reports[i - 1].done) {
                EXPECT_EQ(reports[i].done, 0u) << i;
            }
        }
    }
};

TEST_F(DownloadTest, StreamsTheBodyAndNotesWhatContinuesIt) {
    const std::string body = body_of(100'000, 1);
    testing::FileServer server("/client.zip", {body, etag, date});
    auto result = download(server.url());
    expect_downloaded(result, body);
    EXPECT_EQ(reports.front(), (Report{0, body.size()}));
    EXPECT_EQ(testing::read_file(kept.file), body);
    const auto note = nlohmann::json::parse(testing::read_file(kept.note));
    EXPECT_EQ(note["url"], server.url());
    EXPECT_EQ(note["validator"], etag);
}

TEST_F(DownloadTest, FollowsRedirectsAndMakesEmptyFiles) {
    testing::HttpServer server([](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        if (request.target == "/moved") {
            response.status = 302;
            response.headers = {{"Location", "/empty"}};
        }
        return response;
    });
    auto result = download(server.url("/moved"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(fs::is_regular_file(kept.file));
    EXPECT_FALSE(fs::exists(kept.note));  // nothing to continue it with
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(DownloadTest, ARefusedAnswerCreatesNothing) {
    testing::HttpServer server(testing::serve_one("/elsewhere", "x"));
    auto result = download(server.url("/client.zip"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the server answered with status 404");
    EXPECT_FALSE(fs::exists(kept.file));
    EXPECT_FALSE(fs::exists(kept.note));
    EXPECT_EQ(server.requests().size(), 1u);  // a refusal is not a broken connection
}

TEST_F(DownloadTest, ACutTransferGoesOnWhereItStoppedWhenTheServerAllows) {
    const std::string body = body_of(200'000, 2);
    const std::string half = std::to_string(body.size() / 2);
    struct Case {
        const char* what;
        testing::ServedFile file;
        std::optional<std::string> range;     // sent the second time
        std::optional<std::string> if_range;  // sent the second time
        bool continued;                       // the second answer was the rest only
    };
    const Case cases[] = {
        {"a strong ETag", {body, etag, date}, "bytes=" + half + "-", etag, true},
        {"only a date", {body, "", date}, "bytes=" + half + "-", date, true},
        {"a weak ETag and a date", {body, "W/\"v1\"", date}, "bytes=" + half + "-", date, true},
        {"no ranges served", {body, etag, date, false}, "bytes=" + half + "-", etag, false},
        {"a weak ETag alone", {body, "W/\"v1\""}, std::nullopt, std::nullopt, false},
        {"no validator", {body}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        discard_download(kept);
        testing::FileServer server("/client.zip", c.file);
        server.cut_next(1);
        auto result = download(server.url());
        expect_downloaded(result, body);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].header("Range"), std::nullopt);
        EXPECT_EQ(requests[1].header("Range"), c.range);
        EXPECT_EQ(requests[1].header("If-Range"), c.if_range);
        EXPECT_EQ(started_again(), !c.continued);
    }
}

TEST_F(DownloadTest, AFileChangedBetweenAttemptsIsDownloadedAgainWhole) {
    const std::string first = body_of(150'000, 3);
    const std::string second = body_of(150'000, 4);
    struct Case {
        const char* what;
        testing::ServedFile changed;
        std::size_t requests;
    };
    const Case cases[] = {
        {"If-Range gets the whole new file", {second, "\"v2\"", date}, 2},
        {"a server that ignores If-Range sends the new file's rest",
         {second, "\"v2\"", date, true, false},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        discard_download(kept);
        testing::FileServer server("/client.zip", {first, etag, date});
        server.cut_next(1);
        server.then_serve(c.changed);
        auto result = download(server.url());
        expect_downloaded(result, second);
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(nlohmann::json::parse(testing::read_file(kept.note))["validator"], "\"v2\"");
    }
}

TEST_F(DownloadTest, GivesUpAfterItsRetriesWithThePartKept) {
    const std::string body = body_of(100'000, 5);
    testing::FileServer server("/client.zip", {body, etag});
    server.cut_next(4);
    auto result = download(server.url());
    ASSERT_FALSE(result);
    EXPECT_EQ(server.requests().size(), 4u);  // the first attempt and one per pause
    // Each attempt got half of what was left.
    EXPECT_EQ(fs::file_size(kept.file), body.size() - body.size() / 16);
}

TEST_F(DownloadTest, APartLeftByAnEarlierRunIsContinuedWhileItIsTheSameFile) {
    const std::string body = body_of(120'000, 6);
    const std::string other = body_of(120'000, 7);
    struct Case {
        const char* what;
        std::string query;  // of the second run's address
        testing::ServedFile now;
        std::optional<std::string> range;  // the second run's request
        std::string expected;
    };
    const Case cases[] = {
        {"the same file", "", {body, etag}, "bytes=60000-", body},
        {"a new version", "", {other, "\"v2\""}, "bytes=60000-", other},
        {"another address", "?other", {body, etag}, std::nullopt, body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        discard_download(kept);
        testing::FileServer server("/client.zip", {body, etag});
        server.cut_next(1);
        options.retry_pauses.clear();
        ASSERT_FALSE(download(server.url()));
        ASSERT_EQ(fs::file_size(kept.file), 60'000u);

        server.serve(c.now);
        options.retry_pauses = {1ms};
        auto result = download(server.url() + c.query);
        expect_downloaded(result, c.expected);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].header("Range"), c.range);
        if (c.range && c.expected == body) {
            // The kept part counts from the start.
            EXPECT_EQ(reports.front(), (Report{60'000, std::nullopt}));
        }
    }
}

TEST_F(DownloadTest, AWholeFileKeptByAnEarlierRunNeedsNoBody) {
    const std::string body = body_of(50'000, 8);
    testing::FileServer server("/client.zip", {body, etag});
    ASSERT_TRUE(download(server.url()));
    auto again = download(server.url());
    expect_downloaded(again, body);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Range"), "bytes=50000-");
}

TEST_F(DownloadTest, LinksAtTheKeptNamesAreNeverFollowed) {
    testing::write_file(dir / "victim/file", "another user's file");
    testing::write_file(dir / "victim/note", "another user's note");
    std::error_code error;
    fs::create_symlink(dir / "victim/file", kept.file, error);
    if (error) {
        GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();
    }
    fs::create_symlink(dir / "victim/note", kept.note);
    const std::string body = body_of(30'000, 9);
    testing::FileServer server("/client.zip", {body, etag});
    expect_downloaded(download(server.url()), body);
    EXPECT_EQ(testing::read_file(dir / "victim/file"), "another user's file");
    EXPECT_EQ(testing::read_file(dir / "victim/note"), "another user's note");
    EXPECT_FALSE(fs::is_symlink(kept.file));
    EXPECT_FALSE(fs::is_symlink(kept.note));
}

TEST_F(DownloadTest, ATransferSilentForTheStallTimeOutEndsWithThePartialFileKept) {
    std::string body(300'000, 'b');
    testing::HttpServer silent([&](const testing::HttpRequest&) {
        testing::HttpResponse response;
        response.body = body;
        response.send_only = 1000;
        response.hold_open = 10s;
        return response;
    });
    options = {{1s, 300ms}, {}};
    const auto started = std::chrono::steady_clock::now();
    auto stalled = download(silent.url("/file"));
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "the transfer stalled");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(testing::read_file(kept.file).size(), 1000u);
}

}  // namespace
}  // namespace nimbo::launcher
