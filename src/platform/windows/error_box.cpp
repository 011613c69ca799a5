#include "platform/windows/error_box.hpp"

#include <windows.h>

#include "platform/windows/wide.hpp"

namespace nimbo::platform::windows_edition {
namespace {

int show_box(std::string_view text, std::string_view caption, UINT buttons) {
    const std::wstring wide_text = to_wide(text);
    const std::wstring wide_caption = to_wide(caption);
    return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), buttons | MB_ICONERROR);
}

}  // namespace

void Win32ErrorBox::show_error(std::string_view text, std::string_view caption) {
    show_box(text, caption, MB_OK);
}

bool Win32ErrorBox::ask_retry(std::string_view text, std::string_view caption) {
    return show_box(text, caption, MB_RETRYCANCEL) == IDRETRY;
}

}  // namespace nimbo::platform::windows_edition
