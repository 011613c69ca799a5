#pragma once
#include "platform/error_box.hpp"

namespace nimbo::webhost::gtk {

// A GTK message dialog. It always runs on the thread of GTK's main loop; a
// caller on another thread waits until the user has closed it.
class GtkErrorBox final : public platform::ErrorBox {
  public:
    void show_error(std::string_view text, std::string_view caption) override;
};

}  // namespace nimbo::webhost::gtk
