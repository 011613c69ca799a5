// The main of every fuzz target. Under afl-fuzz it is a fork server with a
// persistent loop around LLVMFuzzerTestOneInput, and the coverage GCC's
// -fsanitize-coverage=trace-pc reports becomes AFL++'s edge map. Started by
// hand it replays the files (or folders of files) it is given, once each:
// that is how the corpora run as tests.
//
// This file itself is built without coverage: the hook below must not call
// itself.
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The linker's symbol at the start of the executable: edges are numbered by
// their offset from it, so they stay the same whichever address the
// program is loaded at.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace {

// AFL++'s protocol: the map's size and shared-memory variable, the fork
// server's descriptors, and the text that tells afl-fuzz the target loops.
constexpr std::size_t map_size = std::size_t{1} << 16;
constexpr const char* shared_memory_variable = "__AFL_SHM_ID";
constexpr int control_fd = 198;
constexpr int status_fd = 199;
[[gnu::used]] const char persistent_signature[] = "##SIG_AFL_PERSISTENT##";

// Inputs per forked child before a fresh one starts: long enough to save the
// forks, short enough that a slow leak cannot pile up.
constexpr int persistent_rounds = 10000;
// afl-fuzz writes no larger inputs by default.
constexpr std::size_t max_input_size = std::size_t{1} << 20;

// Until afl-fuzz hands over its map (or when there is none), edges land here.
unsigned char private_map[map_size];
unsigned char* edge_map = private_map;
thread_local std::uintptr_t previous_location = 0;

void attach_map(const char* id) {
    void* shared = shmat(std::atoi(id), nullptr, 0);
    if (shared == reinterpret_cast<void*>(-1)) {
        std::perror("fuzz driver: shmat");
        std::_Exit(1);
    }
    edge_map = static_cast<unsigned char*>(shared);
}

bool write_word(int fd, std::uint32_t value) {
    return write(fd, &value, sizeof value) == sizeof value;
}

// The fork server. Returns only in a child that is to run inputs; the server
// itself ends when afl-fuzz goes away. A child stopped by its persistent loop
// is resumed instead of forking a new one.
void serve_forks() {
    if (!write_word(status_fd, 0)) {
        return;  // no fork server wanted: run the inputs in this process
    }
    pid_t child = -1;
    bool child_stopped = false;
    while (true) {
        std::uint32_t was_killed = 0;
        if (read(control_fd, &was_killed, sizeof was_killed) != sizeof was_killed) {
            std::_Exit(0);
        }
        int status = 0;
        if (child_stopped && was_killed != 0) {
            child_stopped = false;
            waitpid(child, &status, 0);
        }
        if (child_stopped) {
            kill(child, SIGCONT);
            child_stopped = false;
        } else {
            child = fork();
            if (child < 0) {
                std::_Exit(1);
            }
            if (child == 0) {
                close(control_fd);
                close(status_fd);
                return;
            }
        }
        if (!write_word(status_fd, static_cast<std::uint32_t>(child)) ||
            waitpid(child, &status, WUNTRACED) < 0) {
            std::_Exit(1);
        }
        child_stopped = WIFSTOPPED(status);
        if (!write_word(status_fd, static_cast<std::uint32_t>(status))) {
            std::_Exit(1);
        }
    }
}

// afl-fuzz rewrites the input file behind standard input for every run.
std::vector<std::uint8_t> read_standard_input(std::vector<std::uint8_t>& buffer) {
    lseek(0, 0, SEEK_SET);
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t count = read(0, buffer.data() + size, buffer.size() - size);
        if (count <= 0) {
            break;
        }
        size += static_cast<std::size_t>(count);
    }
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)};
}

[[noreturn]] void fuzz_under_afl(const char* map_id) {
    attach_map(map_id);
    serve_forks();
    std::vector<std::uint8_t> buffer(max_input_size);
    for (int round = 0; round < persistent_rounds; ++round) {
        if (round > 0) {
            raise(SIGSTOP);  // the server reports this run and resumes us for the next
        }
        const auto input = read_standard_input(buffer);
        previous_location = 0;
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    // No exit handlers: the leak checker's report at the end of every child
    // would cost more than the runs.
    std::_Exit(0);
}

std::vector<std::filesystem::path> inputs_in(const std::filesystem::path& argument) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(argument)) {
        for (const auto& item : std::filesystem::recursive_directory_iterator(argument)) {
            if (item.is_regular_file()) {
                files.push_back(item.path());
            }
        }
        std::ranges::sort(files);
    } else {
        files.push_back(argument);
    }
    return files;
}

// Replays each named file (folders: every file below them) once. A crash or
// a sanitizer's report ends the program with the file's name printed last.
int replay(int argc, char** argv) {
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "fuzz replay: %s does not exist\n", argv[i]);
            return 1;
        }
        for (const auto& file : inputs_in(argv[i])) {
            std::ifstream stream(file, std::ios::binary);
            const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(stream),
                                                  std::istreambuf_iterator<char>()};
            if (!stream.eof() && !stream) {
                std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
                return 1;
            }
            std::printf("%s (%zu bytes)\n", file.c_str(), input.size());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "fuzz replay: no input files\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}

}  // namespace

// The sanitizers' settings unless the environment says otherwise. A single
// allocation beyond this is a fault of its own: no input of these parsers
// needs that much, and a hostile header must not make them reserve it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name AddressSanitizer calls.
extern "C" [[gnu::used]] const char* __asan_default_options() {
    return "max_allocation_size_mb=256:allocator_may_return_null=0";
}

// GCC calls this at the start of every instrumented basic block. An edge is
// the pair (previous block, this block), hashed into the map the way AFL++'s
// own instrumentation does.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name GCC calls.
extern "C" __attribute__((no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
    const auto offset = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) -
                        reinterpret_cast<std::uintptr_t>(&__executable_start);
    const std::uintptr_t location =
        (static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull) >> (64 - 16);
    ++edge_map[location ^ previous_location];
    previous_location = location >> 1;
}

int main(int argc, char** argv) {
    if (const char* map_id = std::getenv(shared_memory_variable)) {
        fuzz_under_afl(map_id);
    }
    return replay(argc, argv);
}
