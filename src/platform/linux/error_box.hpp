#pragma once
#include "platform/error_box.hpp"

namespace nimbo::platform::linux_edition {

// A GTK message dialog. It always runs on the thread of GTK's main loop; a
// caller on another thread waits until the user has closed it.
class GtkErrorBox final : public ErrorBox {
  public:
    void show_error(std::string_view text, std::string_view caption) override;
    bool ask_retry(std::string_view text, std::string_view caption) override;
};

}  // namespace nimbo::platform::linux_edition
