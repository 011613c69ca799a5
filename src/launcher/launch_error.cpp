#include "launcher/launch_error.hpp"

namespace nimbo::launcher {
namespace {

using namespace launch_errors;

// Codes 6, 8, 9 and 10 were retired; the numbering keeps its gaps.
constexpr int code_of(const StorageDirFailed&) {
    return 1;
}
constexpr int code_of(const StorageWriteFailed&) {
    return 2;
}
constexpr int code_of(const UpdaterStartFailed&) {
    return 3;
}
constexpr int code_of(const DownloadFailed&) {
    return 4;
}
constexpr int code_of(const ExtractFailed&) {
    return 5;
}
constexpr int code_of(const InstallNotFound&) {
    return 7;
}
constexpr int code_of(const RuntimeInstallerMissing&) {
    return 11;
}
constexpr int code_of(const RuntimeInstallerStartFailed&) {
    return 12;
}
constexpr int code_of(const RuntimeInstallerFailed&) {
    return 13;
}

}  // namespace

int launch_error_code(const LaunchError& error) {
    return std::visit([](const auto& variant) { return code_of(variant); }, error);
}

std::string launch_error_text(const LaunchError& error) {
    return "Помилка #" + std::to_string(launch_error_code(error)) + ". Зверніться до розробника!";
}

}  // namespace nimbo::launcher
