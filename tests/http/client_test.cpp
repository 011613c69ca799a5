#include "http/client.hpp"

#include <gtest/gtest.h>

#include "support/http_server.hpp"

namespace nimbo::http {
namespace {

using namespace std::chrono_literals;

// GETs `url`, collecting what reaches the sink.
struct Fetch {
    std::string received;
    std::expected<ResponseHead, Error> result;

    Fetch(const std::string& url, Limits limits, std::size_t refuse_after = SIZE_MAX)
        : result(get({url, "application/json", "nimbo-test/1", limits},
                     [this, refuse_after](const ResponseHead&, std::span<const std::byte> piece) {
                         received.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                         return received.size() <= refuse_after;
                     })) {}
};

TEST(HttpGet, TheBodyCapHoldsForDeclaredAndForReceivedSizes) {
    const std::string body(20'000, 'x');
    testing::HttpServer server([&](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        response.body = body;
        // The short answer announces the whole body, then cuts it at the cap.
        if (request.target == "/short") {
            response.send_only = 4'096;
        }
        return response;
    });
    Fetch at_cap(server.url("/"), {5s, 5s, 20'000});
    ASSERT_TRUE(at_cap.result) << at_cap.result.error().text;
    EXPECT_EQ(at_cap.received, body);

    for (const char* path : {"/", "/short"}) {
        Fetch over(server.url(path), {5s, 5s, 4'096});
        ASSERT_FALSE(over.result) << path;
        EXPECT_EQ(over.result.error().kind, Error::Kind::too_large) << path;
        EXPECT_TRUE(over.received.empty()) << path;  // refused before any piece
    }
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), "nimbo-test/1");
}

TEST(HttpGet, AnErrorPageIsAHeadWithoutItsBody) {
    testing::HttpServer server([](const testing::HttpRequest&) {
        return testing::HttpResponse{404, {}, std::string(50'000, 'e'), std::nullopt, 0ms};
    });
    Fetch missing(server.url("/"), {5s, 5s, 1'000});
    ASSERT_TRUE(missing.result) << missing.result.error().text;
    EXPECT_EQ(missing.result->status, 404);
    EXPECT_TRUE(missing.received.empty());
}

TEST(HttpGet, ASinkThatRefusesEndsTheTransfer) {
    testing::HttpServer server([](const testing::HttpRequest&) {
        return testing::HttpResponse{200, {}, std::string(200'000, 'b'), std::nullopt, 0ms};
    });
    Fetch refused(server.url("/"), {}, 1);
    ASSERT_FALSE(refused.result);
    EXPECT_EQ(refused.result.error().kind, Error::Kind::aborted);
    EXPECT_LT(refused.received.size(), 200'000u);
}

TEST(HttpGet, NoServerIsATransportFailure) {
    std::string url;
    {
        testing::HttpServer gone(
            [](const testing::HttpRequest&) { return testing::HttpResponse{}; });
        url = gone.url("/");
    }
    Fetch unreachable(url, {2s, 2s});
    ASSERT_FALSE(unreachable.result);
    EXPECT_EQ(unreachable.result.error().kind, Error::Kind::transport);
}

}  // namespace
}  // namespace nimbo::http
