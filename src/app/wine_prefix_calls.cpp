#include "app/wine_prefix_calls.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

namespace nimbo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using webhost::CallKind;
using webhost::CallReply;
using webhost::CallResult;

CallResult no_wine() {
    return std::unexpected(std::string("this edition runs no Wine"));
}

CallResult choose(WinePrefixContext& context, const fs::path& path, launcher::ChosenFrom from) {
    auto choice = launcher::choose_player_prefix(context.chooser, context.system, context.selection,
                                                 path, from);
    if (!choice) {
        return std::unexpected(std::move(choice.error()));
    }
    return prefix_listing(*choice);
}

// The dialog lives on the main loop; the choice, which reads registries, on a worker.
void choose_folder(WinePrefixContext& context, CallReply reply) {
    if (!platform::edition_uses_wine() || !context.pick_folder) {
        reply(no_wine());
        return;
    }
    context.pick_folder([&context, reply](std::optional<fs::path> folder) {
        if (!folder) {
            reply(json(nullptr));
            return;
        }
        context.blocking.run(
            [&context, folder] {
                return choose(context, *folder, launcher::ChosenFrom::folder_dialog);
            },
            reply);
    });
}

}  // namespace

std::vector<webhost::PageCall> wine_prefix_calls(WinePrefixContext& context) {
    std::vector<webhost::PageCall> calls;
    calls.push_back(context.blocking.call("wine.prefixes", CallKind::host_operation, {},
                                          [&context](const json&) -> CallResult {
                                              if (!platform::edition_uses_wine()) {
                                                  return prefix_listing({});
                                              }
                                              return prefix_listing(context.chooser.find_choice());
                                          }));
    calls.push_back(
        context.blocking.call("wine.choose", CallKind::host_operation,
                              {{"path", webhost::ArgumentType::string, "a folder path"}},
                              [&context](const json& args) -> CallResult {
                                  if (!platform::edition_uses_wine()) {
                                      return no_wine();
                                  }
                                  return choose(context, fs::path(args["path"].get<std::string>()),
                                                launcher::ChosenFrom::listing);
                              }));
    calls.push_back({"wine.chooseFolder",
                     CallKind::host_operation,
                     {},
                     [&context](const json&, CallReply reply) {
                         choose_folder(context, webhost::answer_once(std::move(reply)));
                     }});
    return calls;
}

json prefix_listing(const launcher::PrefixChoice& choice) {
    json prefixes = json::array();
    for (const auto& candidate : choice.candidates) {
        prefixes.push_back(json(launcher::to_json(candidate)));
    }
    return {{"supported", platform::edition_uses_wine()}, {"prefixes", std::move(prefixes)}};
}

bool asks_for_wine_prefixes(const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--wine-prefixes") != arguments.end();
}

int print_wine_prefixes(const launcher::PrefixChoice& choice, std::ostream& out) {
    for (const auto& candidate : choice.candidates) {
        out << launcher::prefix_json_line(candidate) << '\n';
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace nimbo::app
