/*
 * Ties one environment to its browser: connect opens the DevTools connection, reads the version
 * and starts polling for test requests. The connection's callbacks post to the UI thread, where
 * on_event hands each event to the listener of its session and on_closed reports the end. The
 * count of open views decides when the browser ends: the last view_closed posts a check that calls
 * end unless a view has opened or another environment still uses the browser. closing_ and exited_
 * keep an end from being carried out or reported twice.
 */
#include "browser_link.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "wine_paths.hpp"

namespace nimbo::standin {

using nlohmann::json;
using namespace std::chrono_literals;

BrowserLink::BrowserLink(std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui,
                         BrowserAddress address, std::wstring profile)
    : record_(std::move(record)),
      ui_(std::move(ui)),
      address_(std::move(address)),
      profile_(std::move(profile)) {}

// The callbacks and the poll hold only weak references, so they do not keep the link alive; work
// still queued when the link goes finds nothing to lock and does nothing.
std::expected<std::shared_ptr<BrowserLink>, std::string> BrowserLink::connect(
    std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui, const BrowserAddress& address,
    std::wstring profile, bool shared) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<BrowserLink> link(
        new BrowserLink(std::move(record), std::move(ui), address, std::move(profile)));
    const Poster poster = link->ui_->poster();
    std::weak_ptr<BrowserLink> weak = link;
    auto devtools = DevTools::connect(
        address.port, address.path,
        [poster, weak](DevToolsEvent event) {
            poster.post([weak, event = std::move(event)] {
                if (auto self = weak.lock()) {
                    self->on_event(event);
                }
            });
        },
        [poster, weak] {
            poster.post([weak] {
                if (auto self = weak.lock()) {
                    self->on_closed();
                }
            });
        });
    if (!devtools) {
        return std::unexpected(devtools.error());
    }
    link->devtools_ = std::move(*devtools);
    const auto version = link->devtools_->call_and_wait("Browser.getVersion", json::object());
    if (!version) {
        return std::unexpected("the browser does not answer: " + version.error());
    }
    // "HeadlessChrome/156.0.8078.149": the runtime reports the number alone.
    std::string product = version->value("product", std::string());
    // In the example the slash is at index 14 and the number starts at 15. Without a slash, npos +
    // 1 wraps to 0 and the whole text is kept.
    link->version_ = widen(product.substr(product.find('/') + 1));
    // Has the browser send the Target.targetCreated events that on_event passes to the listeners.
    link->devtools_->call_and_wait("Target.setDiscoverTargets", {{"discover", true}});
    link->record_->write("browser", {{"port", address.port},
                                     {"version", narrow(link->version_)},
                                     {"profile", unix_path_of(link->profile_).value_or("")},
                                     {"shared", shared}});
    link->ui_->poll([weak] {
        if (auto self = weak.lock()) {
            self->take_requests();
        }
    });
    return link;
}

// Covers a link released before its views' closing ended the browser. weak_from_this no longer
// locks here, so end is called directly instead of being posted, and the exit listener is not
// told.
BrowserLink::~BrowserLink() {
    if (!exited_ && !closing_ && !used_by_others()) {
        end();
    }
    devtools_.reset();
}

// Asks the browser itself, since links share no state. A page counts when a DevTools client is
// attached to it and this link did not open it. A failed query counts as no other user.
bool BrowserLink::used_by_others() {
    if (!devtools_ || exited_) {
        return false;
    }
    const auto targets = devtools_->call_and_wait("Target.getTargets", json::object());
    if (!targets) {
        return false;
    }
    for (const json& target : (*targets)["targetInfos"]) {
        if (target.value("type", std::string()) == "page" && target.value("attached", false) &&
            !own_targets_.contains(target.value("targetId", std::string()))) {
            return true;
        }
    }
    return false;
}

// Blocks for up to ten seconds while the browser goes, and runs once at most. It does not call the
// exit listener; view_closed does that afterwards.
void BrowserLink::end() {
    if (closing_) {
        return;
    }
    // Set before the request, so that the on_closed this causes returns early and does not record
    // a second end.
    closing_ = true;
    if (devtools_ && !exited_) {
        devtools_->call("Browser.close", json::object());
        // The browser drops the connection on its way out; the next
        // environment on this profile must not find it still serving.
        if (!devtools_->wait_closed(10s)) {
            record_->write("violation", {{"rule", "the browser did not end after Browser.close"}});
        }
    }
    exited_ = true;
    record_->write("browser_closed");
}

void BrowserLink::view_closed() {
    if (--open_views_ > 0) {
        return;
    }
    std::weak_ptr<BrowserLink> weak = weak_from_this();
    // Posted, so the count is looked at again later: going from 2 views to 1 stops above, 1 to 0
    // gets here, and a view opened before the task runs makes it 1 again and the browser stays.
    ui_->post([weak] {
        auto self = weak.lock();
        if (!self || self->open_views_ > 0 || self->closing_ || self->exited_) {
            return;
        }
        // Another environment's view keeps the browser: this one hears of its
        // end when it comes.
        if (self->used_by_others()) {
            self->record_->write("browser_kept", {{"why", "another environment's view is open"}});
            return;
        }
        self->end();
        if (self->exit_listener_) {
            self->exit_listener_(true);
        }
    });
}

void BrowserLink::call(const std::string& method, json params, const std::string& session,
                       Reply reply) {
    // Without a connection the reply is dropped and never runs.
    if (!devtools_) {
        return;
    }
    DevTools::Reply relay;
    if (reply) {
        // The relay captures the poster and the reply but not the link, so a posted reply does not
        // depend on the link being alive; it has to guard whatever it captured itself.
        relay = [poster = ui_->poster(),
                 reply = std::move(reply)](std::expected<json, std::string> result) mutable {
            poster.post([reply = std::move(reply), result = std::move(result)]() mutable {
                reply(std::move(result));
            });
        };
    }
    devtools_->call(method, std::move(params), session, std::move(relay));
}

// Holds up the calling thread until the result is there, and returns it directly instead of
// posting it.
std::expected<json, std::string> BrowserLink::call_and_wait(const std::string& method, json params,
                                                            const std::string& session) {
    if (!devtools_) {
        return std::unexpected(std::string("no browser"));
    }
    return devtools_->call_and_wait(method, std::move(params), session);
}

// The map keeps a plain pointer and owns nothing, so a listener must call forget before it is
// destroyed. A second listen for the same session replaces the first.
void BrowserLink::listen(const std::string& session, PageListener* listener) {
    pages_[session] = listener;
}

void BrowserLink::forget(const std::string& session) {
    pages_.erase(session);
}

void BrowserLink::on_event(const DevToolsEvent& event) {
    // An event with a session concerns one page. If that session has been forgotten, the event is
    // dropped.
    if (!event.session.empty()) {
        if (const auto found = pages_.find(event.session); found != pages_.end()) {
            found->second->on_page_event(event);
        }
        return;
    }
    if (event.method == "Target.targetCreated") {
        // A copy: a listener may close a popup and change the map.
        const auto listeners = pages_;
        for (const auto& [session, listener] : listeners) {
            listener->on_target_created(event.params.value("targetInfo", json::object()));
        }
    }
}

// Three cases: this link asked for the end, so end has recorded it; no view was open, which counts
// as normal; or views were open, and they hear of the exit before the environment's listener gets
// false.
void BrowserLink::on_closed() {
    // Set first, so that a view closed by a listener below does not try to end a browser that has
    // gone.
    exited_ = true;
    if (closing_) {
        return;
    }
    // Ended by another environment once the last view went: as asked.
    if (open_views_ == 0) {
        record_->write("browser_closed");
        if (exit_listener_) {
            exit_listener_(true);
        }
        return;
    }
    record_->write("browser_exited");
    const auto listeners = pages_;
    for (const auto& [session, listener] : listeners) {
        listener->on_browser_exited();
    }
    if (exit_listener_) {
        exit_listener_(false);
    }
}

}  // namespace nimbo::standin

namespace nimbo::standin {

// A test asks by creating a file in the folder: "unresponsive" (holding how
// many reports, one when empty) or "new-browser-version". The file is taken
// by whichever link removes it first.
void BrowserLink::take_requests() {
    // Runs on every poll. A link whose browser has exited leaves the files for another link to
    // take.
    const auto folder = environment(L"NIMBO_STANDIN_REQUESTS");
    if (!folder || folder->empty() || exited_) {
        return;
    }
    const std::wstring base = windows_path_of(*folder);
    const std::wstring unresponsive = base + L"\\unresponsive";
    int reports = 1;
    {
        // The inner block closes the file before DeleteFileW, as Windows refuses to delete a file
        // opened without delete sharing. An empty file fails the read, which sets reports to 0,
        // hence the reset to 1.
        std::ifstream asked{std::filesystem::path(unresponsive)};
        if (asked && !(asked >> reports)) {
            reports = 1;
        }
    }
    // Deleting is the claim: when several links poll the same folder, only the one whose delete
    // succeeds reports. With no file the delete fails and the count goes unused.
    if (DeleteFileW(unresponsive.c_str())) {
        record_->write("request", {{"name", "unresponsive"}, {"reports", reports}});
        std::weak_ptr<BrowserLink> weak = weak_from_this();
        // One report at a time, as the runtime repeats its own.
        for (int report = 0; report < reports; ++report) {
            ui_->post([weak] {
                if (auto self = weak.lock()) {
                    const auto listeners = self->pages_;
                    for (const auto& [session, listener] : listeners) {
                        listener->on_unresponsive();
                    }
                }
            });
        }
    }
    if (DeleteFileW((base + L"\\new-browser-version").c_str())) {
        record_->write("request", {{"name", "new-browser-version"}});
        if (new_version_listener_) {
            new_version_listener_();
        }
    }
}

}  // namespace nimbo::standin
