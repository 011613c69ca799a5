#pragma once
#include <string>

namespace nimbo::archive {

enum class ArchiveErrorKind {
    io,            // the archive or an output file could not be read or written
    not_a_zip,     // no end of central directory record
    unsupported,   // split archives, encryption, unknown methods
    corrupt,       // a record or a compressed stream is malformed
    truncated,     // the data ends before the record or stream does
    crc_mismatch,  // the decompressed bytes do not match their CRC-32
};

struct ArchiveError {
    ArchiveErrorKind kind;
    std::string message;
};

}  // namespace nimbo::archive
