#include "platform/windows/error_box.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

namespace nimbo::platform::windows_edition {

void Win32ErrorBox::show_error(std::string_view text, std::string_view caption) {
    const std::wstring wide_text = to_wide(text);
    const std::wstring wide_caption = to_wide(caption);
    MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace nimbo::platform::windows_edition
