// Reads the fixed file version of a Windows executable from its own version
// resource (PE format), without running or loading it. A file that is no PE
// image or has no version resource has no version.
#pragma once

#include <cstdint>
#include <string>

struct PeFixedVersion {
    uint32_t fileVersionMS = 0; // major << 16 | minor
    uint32_t fileVersionLS = 0; // build << 16 | revision
};

// `linuxPath` is read as a regular file only. False when the file holds no
// readable version resource; `out` is left at zero then.
bool ReadPeFixedVersion(const std::string &linuxPath, PeFixedVersion &out);
// The same over bytes already in memory (the whole image).
bool ParsePeFixedVersion(const std::string &image, PeFixedVersion &out);
