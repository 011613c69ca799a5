#pragma once
#include "platform/error_box.hpp"

namespace nimbo::platform::windows_edition {

// MessageBoxW without an owner: modal to the calling thread only.
class Win32ErrorBox final : public ErrorBox {
  public:
    void show_error(std::string_view text, std::string_view caption) override;
    bool ask_retry(std::string_view text, std::string_view caption) override;
};

}  // namespace nimbo::platform::windows_edition
