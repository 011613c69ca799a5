#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "http/client.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A self-signed certificate for 127.0.0.1 made by the real openssl, as the
// demo build makes its own; its key beside it.
std::filesystem::path make_certificate(const testing::TempDir& dir, const std::string& name) {
    const auto certificate = dir / (name + ".crt");
    const std::string command =
        "openssl req -x509 -noenc -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout '" +
        (dir / (name + ".key")).string() + "' -out '" + certificate.string() +
        "' -days 2 -subj /CN=" + name +
        " -addext subjectAltName=IP:127.0.0.1 -addext basicConstraints=critical,CA:TRUE "
        "2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return certificate;
}

// An HTTPS server on 127.0.0.1 with that certificate: every connection that
// completes the handshake gets "ok", or a redirect when one is set and the
// request is for "/"; one that does not complete it is dropped.
class TlsServer {
  public:
    explicit TlsServer(const std::filesystem::path& certificate)
        : context_(asio::ssl::context::tls_server),
          acceptor_(io_, {asio::ip::address_v4::loopback(), 0}) {
        context_.use_certificate_chain_file(certificate.string());
        context_.use_private_key_file(certificate.parent_path() / certificate.stem().concat(".key"),
                                      asio::ssl::context::pem);
        thread_ = std::thread([this] { serve(); });
    }
    // A blocked accept wakes only for a connection: one more, to the end.
    ~TlsServer() {
        stopping_ = true;
        boost::system::error_code ignored;
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string url() const {
        return "https://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/";
    }

    void redirect_to(std::string location) {
        std::lock_guard lock(mutex_);
        location_ = std::move(location);
    }

  private:
    void serve() {
        for (;;) {
            boost::system::error_code error;
            tcp::socket socket(io_);
            acceptor_.accept(socket, error);
            if (error || stopping_) {
                return;
            }
            asio::ssl::stream<tcp::socket> stream(std::move(socket), context_);
            stream.handshake(asio::ssl::stream_base::server, error);
            if (error) {
                continue;
            }
            std::string request;
            asio::read_until(stream, asio::dynamic_buffer(request), "\r\n\r\n", error);
            asio::write(stream, asio::buffer(answer(request)), error);
            stream.shutdown(error);
        }
    }

    std::string answer(std::string_view request) {
        std::lock_guard lock(mutex_);
        if (!location_.empty() && request.starts_with("GET / ")) {
            return "HTTP/1.1 302 Found\r\nLocation: " + location_ +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    }

    std::mutex mutex_;
    std::string location_;
    asio::io_context io_;
    asio::ssl::context context_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

TEST(HttpGetOverTls, OnlyTheTrustedCertificatesAreTrustedWhenGiven) {
    testing::TempDir dir;
    const auto served = make_certificate(dir, "service");
    const auto other = make_certificate(dir, "other");
    TlsServer server(served);
    struct Case {
        const char* what;
        std::string trusted;
        bool answered;
    };
    const Case cases[] = {
        {"the service's own certificate", testing::read_file(served), true},
        // Neither another certificate nor the system's store vouches for it.
        {"another certificate", testing::read_file(other), false},
        {"the system's store", "", false},
    };
    for (const Case& trust : cases) {
        SCOPED_TRACE(trust.what);
        std::string body;
        Request request{server.url(), "", "", Limits{}};
        request.trusted_certificates = trust.trusted;
        auto head = get(request, [&](const ResponseHead&, std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        ASSERT_EQ(head.has_value(), trust.answered);
        if (trust.answered) {
            EXPECT_EQ(head->status, 200);
            EXPECT_EQ(body, "ok");
        } else {
            EXPECT_EQ(head.error().kind, Error::Kind::transport);
            EXPECT_TRUE(body.empty());
        }
    }
}

// A network on the way could otherwise answer an https request with a
// redirect to plain http and serve whatever it likes there.
TEST(HttpGetOverTls, AnHttpsOnlyRequestIsNeverRedirectedToPlainHttp) {
    testing::TempDir dir;
    const auto certificate = make_certificate(dir, "service");
    TlsServer server(certificate);
    TlsServer other(certificate);
    testing::HttpServer plain([](const testing::HttpRequest&) {
        return testing::HttpResponse{200, {}, "ok", std::nullopt, std::chrono::milliseconds(0)};
    });
    struct Case {
        const char* what;
        Schemes schemes;
        std::string location;
        bool answered;
    };
    const Case cases[] = {
        {"https to http", Schemes::https_only, plain.url("/"), false},
        {"https to https", Schemes::https_only, other.url() + "ok", true},
        {"https to http for the demo service", Schemes::http_and_https, plain.url("/"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.redirect_to(c.location);
        const auto before = plain.requests().size();
        std::string body;
        Request request{server.url(), "", "", Limits{}};
        request.trusted_certificates = testing::read_file(certificate);
        request.schemes = c.schemes;
        auto head = get(request, [&](const ResponseHead&, std::span<const std::byte> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return true;
        });
        ASSERT_EQ(head.has_value(), c.answered);
        if (c.answered) {
            EXPECT_EQ(head->status, 200);
            EXPECT_EQ(body, "ok");
        } else {
            EXPECT_EQ(head.error().kind, Error::Kind::transport);
            EXPECT_EQ(plain.requests().size(), before);
        }
    }
}

TEST(HttpGetOverTls, AnUnreadableTrustedCertificateFailsTheRequest) {
    testing::TempDir dir;
    TlsServer server(make_certificate(dir, "service"));
    Request request{server.url(), "", "", Limits{}};
    request.trusted_certificates =
        "-----BEGIN CERTIFICATE-----\nbroken\n-----END CERTIFICATE-----\n";
    auto head = get(request, [](const ResponseHead&, std::span<const std::byte>) { return true; });
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().kind, Error::Kind::transport);
}

}  // namespace
}  // namespace nimbo::http
