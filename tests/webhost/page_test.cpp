#include "webhost/page.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "base/text.hpp"
#include "support/temp_dir.hpp"
#include "webhost/assets.hpp"

namespace nimbo::webhost {
namespace {

constexpr std::string_view service = "http://127.0.0.1:48600";

std::string nonce_in(const std::string& policy) {
    const auto start = policy.find("'nonce-");
    const auto end = policy.find('\'', start + 1);
    return policy.substr(start + 7, end - start - 7);
}

TEST(ServePage, IndexCarriesAFreshNonceThatThePolicyNames) {
    const PageResponse first = serve_page("/", service);
    const PageResponse second = serve_page("/index.html", service);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.media_type, "text/html; charset=utf-8");
    EXPECT_EQ(first.body.find(nonce_placeholder), std::string::npos);
    const std::string nonce = nonce_in(first.security_policy);
    EXPECT_EQ(nonce.size(), 24u);  // 128 bits in Base64
    EXPECT_NE(first.body.find("nonce=\"" + nonce + "\""), std::string::npos);
    EXPECT_NE(nonce, nonce_in(second.security_policy));
    EXPECT_NE(second.body.find("nonce=\"" + nonce_in(second.security_policy) + "\""),
              std::string::npos);
}

TEST(ServePage, EveryFileDecompressesToItsOriginalBytes) {
    for (const EmbeddedFile& file : embedded_page()) {
        auto body = decompress(file);
        ASSERT_TRUE(body.has_value()) << file.path;
        EXPECT_EQ(body->size(), file.size);
    }
    const PageResponse script = serve_page("/driver.js", service);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.media_type, "text/javascript; charset=utf-8");
    EXPECT_NE(script.body.find("window.__nimbo"), std::string::npos);
}

TEST(ServePage, UnknownPathsAreNotFoundAndLookupIsExact) {
    for (std::string_view path : {"/missing.js", "/INDEX.HTML", "index.html", "/../index.html"}) {
        const PageResponse response = serve_page(path, service);
        EXPECT_EQ(response.status, 404) << path;
        EXPECT_FALSE(response.security_policy.empty());
    }
}

TEST(ServePage, EveryAnswerCarriesItsTypePolicyAndTheAppOriginWithItsOwnReason) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    for (std::string_view path : {"/index.html", "/missing.js"}) {
        const PageResponse response = serve_page(path, service);
        EXPECT_EQ(response_headers(response),
                  (Headers{{"Content-Type", response.media_type},
                           {"Content-Security-Policy", response.security_policy},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Access-Control-Allow-Origin", "nimbo://app"}}))
            << path;
    }
    const std::pair<int, std::string_view> reasons[] = {
        {200, "OK"}, {404, "Not Found"}, {500, "Internal Server Error"}};
    for (const auto& [status, reason] : reasons) {
        EXPECT_EQ(reason_phrase(status), reason) << status;
    }
}

TEST(ContentSecurityPolicy, IsThePolicyFileWithTheNonceAndTheServiceOriginFilledIn) {
    std::string policy = testing::read_file(NIMBO_SECURITY_POLICY_FILE);
    while (!policy.empty() && std::isspace(static_cast<unsigned char>(policy.back()))) {
        policy.pop_back();
    }
    for (std::string_view placeholder :
         {"'nonce-{nonce}'", "connect-src 'self' {service_origin}"}) {
        ASSERT_NE(policy.find(placeholder), std::string::npos) << placeholder;
    }
    base::replace_all(policy, "{nonce}", "abc");
    base::replace_all(policy, "{service_origin}", service);
    EXPECT_EQ(content_security_policy(service, "abc"), policy);
}

TEST(Addresses, AppOriginAndExternalLinksAreToldApart) {
    EXPECT_TRUE(is_app_url("nimbo://app/index.html"));
    EXPECT_TRUE(is_app_url("nimbo://app"));
    EXPECT_FALSE(is_app_url("nimbo://application/index.html"));
    EXPECT_FALSE(is_app_url("https://nimbo.app/"));
    for (const auto& [url, path] : {std::pair{"nimbo://app", "/"},
                                    {"nimbo://app/", "/"},
                                    {"nimbo://app/assets/a.js?v=1#x", "/assets/a.js"},
                                    {"nimbo://app/index.html#top", "/index.html"}}) {
        EXPECT_EQ(app_url_path(url), path) << url;
    }
    for (std::string_view link : {"http://a.b/", "HTTPS://a.b/", "mailto:x@y.z", "tel:+380"}) {
        EXPECT_TRUE(is_external_link(link)) << link;
    }
    for (std::string_view link :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://a.b", "nimbo://app/"}) {
        EXPECT_FALSE(is_external_link(link)) << link;
    }
}

TEST(MediaType, ByExtensionIgnoringCase) {
    EXPECT_EQ(media_type("/assets/a.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(media_type("/fonts/x.woff2"), "font/woff2");
    EXPECT_EQ(media_type("/images/p.webp"), "image/webp");
    EXPECT_EQ(media_type("/assets.dir/noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace nimbo::webhost
