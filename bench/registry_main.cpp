// Reading and looking up a Wine registry file whose keys are wide rather than
// deep: one key with N subkeys (one section each, as Wine writes them), and
// one key with N values. Prints the time to read each file and to look up
// every name once; both should grow about linearly with N.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/wine_registry_file.hpp"

namespace {

using nimbo::platform::linux_edition::read_wine_registry_key;
using nimbo::platform::linux_edition::WineRegistryKey;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string name_of(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "Item%06d", index);
    return name;
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Reads `text`, then finds each name with `find` in another letter case.
template <typename Find>
void measure(const char* what, const std::string& text, int count, Find find) {
    const auto read_start = Clock::now();
    auto key = read_wine_registry_key(text, u"Wide");
    const double read_time = seconds_since(read_start);
    if (!key) {
        std::fprintf(stderr, "%s: the key was not read\n", what);
        std::exit(1);
    }
    const auto lookup_start = Clock::now();
    int found = 0;
    for (int i = 0; i < count; ++i) {
        found += find(*key, wide("ITEM" + name_of(i).substr(4))) ? 1 : 0;
    }
    const double lookup_time = seconds_since(lookup_start);
    if (found != count) {
        std::fprintf(stderr, "%s: found %d of %d names\n", what, found, count);
        std::exit(1);
    }
    std::printf("%-22s %7.1f KB  read %8.3f s  %d lookups %8.3f s\n", what,
                static_cast<double>(text.size()) / 1000, read_time, count, lookup_time);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {15'000, 30'000, 60'000};
    }
    for (const int count : counts) {
        std::string siblings = "WINE REGISTRY Version 2\n\n";
        std::string values = "WINE REGISTRY Version 2\n\n[Wide] 1\n";
        for (int i = 0; i < count; ++i) {
            siblings += "[Wide\\\\" + name_of(i) + "] 1\n";
            values += "\"" + name_of(i) + "\"=dword:1\n";
        }
        const std::string label = std::to_string(count);
        measure((label + " subkeys").c_str(), siblings, count,
                [](const WineRegistryKey& key, const std::u16string& name) {
                    return key.find_subkey(name) != nullptr;
                });
        measure((label + " values").c_str(), values, count,
                [](const WineRegistryKey& key, const std::u16string& name) {
                    return key.find_value(name) != nullptr;
                });
    }
    return 0;
}
