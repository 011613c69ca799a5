#pragma once
// How the embedded page is served: its private origin, the security policy
// sent with every file, and the per-load nonce of index.html's inline style.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbo::webhost {

inline constexpr std::string_view app_scheme = "nimbo";
inline constexpr std::string_view app_origin = "nimbo://app";
inline constexpr std::string_view entry_url = "nimbo://app/index.html";
inline constexpr std::string_view nonce_placeholder = "__NIMBO_NONCE__";

// The policy for a document whose inline style carries `style_nonce`. Inline
// style attributes stay allowed; a <style> element needs the nonce.
std::string content_security_policy(std::string_view service_origin, std::string_view style_nonce);

// 128 random bits in Base64, fresh for every load of index.html.
std::string fresh_nonce();

struct PageResponse {
    int status = 200;
    std::string media_type;
    std::string body;
    std::string security_policy;
};

// The answer to a request for `path` under the application origin.
PageResponse serve_page(std::string_view path, std::string_view service_origin);

// The HTTP headers every engine sends with a response, in order: its type, its
// security policy, no type sniffing, and the application origin allowed to
// read it (the page's module scripts and styles are fetched in CORS mode,
// which a custom scheme takes part in on some engines).
std::vector<std::pair<std::string, std::string>> response_headers(const PageResponse& response);

// The reason phrase of the statuses `serve_page` answers with.
std::string_view reason_phrase(int status);

// True for the application origin's own addresses.
bool is_app_url(std::string_view url);
// The path of an application address, without its query or fragment ("/"
// for the origin itself), as serve_page takes it.
std::string app_url_path(std::string_view url);
// True for the addresses that go to the system's default handler.
bool is_external_link(std::string_view url);

}  // namespace nimbo::webhost
