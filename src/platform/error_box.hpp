#pragma once
#include <string_view>

namespace nimbo::platform {

// A modal error box with no owner window.
class ErrorBox {
  public:
    virtual ~ErrorBox() = default;
    // A single OK button. Returns once the user has closed the box. Callable
    // from any thread.
    virtual void show_error(std::string_view text, std::string_view caption) = 0;
    // Two buttons, to try again or to close; true when the user chose to try
    // again. Closing the box any other way is closing. Callable from any thread.
    virtual bool ask_retry(std::string_view text, std::string_view caption) = 0;
};

}  // namespace nimbo::platform
