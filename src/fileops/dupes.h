// The duplicate finder: reduces a Find Files result list to groups of files
// that are duplicates of each other by size, name (last component, without
// regard to case) and contents, in any combination ("same contents" implies
// "same size"). Contents are compared by MD5 digests (first 4096 bytes, then
// the whole file) and every group of equal digests is confirmed byte by byte
// before it is reported; a file that cannot be read is never a duplicate.
// Files inside archives are compared through temporary copies.
#pragma once

#include "fileops/findfiles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Md5Digest = std::array<uint8_t, 16>;

// 1 when only the first block was asked for and the file is shorter than
// 4096 bytes (that digest is then the whole file's), 0 otherwise, -1 when the
// file cannot be opened or read. `bytesRead` (may be null) counts the bytes.
int DigestFile(const std::string &file, Md5Digest &digest, bool firstBlockOnly,
               int64_t *bytesRead = nullptr);
// 0 equal, 1 different (or a read failed), -1 `a` cannot be opened, -2 `b`
// cannot be opened. `cancel` (may be null) is checked between blocks; a
// comparison cut short answers 1.
int CompareFilesExactly(const std::string &a, const std::string &b, int64_t *bytesRead = nullptr,
                        const bool *cancel = nullptr);

struct DupeOptions {
    bool sameName = true;
    bool sameSize = true;
    bool sameContents = false;
};

class DupeFinder {
  public:
    std::function<void(int percent)> onProgress; // when the percentage changes
    std::function<void()> poll;                  // between files; may set `cancel`
    bool cancel = false;
    int64_t bytesRead = 0;

    // Keeps in `found` only the groups of duplicates, each group's entries
    // together and its last one marked groupEnd; directories are dropped.
    // After a cancel, groups not yet compared by contents are dropped when
    // contents were asked for (they were never confirmed).
    void Run(std::vector<FoundFile> &found, DupeOptions options);

  private:
    // The groups of equal contents among `group` (each at least two files).
    std::vector<std::vector<FoundFile>> SplitByContents(std::vector<FoundFile> group);
    std::string LocalCopy(const FoundFile &f, int index);
    std::string workDir_;
};
