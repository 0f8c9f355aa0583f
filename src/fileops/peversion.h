// Reads the version resource of a Windows executable (fixed version and
// texts) from the file itself (PE format), without running or loading it. A file that is no PE
// image or has no version resource has no version.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PeFixedVersion {
    uint32_t fileVersionMS = 0; // major << 16 | minor
    uint32_t fileVersionLS = 0; // build << 16 | revision
};

// `linuxPath` is read as a regular file only. False when the file holds no
// readable version resource; `out` is left at zero then.
bool ReadPeFixedVersion(const std::string &linuxPath, PeFixedVersion &out);
// The same over bytes already in memory (the whole image).
bool ParsePeFixedVersion(const std::string &image, PeFixedVersion &out);

// The whole version resource (the VS_VERSIONINFO block) of a PE image.
bool ReadPeVersionBlock(const std::string &linuxPath, std::string &block);
bool ParsePeVersionBlock(const std::string &image, std::string &block);
// A text value of a version block by its path, such as
// "\StringFileInfo\040904E4\CompanyName" (keys without regard to case), in
// UTF-8. False when the block has no such value.
bool VerQueryText(const std::string &block, const std::string &path, std::string &text);
// The pairs of "\VarFileInfo\Translation": language, code page.
std::vector<std::pair<uint16_t, uint16_t>> VerTranslations(const std::string &block);
