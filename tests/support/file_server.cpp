#include "support/file_server.hpp"

#include <charconv>

namespace nimbo::testing {
namespace {

constexpr std::size_t no_range = std::string::npos;

// N of "bytes=N-", the only form a resuming client sends.
std::optional<std::size_t> range_start(const std::string& range) {
    constexpr std::string_view prefix = "bytes=";
    if (!range.starts_with(prefix) || !range.ends_with("-")) {
        return std::nullopt;
    }
    std::size_t start = 0;
    const char* first = range.data() + prefix.size();
    const char* last = range.data() + range.size() - 1;
    auto [stop, error] = std::from_chars(first, last, start);
    if (error != std::errc{} || stop != last) {
        return std::nullopt;
    }
    return start;
}

}  // namespace

FileServer::FileServer(std::string path, ServedFile file)
    : path_(std::move(path)),
      file_(std::move(file)),
      server_([this](const HttpRequest& request) { return answer(request); }) {}

void FileServer::cut_next(int count) {
    std::lock_guard lock(mutex_);
    cuts_ = count;
}

void FileServer::then_serve(ServedFile file) {
    std::lock_guard lock(mutex_);
    next_.push_back(std::move(file));
}

void FileServer::serve(ServedFile file) {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
}

HttpResponse FileServer::answer(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    HttpResponse response;
    if (request.target.substr(0, request.target.find('?')) != path_) {
        response.status = 404;
        response.body = "not found";
        return response;
    }
    const ServedFile& file = file_;
    if (!file.etag.empty()) {
        response.headers.emplace_back("ETag", file.etag);
    }
    if (!file.last_modified.empty()) {
        response.headers.emplace_back("Last-Modified", file.last_modified);
    }
    response.body = file.body;
    const auto range = request.header("Range");
    const std::size_t start = range ? range_start(*range).value_or(no_range) : no_range;
    const auto if_range = request.header("If-Range");
    const bool same_file = !if_range || !file.checks_if_range ||
                           (!file.etag.empty() && *if_range == file.etag) ||
                           (!file.last_modified.empty() && *if_range == file.last_modified);
    if (file.ranges && start != no_range && same_file) {
        const std::string size = std::to_string(file.body.size());
        if (start >= file.body.size()) {
            response.status = 416;
            response.headers.emplace_back("Content-Range", "bytes */" + size);
            response.body.clear();
            return response;
        }
        response.status = 206;
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                           std::to_string(file.body.size() - 1) +
                                                           "/" + size);
        response.body = file.body.substr(start);
    }
    if (cuts_ > 0) {
        --cuts_;
        response.send_only = response.body.size() / 2;
        if (!next_.empty()) {
            file_ = std::move(next_.front());
            next_.pop_front();
        }
    }
    return response;
}

}  // namespace nimbo::testing
