#include "webhost/router.hpp"

#include <cstdio>

#include "webhost/bridge.hpp"
#include "webhost/page.hpp"

namespace nimbo::webhost {

bool is_trusted_source(const MessageSource& source) {
    return source.main_frame && is_app_url(source.document_url);
}

Routed route_bridge_message(const MessageSource& source, std::string_view text,
                            HostServices& services, const CommandHandler& command,
                            const SettleCall& settle) {
    if (!is_trusted_source(source)) {
        return Routed::refused_source;
    }
    auto request = parse_bridge_request(text);
    if (!request) {
        std::fprintf(stderr, "[bridge] %s\n", request.error().c_str());
        return Routed::malformed;
    }
    OperationReply reply = [settle, id = request->id](OperationResult result) {
        settle(id, std::move(result));
    };
    if (request->kind == BridgeRequest::Kind::host) {
        dispatch_host_operation(services, request->name, request->args, std::move(reply));
    } else if (command) {
        command(request->name, request->args, std::move(reply));
    } else {
        reply(std::unexpected("command " + request->name + " not found"));
    }
    return Routed::dispatched;
}

}  // namespace nimbo::webhost
