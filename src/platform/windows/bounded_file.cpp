#include <windows.h>

#include "platform/bounded_file.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/wide.hpp"

namespace nimbo::platform {

std::optional<std::string> read_bounded_file(const std::filesystem::path& path,
                                             std::uintmax_t max_bytes) {
    // Others may go on writing, renaming or removing it while it is read, as
    // the store that owns it would expect.
    const windows_edition::UniqueHandle file(
        CreateFileW(windows_edition::long_path(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    // A disk file, not a folder (which CreateFileW opens only when asked), a
    // pipe or a device.
    BY_HANDLE_FILE_INFORMATION information{};
    LARGE_INTEGER size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !GetFileSizeEx(file.get(), &size) ||
        static_cast<std::uintmax_t>(size.QuadPart) > max_bytes) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, got);
        // The file may grow while it is read.
        if (text.size() > max_bytes) {
            return std::nullopt;
        }
    }
}

}  // namespace nimbo::platform
