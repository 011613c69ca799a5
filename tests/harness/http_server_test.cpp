#include "support/http_server.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace nimbo::testing {
namespace {

struct Fetched {
    CURLcode result;
    long status = 0;
    std::string body;
};

Fetched fetch(const std::string& url, const std::string& post_body = {}) {
    Fetched fetched{};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* sink) {
            static_cast<std::string*>(sink)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    if (!post_body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body.c_str());
    }
    fetched.result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_easy_cleanup(curl);
    return fetched;
}

TEST(HttpServer, AnswersThePathItServesAndRecordsRequests) {
    HttpServer server(serve_one("/file.bin", std::string("a\0b", 3)));
    auto found = fetch(server.url("/file.bin"));
    EXPECT_EQ(found.result, CURLE_OK);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, std::string("a\0b", 3));

    auto missing = fetch(server.url("/other"), "payload");
    EXPECT_EQ(missing.result, CURLE_OK);
    EXPECT_EQ(missing.status, 404);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/file.bin");
    EXPECT_EQ(requests[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "payload");
}

TEST(HttpServer, ShortenedBodyEndsTheTransferEarly) {
    HttpServer server([](const HttpRequest&) {
        HttpResponse response;
        response.body = std::string(100000, 'x');
        response.send_only = 1000;
        return response;
    });
    auto cut = fetch(server.url("/"));
    EXPECT_EQ(cut.result, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body.size(), 1000u);
}

}  // namespace
}  // namespace nimbo::testing
