#pragma once
// What the host asked of the stand-in, one JSON object a line, in the file an
// environment variable names, so that a test can read back settings, focus
// and bounds calls, and faults such as a nested message loop.
#include <windows.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace nimbo::standin {

class Record {
  public:
    // The file named by NIMBO_STANDIN_RECORD (a Linux or Windows path), or none.
    Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record();

    // Appends {"event": event, ...fields}; safe from any thread.
    void write(const std::string& event, nlohmann::json fields = nlohmann::json::object());

  private:
    std::mutex lock_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace nimbo::standin
