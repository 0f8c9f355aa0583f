// Deleting one file (see deletefile.h).
//
// A file's own permission bits do not decide whether it can be deleted here,
// so the protected-file question works on the attributes as read and the file
// is never changed before it goes: a cancelled question leaves it untouched.
#include "fileops/deletefile.h"

#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {
constexpr int kSkipButton = 3; // of "&Delete;&All;&Skip;&Cancel"
} // namespace

bool DeleteStepCancelled(HWND progress, const std::string &name) {
    SetProgressText(progress, "\r" + TextById(texts::kDeleteCaption) + ShortenPath(name));
    // Lets a cancel still waiting in the message queue take effect before the flag is read below.
    ProcessPendingMessages();
    if (!AskProgressCancelled(progress))
        return false;
    OpBeep(48);
    MessageBox(progress, TextById(texts::kUserAbort), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

int AskEraseUntrashable(HWND owner, const std::string &name, int err, uint32_t &flags) {
    if (flags & CF_ERASE_UNTRASHABLE)
        return 101;
    OpBeep(48);
    // Enter skips: deleting for good takes a deliberate choice.
    int answer = AskButtonBox(
        owner, FormatTextV(TextById(texts::kNotTrashable), ShortenPath(name), FsErrorText(err)),
        TextById(texts::kDeleteAllSkipCancel), kSkipButton);
    if (answer == 102) {
        // Stored in the caller's flags, so the check at the top answers 101 for the rest of the
        // run without a box.
        flags |= CF_ERASE_UNTRASHABLE;
        return 101;
    }
    // Anything but 101 and 103, such as a closed box, becomes 104, so callers have three answers
    // to handle.
    return answer == 101 || answer == 103 ? answer : 104;
}

namespace {

// Returns 0, 1 or -1 as DeleteOneFile does. `lastErr` keeps the error of the last attempt even
// when 0 is returned; with 0 it is the one thing that tells a deleted file from one skipped after
// an error.
int DeleteOneFileAt(HWND &progress, const std::string &fileName, bool recycle, uint32_t &flags,
                    int &lastErr) {
    if (DeleteStepCancelled(progress, fileName))
        return -1;
    uint16_t attr = GetFileAttr(fileName, &lastErr);
    if (lastErr != FS_OK) {
        // A name whose attributes cannot be read may still be found by a search. It is then
        // deleted as a file without attributes, so no protected-file question comes up; a name the
        // search misses too ends the run.
        TFindEntry e;
        lastErr = FindFirstEntry(fileName, 0x37, e);
        bool found = lastErr == FS_OK;
        FindCloseEntry(e);
        if (!found) {
            MessageBox(progress,
                       FormatTextV(TextById(texts::kFileNameNotFound), ShortenPath(fileName)),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            return -1;
        }
        attr = 0;
    }
    // Only attributes not yet answered for count. A hidden read-only file with
    // CF_HIDSYS_CONFIGURED set still gets the read-only question; with neither flag set it gets
    // one question, the hidden/system one, and All then sets only that flag.
    uint16_t effective = attr & (FA_READONLY | FA_HIDDEN | FA_SYSTEM);
    if (flags & CF_READONLY_CONFIGURED)
        effective &= ~FA_READONLY;
    if (flags & CF_HIDSYS_CONFIGURED)
        effective &= ~(FA_HIDDEN | FA_SYSTEM);
    if (effective != 0) {
        bool hidSys = effective & (FA_HIDDEN | FA_SYSTEM);
        OpBeep(48);
        int answer = AskButtonBox(
            progress,
            FormatTextV(TextById(hidSys ? texts::kDeleteHiddenOrSystem : texts::kDeleteReadOnly),
                        ShortenPath(fileName)),
            TextById(texts::kDeleteAllSkipCancel));
        if (answer == 104 || answer == 2)
            return -1;
        if (answer == 103)
            return 1;
        if (answer == 102)
            flags |= hidSys ? CF_HIDSYS_CONFIGURED : CF_READONLY_CONFIGURED;
    }
    // Goes round again for two reasons: Retry, or a switch from the Trash to deleting for good.
    for (;;) {
        lastErr = EraseFile(fileName, recycle);
        if (lastErr == FS_OK)
            return 0;
        if (recycle && lastErr != FS_FILE_NOT_FOUND && lastErr != FS_PATH_NOT_FOUND) {
            // The trash refused it: deleting for good instead needs the
            // user's word, given here or once for the run.
            switch (AskEraseUntrashable(progress, fileName, lastErr, flags)) {
            case 101:
                // `recycle` is this call's own copy, so the next file tries the Trash first again.
                recycle = false;
                continue;
            case 103:
                return 1;
            default:
                return -1;
            }
        }
        if (flags & CF_SKIP_ALL)
            return 0;
        int textId = lastErr == FS_SHARING_VIOLATION ? texts::kAccessDenied : texts::kFileInUse;
        OpBeep(48);
        int answer = AskButtonBox(progress, FormatTextV(TextById(textId), ShortenPath(fileName)),
                                  BuildRetryButtonList());
        // The numbers mean other things here than in the boxes above: 101 skips this file, 102
        // tries again, 103 skips every later failure too.
        if (answer == 101)
            return 0;
        if (answer == 103) {
            flags |= CF_SKIP_ALL;
            return 0;
        }
        if (answer != 102)
            return -1;
    }
}

} // namespace

int DeleteOneFile(HWND &progress, const std::string &fileName, bool recycle, uint32_t &flags,
                  int *err) {
    int lastErr = FS_OK;
    const int r = DeleteOneFileAt(progress, fileName, recycle, flags, lastErr);
    // Written on every outcome, also when the run is aborted.
    if (err != nullptr)
        *err = lastErr;
    return r;
}
