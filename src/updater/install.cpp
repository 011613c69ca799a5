/*
 * Takes an update from its download address to a started installer. The payload stays in memory
 * while its signature and then its signed version are checked; only after both is it recognised,
 * written to a temporary folder and started. Each step returns its error at once, so a later step
 * can rely on the earlier ones. The last step ends the process.
 */
#include "updater/install.hpp"

#include <vector>

#include "updater/minisign.hpp"
#include "updater/signed_version.hpp"

namespace nimbo::updater {
namespace {

// Gathers the whole body in memory and reports it through on_event, which must hold a callable:
// calling an empty std::function throws.
std::expected<std::vector<std::byte>, std::string> download(const std::string& url,
                                                            const InstallContext& context,
                                                            const DownloadEventHandler& on_event) {
    std::vector<std::byte> payload;
    bool started = false;
    http::Request request{url, "application/octet-stream", context.user_agent, context.limits};
    request.trusted_certificates = context.trusted_certificates;
    auto response =
        http::get(request, [&](const http::ResponseHead& head, std::span<const std::byte> piece) {
            // The head first becomes available with the first piece, so the started event, which
            // carries the declared length, is sent from here.
            if (!started) {
                started = true;
                on_event({DownloadEvent::Kind::started, http::declared_length(head), 0});
            }
            payload.insert(payload.end(), piece.begin(), piece.end());
            on_event({DownloadEvent::Kind::progress, std::nullopt, piece.size()});
            return true;
        });
    if (!response) {
        return std::unexpected("the update could not be downloaded: " + response.error().text);
    }
    // An answer with an error status is still a completed transfer, so it has to be refused
    // separately, before the finished event.
    if (response->status < 200 || response->status > 299) {
        return std::unexpected("the update download answered HTTP status " +
                               std::to_string(response->status));
    }
    on_event({DownloadEvent::Kind::finished, std::nullopt, 0});
    return payload;
}

}  // namespace

std::expected<void, std::string> download_and_install(const Update& update,
                                                      const InstallContext& context,
                                                      const DownloadEventHandler& on_event) {
    // The key and the signature are parsed before the download, so an unusable one fails without
    // any transfer or event.
    auto key = parse_public_key(context.public_key);
    if (!key) {
        return std::unexpected("the updater's public key is unusable: " + key.error());
    }
    auto signature = parse_signature(update.download.signature);
    if (!signature) {
        return std::unexpected("the update's signature is unusable: " + signature.error());
    }
    auto payload = download(update.download.url, context, on_event);
    if (!payload) {
        return std::unexpected(payload.error());
    }
    // Must stay ahead of recognise_payload and write_installer: a payload that fails here is
    // neither opened nor written to disk. It also comes before the trusted comment is relied on
    // for the version.
    if (auto verified = verify_minisign(*key, *signature, *payload); !verified) {
        return std::unexpected("the update was refused: " + verified.error());
    }
    // The manifest's version is not signed: an older signed installer could
    // otherwise be offered as this one.
    if (auto vouched = check_signed_version(signature->trusted_comment, update.version); !vouched) {
        return std::unexpected("the update was refused: " + vouched.error());
    }
    // For version 1.4.0 the name passed on is "nimbo-launcher-1.4.0-setup".
    auto installer = recognise_payload(*payload, "nimbo-launcher-" + update.version + "-setup",
                                       context.read_zip_entry);
    if (!installer) {
        return std::unexpected(installer.error());
    }
    auto path = write_installer(*installer, context.system.files.temp_dir());
    if (!path) {
        return std::unexpected(path.error());
    }
    // Whether the shell managed to start it is not ours to judge: the
    // installer brings the launcher back, or the user starts it again.
    if (installer->kind == InstallerKind::debian_package) {
        // The desktop's package installer, the package's default handler,
        // asks for the rights a system package needs; the launcher holds
        // none of them.
        (void)context.system.shell.open_file(*path);
    } else {
        // Debian packages were handled above, so installer_command sees only the kinds that are
        // started with arguments.
        const auto command = installer_command(installer->kind, *path, context.installer);
        (void)context.system.shell.open_program(command.program, command.parameters);
    }
    // Comes last, as nothing after it runs when it does not return. It is called even if the shell
    // reported a failed start.
    context.end_process(0);
    return {};
}

}  // namespace nimbo::updater
