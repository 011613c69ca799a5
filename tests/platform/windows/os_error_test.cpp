#include "platform/os_error.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/windows/unique_handle.hpp"
#include "platform/windows/win32_error.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform {
namespace {

TEST(OsError, EachCategoryReadsWithItsOwnDescription) {
    const OsError from_errno = os_error_from(std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(from_errno.text(), "Permission denied (os error 13)");
    EXPECT_EQ(os_error_from_errno(ENOENT).text(), "No such file or directory (os error 2)");

    // Win32 code 13 is "invalid data", not errno's "permission denied".
    const OsError from_system =
        os_error_from(std::error_code(ERROR_INVALID_DATA, std::system_category()));
    EXPECT_EQ(from_system.code, ERROR_INVALID_DATA);
    EXPECT_EQ(from_system.message, windows_edition::win32_error(ERROR_INVALID_DATA).message);
    EXPECT_NE(from_system.message, from_errno.message);
}

TEST(OsError, SystemMessagesAreTrimmedAndNumbered) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
        const OsError error = windows_edition::win32_error(code);
        ASSERT_FALSE(error.message.empty()) << code;
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(error.message.back()))) << code;
        EXPECT_EQ(error.message.find('\n'), std::string::npos) << code;
        EXPECT_EQ(error.text(), error.message + " (os error " + std::to_string(code) + ")");
    }
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(windows_edition::last_win32_error().code, ERROR_ACCESS_DENIED);
}

TEST(OsError, AFilesystemFailureNamesTheSystemsReason) {
    testing::TempDir dir;
    testing::write_file(dir / "held.txt", "held");
    // Open without FILE_SHARE_DELETE: the file cannot be deleted meanwhile.
    const windows_edition::UniqueHandle held(CreateFileW((dir / "held.txt").c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    std::error_code failure;
    std::filesystem::remove(dir / "held.txt", failure);
    ASSERT_TRUE(failure);
    EXPECT_EQ(os_error_from(failure).text(),
              windows_edition::win32_error(ERROR_SHARING_VIOLATION).text());
}

}  // namespace
}  // namespace nimbo::platform
