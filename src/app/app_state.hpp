#pragma once
#include <atomic>

namespace nimbo::app {

// The process-wide flags shared between the main thread and the workers.
struct AppState {
    // A close request of the main window hides it instead of ending the program.
    std::atomic<bool> close_to_tray{false};
    // Keeps the game launch single-flight.
    std::atomic<bool> launch_in_progress{false};
};

}  // namespace nimbo::app
