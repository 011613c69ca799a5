#pragma once
#include <windows.h>

#include "platform/windows/unique_handle.hpp"

namespace nimbo::platform::windows_edition {

// Overlapped operations on a pipe opened with FILE_FLAG_OVERLAPPED, each
// waited for with a time-out and given up when the stop event is set.
class PipeIo {
  public:
    // How one operation ended: ERROR_SUCCESS with the bytes moved, the
    // system's error, WAIT_TIMEOUT or ERROR_OPERATION_ABORTED (stopped).
    struct Outcome {
        DWORD error = ERROR_SUCCESS;
        DWORD bytes = 0;
    };

    explicit PipeIo(HANDLE pipe, HANDLE stop = nullptr);

    Outcome read(void* buffer, DWORD size, DWORD timeout);
    Outcome write(const void* data, DWORD size, DWORD timeout);
    // Waits for a client; one that came before the call counts as well.
    Outcome accept(DWORD timeout);

  private:
    template <typename Start>
    Outcome run(Start start, DWORD timeout);

    HANDLE pipe_;
    HANDLE stop_;
    UniqueHandle event_;
};

}  // namespace nimbo::platform::windows_edition
