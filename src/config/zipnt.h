// Recognising the builds of the ZIP-NT packer by their contents: a weighted
// sum over 1024-byte blocks and the file's length name the known builds.
#pragma once

#include <cstdint>
#include <string>

enum class ZipNtKind {
    Unreadable, // the file cannot be read
    Unknown,    // none of the known builds
    Usable,     // ZIP-NT 2.0.1 as it is (variant 1, or 3 for the short build)
    Later,      // a later version that takes quoted names (variant 2)
    NeedsPatch, // ZIP-NT 2.0.1 that fails on names with blanks unless patched
};

struct ZipNtBuild {
    ZipNtKind kind = ZipNtKind::Unknown;
    int variant = 0; // the "zipnt" value the build stands for (0 none)
};

// The sum the builds are known by: for every block of 1024 bytes the sum of
// (i + 1) * byte[i] over its bytes i = 0, 1, ..., added up in 32 bits that
// wrap around.
uint32_t ZipNtChecksum(const std::string &data);
// The build a file's contents and length stand for.
ZipNtBuild ClassifyZipNt(uint32_t sum, uint64_t length);
// Reads the program at `linuxPath` (a regular file) and classifies it.
ZipNtBuild IdentifyZipNt(const std::string &linuxPath);
