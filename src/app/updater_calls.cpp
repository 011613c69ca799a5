#include "app/updater_calls.hpp"

#include <utility>

#include "app/update_progress_events.hpp"

namespace nimbo::app {

using nlohmann::json;
using webhost::CallKind;
using webhost::CallResult;

std::vector<webhost::PageCall> updater_calls(const UpdaterContext& context) {
    std::vector<webhost::PageCall> calls;
    calls.push_back(
        context.blocking.call("updater.check", CallKind::host_operation, {},
                              [first_check = context.first_check](const json&) -> CallResult {
                                  return first_check->take();
                              }));
    calls.push_back(context.blocking.call(
        "updater.downloadAndInstall", CallKind::host_operation, {},
        [updater = context.updater, emit = context.emit](const json&) -> CallResult {
            auto installed =
                updater->download_and_install([&emit](const updater::DownloadEvent& event) {
                    emit(update_download_event, update_download_payload(event));
                });
            if (!installed) {
                return std::unexpected(std::move(installed.error()));
            }
            return json(nullptr);
        }));
    return calls;
}

}  // namespace nimbo::app
