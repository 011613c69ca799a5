/*
 * Runs a WebSocket client for DevTools JSON messages on a thread of its own. A call takes the next
 * id, files its reply under that id and posts the text to the loop, which writes one message at a
 * time. The read loop matches an incoming id with its filed reply, or passes a message that has a
 * method to the event sink. The caller and the loop share the reply map and the id counter, both
 * under replies_lock. Once the loop runs, the socket and the outgoing queue are used on its thread
 * until the destructor has joined it.
 */
#include "devtools.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace nimbo::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
using nlohmann::json;

// Every pending read or write holds a shared_ptr to this object through its handler, so the
// buffers it works on stay alive until the handler has run.
struct DevTools::Connection : std::enable_shared_from_this<Connection> {
    asio::io_context io;
    // Built from io, so it must stay declared after it: members are constructed in order and
    // destroyed in reverse.
    beast::websocket::stream<asio::ip::tcp::socket> socket{io};
    beast::flat_buffer incoming;
    // Touched on the loop's thread alone. The front element is the message being written and stays
    // in place until its write completes.
    std::deque<std::string> outgoing;
    std::mutex replies_lock;
    std::map<std::int64_t, Reply> replies;
    std::int64_t next_id = 1;
    EventSink events;
    std::function<void()> closed;
    std::promise<void> ended;
    std::shared_future<void> ended_future = ended.get_future().share();
    bool has_ended = false;
    std::thread thread;

    void read() {
        socket.async_read(
            incoming, [self = shared_from_this()](beast::error_code error, std::size_t) {
                if (error) {
                    self->end();
                    return;
                }
                const std::string text = beast::buffers_to_string(self->incoming.data());
                // async_read appends to the buffer, so without this the next message would arrive
                // glued to the last one.
                self->incoming.consume(self->incoming.size());
                self->dispatch(text);
                self->read();
            });
    }

    void dispatch(const std::string& text) {
        // With exceptions turned off, malformed text parses to a discarded value; that is not an
        // object, so it is dropped below.
        json message = json::parse(text, nullptr, false);
        if (!message.is_object()) {
            return;
        }
        if (message.contains("id")) {
            Reply reply;
            {
                std::lock_guard guard(replies_lock);
                const auto found = replies.find(message["id"].get<std::int64_t>());
                if (found == replies.end()) {
                    return;
                }
                // Taken out under the lock but run after its release, so a reply may itself use
                // call(), which takes the same non-recursive mutex.
                reply = std::move(found->second);
                replies.erase(found);
            }
            if (!reply) {
                return;
            }
            if (message.contains("error")) {
                reply(std::unexpected(message["error"].value("message", std::string("error"))));
            } else {
                reply(message.value("result", json::object()));
            }
            return;
        }
        if (events && message.contains("method")) {
            events(DevToolsEvent{message["method"].get<std::string>(),
                                 message.value("params", json::object()),
                                 message.value("sessionId", std::string())});
        }
    }

    // A WebSocket stream allows one outstanding write, so the next one starts from the handler of
    // the last. Pushing to the back of a deque leaves the front string where it is while it is
    // being sent.
    void write_next() {
        socket.async_write(asio::buffer(outgoing.front()),
                           [self = shared_from_this()](beast::error_code error, std::size_t) {
                               self->outgoing.pop_front();
                               if (error) {
                                   self->end();
                                   return;
                               }
                               if (!self->outgoing.empty()) {
                                   self->write_next();
                               }
                           });
    }

    // The browser went away: every waiting reply fails, `closed` runs once.
    void end() {
        // Swapped out so that the replies run without the lock; a second end() then finds an empty
        // map.
        std::map<std::int64_t, Reply> orphans;
        {
            std::lock_guard guard(replies_lock);
            orphans.swap(replies);
        }
        for (auto& [id, reply] : orphans) {
            if (reply) {
                reply(std::unexpected(std::string("the browser closed the connection")));
            }
        }
        // end() can run twice, once for the read and once for the write. The exchange leaves
        // nothing to call the second time.
        if (auto once = std::exchange(closed, nullptr)) {
            once();
        }
        // Set after the replies and `closed` have run, so wait_closed() reports true once they are
        // done. Setting a promise twice would throw, hence the flag.
        if (!std::exchange(has_ended, true)) {
            ended.set_value();
        }
        beast::error_code ignored;
        socket.next_layer().close(ignored);
    }
};

DevTools::DevTools(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

std::expected<std::unique_ptr<DevTools>, std::string> DevTools::connect(
    std::uint16_t port, const std::string& path, EventSink events, std::function<void()> closed) {
    auto connection = std::make_shared<Connection>();
    connection->events = std::move(events);
    connection->closed = std::move(closed);
    beast::error_code error;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    connection->socket.next_layer().connect(endpoint, error);
    if (error) {
        return std::unexpected("cannot reach the browser's DevTools port " + std::to_string(port) +
                               ": " + error.message());
    }
    // 256u << 20 is 268435456 bytes. A message above the limit fails the read and so ends the
    // connection.
    connection->socket.read_message_max(256u << 20);
    connection->socket.handshake("127.0.0.1:" + std::to_string(port), path, error);
    if (error) {
        return std::unexpected("DevTools handshake failed: " + error.message());
    }
    // Queued before the thread starts, because run() returns at once when the io_context has no
    // work.
    connection->read();
    connection->thread = std::thread([connection] { connection->io.run(); });
    return std::unique_ptr<DevTools>(new DevTools(connection));
}

DevTools::~DevTools() {
    // No callback runs after this: the loop is stopped and its thread joined.
    connection_->io.stop();
    // A thread cannot join itself, so the object must not be destroyed from one of its own
    // callbacks.
    if (connection_->thread.joinable()) {
        connection_->thread.join();
    }
    beast::error_code ignored;
    connection_->socket.next_layer().close(ignored);
}

void DevTools::call(const std::string& method, json params, const std::string& session,
                    Reply reply) {
    json message{{"method", method}, {"params", std::move(params)}};
    if (!session.empty()) {
        message["sessionId"] = session;
    }
    {
        std::lock_guard guard(connection_->replies_lock);
        const std::int64_t id = connection_->next_id++;
        message["id"] = id;
        // Filed before the text is posted, so the answer cannot arrive ahead of its entry. An
        // empty reply is filed too, and its answer is dropped.
        connection_->replies.emplace(id, std::move(reply));
    }
    asio::post(connection_->io, [connection = connection_, text = message.dump()]() mutable {
        connection->outgoing.push_back(std::move(text));
        // A size of one means that no write is under way. Otherwise the handler of the current
        // write goes on to this message.
        if (connection->outgoing.size() == 1) {
            connection->write_next();
        }
    });
}

bool DevTools::wait_closed(std::chrono::milliseconds patience) {
    return connection_->ended_future.wait_for(patience) == std::future_status::ready;
}

std::expected<json, std::string> DevTools::call_and_wait(const std::string& method, json params,
                                                         const std::string& session,
                                                         std::chrono::milliseconds patience) {
    // Shared with the reply, which may still run after this function has timed out and left.
    // std::function also needs a copyable callable, and a promise by itself is not one.
    auto promise = std::make_shared<std::promise<std::expected<json, std::string>>>();
    auto answer = promise->get_future();
    call(method, std::move(params), session,
         [promise](std::expected<json, std::string> result) { promise->set_value(result); });
    if (answer.wait_for(patience) != std::future_status::ready) {
        return std::unexpected(method + " got no answer");
    }
    return answer.get();
}

}  // namespace nimbo::standin
