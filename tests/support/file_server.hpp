#pragma once
// A loopback server of one downloadable file, as a download site serves it:
// with an ETag and a date, ranges answered (or not) and If-Range honoured
// (or not), and chosen answers cut off mid-body the way a broken connection
// ends them. The file can change after a cut answer, as when a new version
// is published between two attempts.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server.hpp"

namespace nimbo::testing {

struct ServedFile {
    std::string body{};
    std::string etag{};           // the ETag header's value as sent; none when empty
    std::string last_modified{};  // none when empty
    bool ranges = true;           // false: a Range request gets the whole body (200)
    // false: the range is served whatever If-Range names
    bool checks_if_range = true;
};

class FileServer {
  public:
    FileServer(std::string path, ServedFile file);

    // The file's address; a query may follow it.
    std::string url() const { return server_.url(path_); }
    std::vector<HttpRequest> requests() const { return server_.requests(); }

    // The next `count` answers send only half of their body and close.
    void cut_next(int count);
    // After the next cut answer, `file` is served instead.
    void then_serve(ServedFile file);
    // From now on `file` is served.
    void serve(ServedFile file);

  private:
    HttpResponse answer(const HttpRequest& request);

    std::string path_;
    std::mutex mutex_;
    ServedFile file_;
    std::deque<ServedFile> next_;
    int cuts_ = 0;
    HttpServer server_;  // last: its thread calls answer() until it is gone
};

}  // namespace nimbo::testing
