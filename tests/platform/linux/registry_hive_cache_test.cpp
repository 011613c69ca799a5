#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/linux/hive_cache.hpp"
#include "support/temp_dir.hpp"

namespace nimbo::platform::linux_edition {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A registry file whose key "Software\Game" holds "a" and "b", both `number`;
// every version has the same size.
std::string hive(unsigned number) {
    char values[64];
    std::snprintf(values, sizeof values, "\"a\"=dword:%08x\n\"b\"=dword:%08x\n", number, number);
    return std::string("WINE REGISTRY Version 2\n\n[Software\\\\Game] 1\n") + values +
           "\n[Other] 1\n\"w\"=dword:1\n";
}

// "a" of the key as text, or the error that opening it gave.
std::string number_in(HiveCache& cache, const fs::path& file) {
    auto key = cache.key(file, u"Software\\Game");
    if (!key) {
        return "error " + std::to_string(static_cast<long>(key.error()));
    }
    const RegistryValue* value = (*key)->find_value(u"a");
    return value == nullptr ? "no value" : std::to_string(value->data.at(0));
}

// Wine's way of saving: a new file renamed over the old one.
void replace(const fs::path& file, const std::string& text) {
    const fs::path next = file.string() + ".new";
    testing::write_file(next, text);
    fs::rename(next, file);
}

TEST(HiveCache, ReadsAnUnchangedFileOnce) {
    testing::TempDir dir;
    const auto file = dir / "system.reg";
    testing::write_file(file, hive(1));
    HiveCache cache(0ns);

    auto game = cache.key(file, u"Software\\Game");
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(cache.key(file, u"SOFTWARE\\\\game\\"), game);  // any spelling of the same key
    EXPECT_TRUE(cache.key(file, u"other").has_value());
    EXPECT_EQ(cache.key(file, u"Software\\Game"), game);  // another key read later leaves it
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cache.key(file, u"Software\\Missing"),
                  std::unexpected(RegistryError::file_not_found));
    }

    // A file written moments ago may change again without a new time stamp:
    // until it is older than the settle time it is read at every call.
    HiveCache wary(1h);
    auto first = wary.key(file, u"Software\\Game");
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(wary.key(file, u"Software\\Game"), first);
}

// Each change keeps the size, and the modification time where it can, so
// that only what the change cannot keep tells the versions apart.
TEST(HiveCache, SeesEveryWayTheFileChanges) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds settle_time;
        std::function<void(const fs::path&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"renamed over, with the old modification time", 0ns,
         [](const fs::path& file) {
             const auto time = fs::last_write_time(file);
             const fs::path next = file.string() + ".new";
             testing::write_file(next, hive(2));
             fs::last_write_time(next, time);
             fs::rename(next, file);
         },
         "2"},
        {"rewritten in place with another modification time", 0ns,
         [](const fs::path& file) {
             const auto time = fs::last_write_time(file);
             testing::write_file(file, hive(2));
             fs::last_write_time(file, time + 1s);
         },
         "2"},
        {"rewritten in place with the same modification time, just after it was written",
         default_hive_settle_time,
         [](const fs::path& file) {
             const auto time = fs::last_write_time(file);
             testing::write_file(file, hive(2));
             fs::last_write_time(file, time);
         },
         "2"},
        {"removed", 0ns, [](const fs::path& file) { fs::remove(file); }, "error 2"},
        {"replaced by a folder", 0ns,
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         },
         "error 5"},
    };
    for (const auto& [name, settle_time, change, expected] : cases) {
        SCOPED_TRACE(name);
        testing::TempDir dir;
        const auto file = dir / "system.reg";
        testing::write_file(file, hive(1));
        fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
        HiveCache cache(settle_time);
        ASSERT_EQ(number_in(cache, file), "1");
        change(file);
        EXPECT_EQ(number_in(cache, file), expected);
        EXPECT_EQ(number_in(cache, file), expected);

        fs::remove_all(file);
        replace(file, hive(3));
        EXPECT_EQ(number_in(cache, file), "3");
    }
}

// A file much bigger than what is read at a time, with a section bigger than
// that too: every key and value comes whole, wherever the pieces were cut.
TEST(HiveCache, ReadsAFileBiggerThanItsPieces) {
    constexpr unsigned keys = 7000;
    constexpr unsigned values = 16000;
    std::string text = "WINE REGISTRY Version 2\n";
    char line[96];
    for (unsigned i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line, "\n[Software\\\\Many\\\\Key%u] 1\n\"v\"=dword:%x\n", i, i);
        text += line;
    }
    text += "\n[Software\\\\Huge] 1\n";
    for (unsigned i = 0; i < values; ++i) {
        std::snprintf(line, sizeof line, "\"v%u\"=dword:%x\n", i, i);
        text += line;
    }
    testing::TempDir dir;
    const auto file = dir / "system.reg";
    testing::write_file(file, text);
    HiveCache cache(0ns);

    auto many = cache.key(file, u"Software\\Many");
    ASSERT_TRUE(many.has_value());
    ASSERT_EQ((*many)->subkeys.size(), keys);
    unsigned whole = 0;
    for (const auto& key : (*many)->subkeys) {
        const unsigned number = std::stoul(std::string(key.name.begin() + 3, key.name.end()));
        const RegistryValue* value = key.find_value(u"v");
        whole += value != nullptr && value->data.at(0) == (number & 0xFF) &&
                 value->data.at(1) == (number >> 8);
    }
    EXPECT_EQ(whole, keys);
    auto huge = cache.key(file, u"Software\\Huge");
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ((*huge)->values.size(), values);
    EXPECT_NE((*huge)->find_value(u"v15999"), nullptr);
}

// A hive that is no regular file is unreadable: a FIFO is never waited on
// (its writer here hands it a hive, which a reader that waited would take), and
// a link to /dev/zero is never read without end.
TEST(HiveCache, AHiveThatIsNoRegularFileIsUnreadable) {
    testing::TempDir dir;
    const auto fifo = dir / "fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::jthread writer([&fifo] {
        // A reader that opens and leaves at once makes the write fail, not
        // the process end.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        if (fd >= 0) {
            const std::string text = hive(1);
            [[maybe_unused]] const auto written = write(fd, text.data(), text.size());
            close(fd);
        }
    });
    std::filesystem::create_symlink("/dev/zero", dir / "zero.reg");
    HiveCache cache(0ns);
    EXPECT_EQ(cache.key(fifo, u"Software\\Game"), std::unexpected(RegistryError::access_denied));
    EXPECT_EQ(cache.key(dir / "zero.reg", u"Software\\Game"),
              std::unexpected(RegistryError::access_denied));
    // Lets the writer go, whether or not it met the cache.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    close(reader);
}

// A hive or one of its sections larger than the bounds is unreadable, as a
// whole: no key of it is answered from part of the file.
TEST(HiveCache, AHiveBeyondItsBoundsIsUnreadable) {
    testing::TempDir dir;
    const auto file = dir / "system.reg";
    std::string long_section = "WINE REGISTRY Version 2\n\n[Software\\\\Game] 1\n";
    for (int i = 0; long_section.size() < 4096; ++i) {
        long_section += "\"v" + std::to_string(i) + "\"=dword:1\n";
    }
    long_section += "\n[Other] 1\n";
    struct Case {
        const char* name;
        std::string text;
        HiveLimits limits;
        bool readable;
    };
    const Case cases[] = {
        {"within both bounds", hive(1), {.max_file_bytes = 4096, .max_section_bytes = 4096}, true},
        {"a file over its bound",
         hive(1),
         {.max_file_bytes = 64, .max_section_bytes = 4096},
         false},
        {"a section within its bound",
         long_section,
         {.max_file_bytes = 1 << 20, .max_section_bytes = 8192},
         true},
        {"a section over its bound",
         long_section,
         {.max_file_bytes = 1 << 20, .max_section_bytes = 2048},
         false},
    };
    for (const auto& [name, text, limits, readable] : cases) {
        testing::write_file(file, text);
        HiveCache cache(0ns, limits);
        const auto key = cache.key(file, u"Software\\Game");
        EXPECT_EQ(key.has_value(), readable) << name;
        if (!readable) {
            EXPECT_EQ(key, std::unexpected(RegistryError::access_denied)) << name;
        }
    }
}

// Keys handed out stay whole while other threads read the file again after
// each change; "a" and "b" always come from the same version.
TEST(HiveCache, ThreadsShareItWhileTheFileIsReplaced) {
    testing::TempDir dir;
    const auto file = dir / "system.reg";
    testing::write_file(file, hive(0));
    HiveCache cache(0ns);
    constexpr unsigned versions = 40;
    std::atomic<bool> done = false;
    std::atomic<int> mixed = 0;
    std::atomic<int> failed = 0;
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 3; ++i) {
            readers.emplace_back([&] {
                while (!done) {
                    auto key = cache.key(file, u"Software\\Game");
                    if (!key) {
                        ++failed;
                        continue;
                    }
                    const RegistryValue* a = (*key)->find_value(u"a");
                    const RegistryValue* b = (*key)->find_value(u"b");
                    if (a == nullptr || b == nullptr || a->data != b->data) {
                        ++mixed;
                    }
                }
            });
        }
        for (unsigned version = 1; version <= versions; ++version) {
            replace(file, hive(version));
            std::this_thread::sleep_for(1ms);
        }
        done = true;
    }
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(number_in(cache, file), std::to_string(versions));
}

}  // namespace
}  // namespace nimbo::platform::linux_edition
