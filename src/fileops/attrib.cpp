// Changing attributes and times (see attrib.h).
#include "fileops/attrib.h"

#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/fsposix.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// Masks both the old and the new attribute byte in ApplyAttributeChange, so that other bits such
// as FA_DIRECTORY neither count as a difference nor reach SetFileAttr.
constexpr uint8_t kChangeable = FA_READONLY | FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE;
constexpr int kListedFailures = 10;

// The stamp the entry gets: all of the new one, or its date or its time
// combined with the entry's own.
uint32_t NewStamp(const AttributeSwitches &sw, int64_t mtimeNs) {
    // Modes 1 and 2 splice two DOS stamps, date in the high word and time in the low one. With a
    // wanted 0x58A16000 and an own 0x56214800, mode 1 gives 0x58A14800 and mode 2 gives
    // 0x56216000.
    const uint32_t wanted = uint32_t(sw.newDateTime);
    timespec ts{time_t(mtimeNs / 1000000000), long(mtimeNs % 1000000000)};
    // Division truncates toward zero, so a time before 1970 can leave a negative remainder, which
    // a timespec must not hold. For -1,500,000,000 ns the parts -1 s and -500,000,000 ns become -2
    // s and 500,000,000 ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        --ts.tv_sec;
    }
    const uint32_t own = TimespecToDosStamp(ts);
    switch (sw.dateTimeMode) {
    case 1:
        return (wanted & 0xFFFF0000u) | (own & 0xFFFFu);
    case 2:
        return (own & 0xFFFF0000u) | (wanted & 0xFFFFu);
    default:
        return wanted;
    }
}

int64_t StampToNs(uint32_t stamp) {
    const timespec ts = DosStampToTimespec(stamp);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Failed(AttributeRun &run, const std::string &name) {
    run.failed.push_back(name);
}

// Every entry of the selection that is no "..", in list order.
std::vector<const tfileitem *> ChosenEntries(int side, tfilecollection *list) {
    std::vector<const tfileitem *> chosen;
    for (int i = 0; list && i < list->Count(); ++i)
        if (IsPanelItemSelected(side, i) && !IsDotEntry(list->At(i)->GetNameText()))
            chosen.push_back(list->At(i));
    return chosen;
}

// The number in the text counts every failure, but only the first ten names are listed: 13
// failures give "13", ten names and a closing "...".
void TellFailures(HWND owner, const std::vector<std::string> &failed) {
    if (failed.empty())
        return;
    std::string text = FormatTextArgs(TextById(texts::kAttributesNotChanged), int(failed.size()));
    for (size_t i = 0; i < failed.size() && i < size_t(kListedFailures); ++i)
        text += "\r" + ShortenPath(failed[i]);
    if (failed.size() > size_t(kListedFailures))
        text += "\r...";
    OpBeep(48);
    MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

// Time and attributes are two separate steps: a failed time change does not stop the attribute
// step, and `name` is recorded once at the end for both. A name that cannot be mapped or found is
// recorded at once and nothing is tried.
void ApplyAttributeChange(const std::string &name, AttributeRun &run, bool insideWalk) {
    const AttributeSwitches &sw = run.sw;
    std::string linux;
    FsStat st;
    if (!FsToLinux(name, linux) || FsLinkStatPath(linux, st) != 0) {
        Failed(run, name);
        return;
    }
    const bool ownLink = insideWalk && st.isLink;
    bool ok = true;
    if (sw.dateTimeMode != 0 && sw.newDateTime != -1) {
        // Modes 1 and 2 keep half of the existing stamp, so a link that stands for its target
        // needs the target's time here. A dangling link falls back to its own.
        FsStat target = st;
        if (!ownLink && st.isLink && FsStatPath(linux, target) != 0)
            target = st;
        const int64_t ns = StampToNs(NewStamp(sw, target.mtimeNs));
        ok = FsSetPathMTime(linux, ns, !ownLink) == 0;
    }
    if (!ownLink && (sw.set | sw.clear) != 0) {
        int err = FS_OK;
        const uint16_t old = GetFileAttr(name, &err);
        if (err != FS_OK) {
            ok = false;
        } else {
            // Read only is set on files only: on a folder it would take the
            // write permission, so nobody could create or delete anything in
            // it, which a read-only folder never meant. Clearing it gives a
            // folder its write permission back.
            uint8_t set = sw.set;
            if (old & FA_DIRECTORY)
                set &= uint8_t(~FA_READONLY);
            // Clearing comes before setting, which is what lets `set` win. An entry with read-only
            // and archive, asked to clear read-only and set hidden, ends with archive and hidden.
            const uint8_t was = uint8_t(old & kChangeable);
            const uint8_t now = uint8_t(((was & ~sw.clear) | set) & kChangeable);
            if (now != was) {
                // The call stands before `ok` so that it still runs after a failed time change,
                // and that earlier failure is kept.
                ok = SetFileAttr(name, now) == FS_OK && ok;
            }
        }
    }
    if (!ok)
        Failed(run, name);
}

void ApplyAttributesInTree(const std::string &dir, AttributeRun &run) {
    std::vector<std::string> subdirs;
    TFindEntry e;
    int searchErr = FindFirstEntry(dir + "\\*", 0x37 | FIND_WITHOUT_STORED_BITS, e);
    // A folder with no matching entry is no failure. After any other error the folder is recorded
    // and the loop below does not run.
    if (searchErr != FS_OK && searchErr != FS_FILE_NOT_FOUND && searchErr != FS_NO_MORE_FILES)
        Failed(run, dir);
    for (; searchErr == FS_OK; searchErr = FindNextEntry(e)) {

        if (IsDotEntry(e.Name))
            continue;
        // The backslash separates folders in program paths, so a name containing one cannot be
        // addressed as a single component; it is reported and left alone.
        if (NameHasBackslash(e.Name)) {
            Failed(run, dir + "\\" + e.Name);
            continue;
        }
        const std::string full = dir + "\\" + e.Name;
        ApplyAttributeChange(full, run, true);
        if ((e.Attr & FA_DIRECTORY) && !e.IsLink && !run.treeView)
            subdirs.push_back(full);
    }
    FindCloseEntry(e);
    for (const std::string &sub : subdirs) {
        // A folder's own change comes after its content, so that a
        // read-only folder is made so only once it was walked.
        ApplyAttributesInTree(sub, run);
    }
}

void ChangeAttributes(const PanelRequest &request, const AttributesDialogFunc &ask) {
    if (!request.Valid())
        return;
    const HWND owner = request.owner;
    const int side = request.side;
    if (IsArchivePanel(side)) {
        OpBeep(48);
        MessageBox(owner, TextById(texts::kNotForPackedFiles), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    tfilecollection *list = request.panel->collection.get();
    const int count = SelectOrCaretItem(owner, side, list);
    if (count < 0)
        return;
    AttributeRun run;
    AttributeSwitches &sw = run.sw;
    std::vector<const tfileitem *> chosen = ChosenEntries(side, list);
    if (count == 1 && chosen.size() == 1) {
        const tfileitem *item = chosen.front();
        if (!item->IsDirectory()) {
            sw.newDateTime = item->DateTime;
            const uint8_t attr = item->GetAttr();
            // Each of the four bits lands in exactly one mask: a file with only the archive bit
            // starts with `set` = FA_ARCHIVE and the other three in `clear`.
            for (uint8_t bit : {FA_ARCHIVE, FA_READONLY, FA_HIDDEN, FA_SYSTEM})
                (attr & bit ? sw.set : sw.clear) |= bit;
        }
    }
    const bool asked = ask && ask(owner, sw) == 1;
    if (!asked || ((sw.set | sw.clear) == 0 && sw.dateTimeMode == 0)) {
        UndoCaretSelection(owner, side);
        return;
    }
    FileOpsHooks &hooks = FileOpsHooksRef();
    if (hooks.hourglass)
        hooks.hourglass(true);
    run.treeView = request.panel->viewMode == ViewTree;
    const std::string base = GetPanelRawPath(side);
    for (const tfileitem *item : chosen) {
        std::string full = base;
        if (full.empty() || full.back() != '\\')
            full += '\\';
        full += item->GetNameText();
        // A selected folder is changed after what lies below it, and a link to a folder is not
        // walked.
        if (item->IsDirectory() && sw.recurse && !item->IsLink)
            ApplyAttributesInTree(full, run);
        ApplyAttributeChange(full, run);
    }
    // When both panels show the same folder, both must be reread, or the other one would keep the
    // old attributes on screen.
    const bool both = CompareNoCase(GetPanelPath(side), GetPanelPath(1 - side)) == 0;
    SendMessage(owner, UM_REFRESH, both ? 3u : unsigned(RefreshBitOfSide[side]), 0);
    if (hooks.flushTreeCache)
        hooks.flushTreeCache();
    if (hooks.hourglass)
        hooks.hourglass(false);
    TellFailures(owner, run.failed);
    UndoCaretSelection(owner, side);
}
