// Records how it was started in "<own path>.ran": its working folder and its
// arguments, UTF-8, each ended by a NUL. Then exits with the number in
// "<own path>.exit", or 0.
#include <windows.h>
// After windows.h, which declares what it builds on.
#include <shellapi.h>

#include <fstream>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring own_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::wstring self = own_path();
    std::wstring folder(32768, L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));

    std::string record = utf8(folder.c_str()) + '\0';
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        record += utf8(argv[i]) + '\0';
    }
    LocalFree(argv);

    // Written whole, then renamed, so that a reader never sees half of it.
    const std::wstring partial = self + L".tmp";
    std::ofstream(partial.c_str(), std::ios::binary) << record;
    MoveFileExW(partial.c_str(), (self + L".ran").c_str(), MOVEFILE_REPLACE_EXISTING);

    int exit_code = 0;
    std::ifstream((self + L".exit").c_str()) >> exit_code;
    return exit_code;
}
