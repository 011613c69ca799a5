#include <windows.h>

#include <algorithm>

#include "platform/files.hpp"
#include "platform/windows/unique_handle.hpp"
#include "platform/windows/wide.hpp"
#include "platform/windows/win32_error.hpp"

namespace nimbo::platform {
namespace {

using windows_edition::last_win32_error;
using windows_edition::UniqueHandle;

// One call moves at most this much; DWORD counts cap it anyway.
constexpr std::size_t largest_io = 1u << 30;

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Positional I/O through OVERLAPPED offsets on a synchronous handle: reads
// need no shared file pointer, so several threads may read at once.
class Win32OpenFile final : public OpenFile {
  public:
    explicit Win32OpenFile(UniqueHandle handle) : handle_(std::move(handle)) {}

    std::expected<std::uint64_t, OsError> size() const override {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_.get(), &size)) {
            return std::unexpected(last_win32_error());
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::expected<void, OsError> append(std::span<const std::byte> bytes) override {
        auto end = size();
        if (!end) {
            return std::unexpected(end.error());
        }
        std::uint64_t offset = *end;
        while (!bytes.empty()) {
            OVERLAPPED overlapped = at(offset);
            DWORD written = 0;
            const auto count = static_cast<DWORD>(std::min(bytes.size(), largest_io));
            if (!WriteFile(handle_.get(), bytes.data(), count, &written, &overlapped)) {
                return std::unexpected(last_win32_error());
            }
            bytes = bytes.subspan(written);
            offset += written;
        }
        return {};
    }

    std::expected<std::size_t, OsError> read_at(std::uint64_t offset,
                                                std::span<std::byte> out) const override {
        OVERLAPPED overlapped = at(offset);
        DWORD got = 0;
        const auto count = static_cast<DWORD>(std::min(out.size(), largest_io));
        if (!ReadFile(handle_.get(), out.data(), count, &got, &overlapped)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                return 0;
            }
            return std::unexpected(last_win32_error());
        }
        return got;
    }

    std::expected<void, OsError> clear() override {
        FILE_END_OF_FILE_INFO end{};
        if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end)) {
            return std::unexpected(last_win32_error());
        }
        return {};
    }

  private:
    UniqueHandle handle_;
};

}  // namespace

std::expected<std::unique_ptr<OpenFile>, OsError> open_own_file(const std::filesystem::path& path,
                                                                FileOpening opening) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its
    // target; CREATE_NEW fails for any existing name, a dangling link too.
    UniqueHandle handle(CreateFileW(windows_edition::long_path(path).c_str(),
                                    GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    opening == FileOpening::create_new ? CREATE_NEW : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        return std::unexpected(last_win32_error());
    }
    if (opening == FileOpening::reopen_own) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(handle.get(), &information)) {
            return std::unexpected(last_win32_error());
        }
        constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((information.dwFileAttributes & not_plain) != 0 ||
            GetFileType(handle.get()) != FILE_TYPE_DISK) {
            return std::unexpected(
                OsError{ERROR_INVALID_FUNCTION,
                        windows_edition::to_utf8(path.native()) + " is not a regular file"});
        }
    }
    return std::make_unique<Win32OpenFile>(std::move(handle));
}

}  // namespace nimbo::platform
