// Copying one file inside a copy or move run: opens the source, creates the
// target (asking about an existing, protected or unwritable target), copies
// the bytes while it drives the progress bar, and gives the target the
// source's permission bits and modification time. An existing target is only
// ever replaced through the file system layer's replacing primitive, so a
// failure or cancel leaves the old target as it was; a new target that fails
// is removed. A symbolic link is copied as a link. For a move the source is
// deleted only after the copy is complete and on disk.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

// Operations of a copy request.
enum CopyOperation : int { OpCopy = 1, OpMove = 3, OpShortcut = 4 };

// Results of CopyOneFile.
enum CopyResult : int {
    CR_DONE = 0,
    CR_SKIPPED = 1,          // the run goes on
    CR_SAME_OR_PROTECTED = -1, // same file, or a protected-target question cancelled
    CR_CANCELLED = -2,       // cancelled in a question
    CR_WRITE_CANCELLED = -3, // cancelled after a write failure
    CR_ABORTED = -4,         // Cancel in the progress window, or a read/write error
};

// Copies (operation 1) or moves (3) `source` to `target` (full program paths;
// `target` may change through Rename). `flags` is the run's ConfirmFlags.
// With `postPercent` the item percent is posted instead of sent.
int CopyOneFile(HWND &progress, const std::string &source, std::string &target, int operation,
                bool preallocate, uint32_t &flags, bool postPercent);

// Size of the copy steps between progress reports and cancel checks.
inline constexpr int64_t kCopyStep = 8 << 20;
