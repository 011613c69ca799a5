#include "browser_link.hpp"

#include <chrono>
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

std::expected<std::shared_ptr<BrowserLink>, std::string> BrowserLink::connect(
    std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui, const BrowserAddress& address,
    std::wstring profile) {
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
    link->version_ = widen(product.substr(product.find('/') + 1));
    link->devtools_->call_and_wait("Target.setDiscoverTargets", {{"discover", true}});
    link->record_->write("browser", {{"port", address.port},
                                     {"version", narrow(link->version_)},
                                     {"profile", unix_path_of(link->profile_).value_or("")}});
    return link;
}

BrowserLink::~BrowserLink() {
    end();
    devtools_.reset();
}

void BrowserLink::end() {
    if (closing_) {
        return;
    }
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
    ui_->post([weak] {
        auto self = weak.lock();
        if (!self || self->open_views_ > 0 || self->closing_) {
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
    if (!devtools_) {
        return;
    }
    DevTools::Reply relay;
    if (reply) {
        relay = [poster = ui_->poster(),
                 reply = std::move(reply)](std::expected<json, std::string> result) mutable {
            poster.post([reply = std::move(reply), result = std::move(result)]() mutable {
                reply(std::move(result));
            });
        };
    }
    devtools_->call(method, std::move(params), session, std::move(relay));
}

std::expected<json, std::string> BrowserLink::call_and_wait(const std::string& method, json params,
                                                            const std::string& session) {
    if (!devtools_) {
        return std::unexpected(std::string("no browser"));
    }
    return devtools_->call_and_wait(method, std::move(params), session);
}

void BrowserLink::listen(const std::string& session, PageListener* listener) {
    pages_[session] = listener;
}

void BrowserLink::forget(const std::string& session) {
    pages_.erase(session);
}

void BrowserLink::on_event(const DevToolsEvent& event) {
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

void BrowserLink::on_closed() {
    exited_ = true;
    if (closing_) {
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
