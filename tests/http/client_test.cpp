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

TEST(HttpGet, ARangeRequestIsConditionalAndItsPartialAnswerIsDescribed) {
    testing::HttpServer server([](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        if (request.target == "/moved") {
            response.status = 302;
            response.headers = {{"Location", "/part"}, {"ETag", "\"of-the-redirect\""}};
            return response;
        }
        response.status = 206;
        response.headers = {{"Content-Range", "bytes 5-9/10"},
                            {"etag", "\"v1\""},
                            {"Last-Modified", "Sat, 30 May 2026 10:00:00 GMT"}};
        response.body = "56789";
        return response;
    });
    struct Case {
        const char* what;
        std::optional<std::uint64_t> range_from;
        std::string if_range;
        std::optional<std::string> range_sent;
        std::optional<std::string> if_range_sent;
    };
    const Case cases[] = {
        {"a conditional range", 5, "\"v1\"", "bytes=5-", "\"v1\""},
        {"a range on a date", 5, "Sat, 30 May 2026 10:00:00 GMT", "bytes=5-",
         "Sat, 30 May 2026 10:00:00 GMT"},
        {"no range, so no condition", std::nullopt, "\"v1\"", std::nullopt, std::nullopt},
        {"a validator that would add a header line", 5, "\"v1\"\r\nX-Injected: 1", "bytes=5-",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = server.requests().size();
        std::string received;
        Request request{server.url("/moved"), "", "", {5s, 5s}};
        request.range_from = c.range_from;
        request.if_range = c.if_range;
        auto head = get(request, [&](const ResponseHead&, std::span<const std::byte> piece) {
            received.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        ASSERT_TRUE(head) << head.error().text;
        EXPECT_EQ(head->status, 206);
        EXPECT_EQ(received, "56789");
        EXPECT_EQ(head->content_range, "bytes 5-9/10");
        EXPECT_EQ(head->content_length, "5");
        EXPECT_EQ(head->etag, "\"v1\"");
        EXPECT_EQ(head->last_modified, "Sat, 30 May 2026 10:00:00 GMT");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header("Range"), c.range_sent);
            EXPECT_EQ(requests[i].header("If-Range"), c.if_range_sent);
            EXPECT_EQ(requests[i].header("X-Injected"), std::nullopt);
        }
    }
}

TEST(HttpGet, TheHeadDescribesTheLastAnswerAfterRedirects) {
    testing::HttpServer server([](const testing::HttpRequest& request) {
        testing::HttpResponse response;
        if (request.target == "/moved") {
            response.status = 301;
            response.headers = {{"Location", "/plain"},
                                {"ETag", "\"old\""},
                                {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"},
                                {"Content-Range", "bytes */3"}};
        } else {
            response.body = "abc";
        }
        return response;
    });
    Fetch plain(server.url("/moved"), {5s, 5s});
    ASSERT_TRUE(plain.result) << plain.result.error().text;
    EXPECT_EQ(plain.result->status, 200);
    EXPECT_EQ(plain.received, "abc");
    EXPECT_EQ(plain.result->etag, std::nullopt);
    EXPECT_EQ(plain.result->last_modified, std::nullopt);
    EXPECT_EQ(plain.result->content_range, std::nullopt);
    EXPECT_EQ(plain.result->content_length, "3");
}

// Outside the demo service's builds nothing goes out in the clear, not even
// the request; the redirects' side is in the TLS tests.
TEST(HttpGet, AnHttpsOnlyRequestNeverSpeaksPlainHttp) {
    testing::HttpServer server([](const testing::HttpRequest&) {
        return testing::HttpResponse{200, {}, "ok", std::nullopt, 0ms};
    });
    Request request{server.url("/"), "", "", {5s, 5s}};
    request.schemes = Schemes::https_only;
    const auto ignore = [](const ResponseHead&, std::span<const std::byte>) { return true; };
    auto refused = get(request, ignore);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Error::Kind::transport);
    EXPECT_TRUE(server.requests().empty());

    request.schemes = Schemes::http_and_https;
    auto answered = get(request, ignore);
    ASSERT_TRUE(answered) << answered.error().text;
    EXPECT_EQ(answered->status, 200);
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

TEST(HostOf, NamesTheHostOfAnAbsoluteAddress) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://127.0.0.1:48600", "127.0.0.1"},
        {"https://launcher.nimborp.com/latest.json?v=1", "launcher.nimborp.com"},
        {"http://[::1]:8080/", "::1"},
        {"/meta.json", std::nullopt},
    };
    for (const auto& [url, host] : cases) {
        EXPECT_EQ(host_of(url), host) << url;
    }
}

}  // namespace
}  // namespace nimbo::http
