/*
 * Converts text and paths between UTF-8 Linux form and UTF-16 Windows form, creates folder trees
 * and reads environment variables. Path conversion asks two functions that Wine adds to kernel32,
 * looked up at run time so the program still loads where they are absent. Without them
 * unix_path_of gives nothing, while windows_path_of falls back to rewriting the text.
 */
#include "wine_paths.hpp"

#include <windows.h>

namespace nimbo::standin {
namespace {

template <class Function>
Function kernel_function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::optional<std::string> unix_path_of(const std::wstring& windows_path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto to_unix = kernel_function<ToUnix>("wine_get_unix_file_name");
    if (to_unix == nullptr) {
        return std::nullopt;
    }
    char* found = to_unix(windows_path.c_str());
    if (found == nullptr) {
        return std::nullopt;
    }
    std::string path = found;
    // Wine allocates the result on the process heap, so it is copied first and then released with
    // HeapFree.
    HeapFree(GetProcessHeap(), 0, found);
    return path;
}

std::wstring windows_path_of(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return widen(path);
    }
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    if (const auto to_dos = kernel_function<ToDos>("wine_get_dos_file_name")) {
        if (WCHAR* found = to_dos(path.c_str())) {
            std::wstring dos = found;
            HeapFree(GetProcessHeap(), 0, found);
            return dos;
        }
    }
    std::wstring dos = L"Z:" + widen(path);
    for (wchar_t& c : dos) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return dos;
}

bool make_folders(const std::wstring& folder) {
    if (folder.empty()) {
        return false;
    }
    const DWORD found = GetFileAttributesW(folder.c_str());
    if (found != INVALID_FILE_ATTRIBUTES) {
        return (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const auto slash = folder.find_last_of(L"\\/");
    // Index 2 is the root slash of a drive path, which needs no creating: "Z:\tmp\x" recurses to
    // "Z:\tmp" and stops there. The parent's result is ignored, since creating the child fails
    // without it.
    if (slash != std::wstring::npos && slash > 2) {
        make_folders(folder.substr(0, slash));
    }
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::optional<std::string> environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    // The first call counts the terminator and the second does not, so this trims it. A variable
    // set to nothing yields an empty string, not nullopt.
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return narrow(value);
}

}  // namespace nimbo::standin
