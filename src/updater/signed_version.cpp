#include "updater/signed_version.hpp"

#include <optional>

#include "base/product.hpp"
#include "updater/version.hpp"

namespace nimbo::updater {
namespace {

// The word after the package's name, when the comment starts with it.
std::optional<std::string_view> named_version(std::string_view comment) {
    const std::string_view product = base::package_name;
    if (!comment.starts_with(product) || comment.size() <= product.size() ||
        comment[product.size()] != ' ') {
        return std::nullopt;
    }
    comment.remove_prefix(product.size() + 1);
    return comment.substr(0, comment.find(' '));
}

}  // namespace

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view version) {
    const auto wanted = parse_version(version);
    if (!wanted) {
        return std::unexpected("the update's version \"" + std::string(version) +
                               "\" is not a semantic version");
    }
    const auto named = named_version(trusted_comment);
    const auto vouched = named ? parse_version(*named) : std::nullopt;
    if (!vouched) {
        return std::unexpected("the signature names no launcher version");
    }
    if (compare_versions(*vouched, *wanted) != 0) {
        return std::unexpected("the signature is for version " + vouched->text() + ", not " +
                               wanted->text());
    }
    return {};
}

}  // namespace nimbo::updater
