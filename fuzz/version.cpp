// Version text from a manifest: a version that reads writes back as text that
// reads as the same version, and the order of two versions does not depend on
// which one is asked first. The input is one version, or two on two lines.
#include "updater/version.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbo::fuzz::require;
    namespace updater = nimbo::updater;
    const auto parts = nimbo::fuzz::split_input(nimbo::fuzz::as_text(data, size), '\n', 2);
    std::vector<updater::Version> versions;
    for (const auto part : parts) {
        auto version = updater::parse_version(part);
        if (!version) {
            continue;
        }
        const auto again = updater::parse_version(version->text());
        require(again.has_value(), "a version's text does not read");
        require(again->major == version->major && again->minor == version->minor &&
                    again->patch == version->patch && again->pre_release == version->pre_release &&
                    again->build == version->build,
                "a version's text reads as another version");
        require(updater::compare_versions(*again, *version) == 0,
                "a version does not equal itself");
        versions.push_back(std::move(*version));
    }
    if (versions.size() == 2) {
        const auto forward = updater::compare_versions(versions[0], versions[1]);
        const auto backward = updater::compare_versions(versions[1], versions[0]);
        require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0),
                "the order of two versions depends on which is asked first");
    }
    return 0;
}
