#pragma once
// One environment's browser as the UI thread sees it: the DevTools
// connection, with every reply and event brought to the UI thread before
// anyone acts on it, and the views it serves. Environments on one user data
// folder with the same options share its browser, each through a link of
// its own: the browser ends once none of them has a view left.
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "browser.hpp"
#include "devtools.hpp"
#include "record.hpp"
#include "ui_thread.hpp"

namespace nimbo::standin {

// What a view needs to hear of the browser.
class PageListener {
  public:
    virtual void on_page_event(const DevToolsEvent& event) = 0;
    virtual void on_target_created(const nlohmann::json& info) = 0;
    virtual void on_browser_exited() = 0;
    // The test asked for a report that the page's renderer does not answer.
    virtual void on_unresponsive() = 0;

  protected:
    ~PageListener() = default;
};

class BrowserLink : public std::enable_shared_from_this<BrowserLink> {
  public:
    using Reply = std::function<void(std::expected<nlohmann::json, std::string>)>;

    // Connects on the UI thread to a started browser; `shared` when another
    // environment started it.
    static std::expected<std::shared_ptr<BrowserLink>, std::string> connect(
        std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui, const BrowserAddress& address,
        std::wstring profile, bool shared);
    // Asks the browser to end, unless another environment's views use it,
    // and waits a little for it to say so.
    ~BrowserLink();
    BrowserLink(const BrowserLink&) = delete;
    BrowserLink& operator=(const BrowserLink&) = delete;

    // `reply` runs later on the UI thread.
    void call(const std::string& method, nlohmann::json params, const std::string& session = {},
              Reply reply = {});
    std::expected<nlohmann::json, std::string> call_and_wait(const std::string& method,
                                                             nlohmann::json params,
                                                             const std::string& session = {});

    void listen(const std::string& session, PageListener* listener);
    void forget(const std::string& session);

    // As the runtime's browser, this one ends by itself once the last of its
    // views has been closed (or released), later, on the UI thread.
    void view_opened(const std::string& target) {
        ++open_views_;
        own_targets_.insert(target);
    }
    void view_closed();
    // Told once, on the UI thread, when the browser has ended: `normal` when
    // it ended because its views were closed, not on its own. One listener
    // (the environment's); an empty function forgets it.
    void on_exit(std::function<void(bool normal)> listener) {
        exit_listener_ = std::move(listener);
    }
    // Told on the UI thread when the test asks for a new browser version to
    // be announced (the environment's); an empty function forgets it.
    void on_new_version(std::function<void()> listener) {
        new_version_listener_ = std::move(listener);
    }

    Record& record() { return *record_; }
    const std::shared_ptr<Record>& record_handle() const { return record_; }
    UiThread& ui() { return *ui_; }
    const std::shared_ptr<UiThread>& ui_handle() const { return ui_; }
    const std::wstring& version() const { return version_; }
    std::uint16_t port() const { return address_.port; }
    bool exited() const { return exited_; }

  private:
    BrowserLink(std::shared_ptr<Record> record, std::shared_ptr<UiThread> ui,
                BrowserAddress address, std::wstring profile);
    void on_event(const DevToolsEvent& event);
    void on_closed();
    void end();
    // Whether a view of another environment is open in the browser.
    bool used_by_others();
    // Takes the test's requests from the folder NIMBO_STANDIN_REQUESTS names.
    void take_requests();

    std::shared_ptr<Record> record_;
    std::shared_ptr<UiThread> ui_;
    BrowserAddress address_;
    std::wstring profile_;
    std::unique_ptr<DevTools> devtools_;
    std::wstring version_;
    std::map<std::string, PageListener*> pages_;
    std::function<void(bool normal)> exit_listener_;
    std::function<void()> new_version_listener_;
    // Every page this link opened for a view, closed ones included.
    std::set<std::string> own_targets_;
    int open_views_ = 0;
    bool closing_ = false;
    bool exited_ = false;
};

}  // namespace nimbo::standin
