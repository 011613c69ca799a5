// The benchmark's extractor: unpacks an archive with our ZIP reader, as the
// installation does.
#include <cstdio>

#include "archive/extract.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE TARGET\n", argv[0]);
        return 2;
    }
    auto archive = nimbo::archive::ZipArchive::open_file(argv[1]);
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.error().message.c_str());
        return 1;
    }
    auto extracted = nimbo::archive::extract_all(*archive, argv[2]);
    if (!extracted) {
        std::fprintf(stderr, "%s\n", extracted.error().message.c_str());
        return 1;
    }
    return 0;
}
