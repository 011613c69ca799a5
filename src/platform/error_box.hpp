#pragma once
#include <string_view>

namespace nimbo::platform {

// A modal error box with a single OK button and no owner window.
class ErrorBox {
  public:
    virtual ~ErrorBox() = default;
    // Returns once the user has closed the box. Callable from any thread.
    virtual void show_error(std::string_view text, std::string_view caption) = 0;
};

}  // namespace nimbo::platform
