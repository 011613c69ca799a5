#include "platform/windows/pipe_io.hpp"

namespace nimbo::platform::windows_edition {

PipeIo::PipeIo(HANDLE pipe, HANDLE stop)
    : pipe_(pipe), stop_(stop), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

template <typename Start>
PipeIo::Outcome PipeIo::run(Start start, DWORD timeout) {
    if (!event_) {
        return {GetLastError(), 0};
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();
    ResetEvent(event_.get());
    DWORD bytes = 0;
    if (!start(&overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            return {error, 0};
        }
        const HANDLE waits[] = {event_.get(), stop_};
        const DWORD woken = WaitForMultipleObjects(stop_ != nullptr ? 2 : 1, waits, FALSE, timeout);
        if (woken != WAIT_OBJECT_0) {
            // The operation must be over before `overlapped` goes away.
            CancelIoEx(pipe_, &overlapped);
            GetOverlappedResult(pipe_, &overlapped, &bytes, TRUE);
            return {woken == WAIT_TIMEOUT ? DWORD{WAIT_TIMEOUT} : DWORD{ERROR_OPERATION_ABORTED},
                    0};
        }
    }
    if (!GetOverlappedResult(pipe_, &overlapped, &bytes, FALSE)) {
        return {GetLastError(), bytes};
    }
    return {ERROR_SUCCESS, bytes};
}

PipeIo::Outcome PipeIo::read(void* buffer, DWORD size, DWORD timeout) {
    return run([&](OVERLAPPED* o) { return ReadFile(pipe_, buffer, size, nullptr, o); }, timeout);
}

PipeIo::Outcome PipeIo::write(const void* data, DWORD size, DWORD timeout) {
    return run([&](OVERLAPPED* o) { return WriteFile(pipe_, data, size, nullptr, o); }, timeout);
}

PipeIo::Outcome PipeIo::accept(DWORD timeout) {
    return run(
        [&](OVERLAPPED* o) {
            if (ConnectNamedPipe(pipe_, o)) {
                return TRUE;
            }
            if (GetLastError() == ERROR_PIPE_CONNECTED) {
                SetEvent(o->hEvent);  // connected already: the result is success
                return TRUE;
            }
            return FALSE;
        },
        timeout);
}

}  // namespace nimbo::platform::windows_edition
