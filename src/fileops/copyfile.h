// Copying one file inside a copy or move run: opens the source, makes the
// target (asking about an existing, protected, locked or unwritable target),
// copies the bytes while it drives the progress bar, and gives the target
// what `cp -a` keeps of the source (mode, times, extended attributes, ACLs,
// holes, the owner where allowed).
//
// The target content is written beside its name and gets the name only when
// it is complete (the file system layer's staged files): a failure, a cancel
// or a kill leaves an existing target as it was and no partial file under
// the final name. A symbolic link is copied as a link; a target that is a
// link is replaced as a link, never written through. For a move the source is
// deleted only after its copy is complete and on disk, and only when it is
// still the file that was copied.
#pragma once

#include "platform/core/fsposix.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Operations of a copy request.
enum CopyOperation : int { OpCopy = 1, OpMove = 3, OpShortcut = 4 };

// Results of CopyOneFile.
enum CopyResult : int {
    CR_DONE = 0,
    CR_SKIPPED = 1,            // the run goes on
    CR_SAME_OR_PROTECTED = -1, // same file, or a protected-target question cancelled
    CR_CANCELLED = -2,         // cancelled in a question
    CR_WRITE_CANCELLED = -3,   // cancelled after a write failure
    CR_ABORTED = -4,           // Cancel in the progress window, or a read/write error
};

// What one copy or move run keeps across its files: the items it had to
// leave out and why (told to the user when the run ends), the target folders
// it has already cleaned of temporary files that killed runs left, and facts
// that every file of a folder or file system shares.
struct CopyRunState {
    struct Skipped {
        std::string name;   // program path
        std::string reason; // the system's or the program's words
    };
    std::vector<Skipped> skipped;
    // What the run knows of each target folder (Linux form) it has cleaned.
    struct TargetFolder {
        FsAttrStore store = FsAttrStore::Unknown; // where its file system keeps DOS bits
        bool ownerKnown = false; // new files in it belong to uid/gid (no setgid folder)
        uid_t uid = 0;
        gid_t gid = 0;
    };
    std::map<std::string, TargetFolder> swept;
    std::map<dev_t, FsAttrStore> attrStores; // where each file system keeps DOS bits
    std::string cdDir;                       // last folder asked whether it is on a CD-ROM
    bool cdAnswer = false;

    void NoteSkipped(const std::string &name, const std::string &reason) {
        skipped.push_back({name, reason});
    }
};

// Writes a shortcut (a desktop entry) named `link` that points to `source`
// (full program paths). An existing `link` without CF_OVERWRITE_ALL in
// `flags` asks OverwritePrompt (no Rename, no Append): Cancel or the close
// box give -3, "All" sets CF_OVERWRITE_ALL, "Skip" gives 1. A missing
// shortcut library says "The file QVSCUT32.DLL to create a shortcut was
// not found!" and gives -2; a failed write "Couldn't create shortcut!" and
// -1. 0 when the shortcut was written.
int CreateShortcutFile(HWND owner, const std::string &source, const std::string &link,
                       uint32_t &flags);
// The summary at the end of a run that left items out: `header` (a text
// with one %i for the number of items), then each item with its reason,
// the first ten by name and the rest counted. Nothing when `items` is empty.
void TellLeftOut(HWND owner, const std::string &header,
                 const std::vector<CopyRunState::Skipped> &items);

// Copies (operation 1) or moves (3) `source` to `target` (full program paths;
// `target` may change through Rename). `flags` is the run's ConfirmFlags.
// With `postPercent` the item percent is posted instead of sent. `run` (may
// be null) collects what the run left out.
int CopyOneFile(HWND &progress, const std::string &source, std::string &target, int operation,
                bool preallocate, uint32_t &flags, bool postPercent, CopyRunState *run = nullptr);

// Size of the copy steps between progress reports and cancel checks.
inline constexpr int64_t kCopyStep = 8 << 20;

// What a target problem's question decided.
enum class TargetAnswer { Retry, Skip, Abort, Rename };
// Asks what to do when `target` cannot be made or written (`err` the layer's
// error, `sysErr` the system's): a full disk says "Disk is full!", a denied
// or locked target and a too long path offer Skip, Retry, Abort and Rename,
// a write-protected one Retry and Cancel, anything else the system's reason
// with Retry and Cancel. On Rename `target` holds the new name.
TargetAnswer AskTargetProblem(HWND progress, std::string &target, int err, int sysErr);

// The words for the FS_LOST_* bits of FsCopyMetadata ("owner, times").
std::string LostMetadataText(unsigned lost);

// A move is about to drop `source`, whose copy lacks the `lost` metadata
// (FS_LOST_* bits; the times alone do not count, every file system keeps
// them in its own precision). Asked once per run: Continue and Skip stand
// for the rest of it (CF_LOSS_CONTINUE, CF_LOSS_SKIP in `flags`). A skipped
// source is noted in `run`.
enum class LossAnswer { Go, Skip, Abort };
LossAnswer AskMoveLoss(HWND progress, const std::string &source, unsigned lost, uint32_t &flags,
                       CopyRunState &run);
