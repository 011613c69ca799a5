// The server address the page hands to a launch: whatever it holds, the
// result is a host of letters, digits, dots and hyphens (anything else is the
// built-in server), and the client's server list written from it is JSON that
// names exactly that host and port.
#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "launcher/launch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::fuzz::require;
    const nimbo::launcher::LaunchOptions options{"play.example.net",
                                                 "0123456789abcdef0123456789abcdef"};
    // An empty input stands for no address at all.
    const std::optional<std::string> address =
        size == 0 ? std::nullopt : std::optional<std::string>(nimbo::fuzz::as_text(data, size));
    const auto server = nimbo::launcher::parse_server_address(address, options);

    require(!server.host.empty() && server.host.size() <= 253, "the host is empty or too long");
    for (char c : server.host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-';
        require(allowed, "the host holds a character a host name cannot");
    }
    if (server != nimbo::launcher::default_server(options)) {
        require(address->find(server.host) != std::string::npos,
                "the host is not part of the address given");
    }
    const auto list =
        nlohmann::json::parse(nimbo::launcher::server_list_text(server), nullptr, false);
    require(list.is_object(), "the server list is not a JSON object");
    for (const char* section : {"favorites", "history"}) {
        const auto entries = list.find(section);
        require(entries != list.end() && entries->is_array() && entries->size() == 1,
                "the server list does not hold one server per section");
        const auto& entry = entries->front();
        require(entry.value("ip", "") == server.host && entry.value("port", -1) == server.port,
                "the server list names another server");
    }
    return 0;
}
