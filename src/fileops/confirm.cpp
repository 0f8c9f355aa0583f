// Confirmations and prompts of the file operations (see confirm.h).
#include "fileops/confirm.h"

#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "fileops/peversion.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {

// Makes a plain caption out of a button label: "&Rename" gives "Rename". Only the first "&" goes;
// a label without one comes back unchanged.
std::string StripFirstAmpersand(std::string s) {
    size_t amp = s.find('&');
    if (amp != std::string::npos)
        s.erase(amp, 1);
    return s;
}

std::string LowerAscii(std::string s) {
    for (char &c : s)
        c = LowerAsciiChar(c);
    return s;
}

// Text from the last "." of the name part, at most 4 characters, lower-cased.
std::string ExtensionKey(const std::string &name, size_t maxLen) {
    // The search for the dot is limited to the name part, so a dot in a folder name is never taken
    // for an extension.
    std::string_view leaf = LeafOf(name);
    size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // The dot counts towards maxLen: with 4, "SETUP.EXE" gives ".exe" and "page.html" gives
    // ".htm".
    return LowerAscii(std::string(leaf.substr(dot, maxLen)));
}

bool InVersionList(const std::string &name) {
    std::string ext = ExtensionKey(name, 4);
    // A name ending in "." yields just ".", which would be found in the list, hence the length
    // test. As the search is for a substring, a shortened extension such as ".sy" matches too.
    return ext.size() > 1 && std::string(kVersionExtensions).find(ext) != std::string::npos;
}

// Size and DOS stamp of an entry by a directory search; zeros when not found.
void LookUpSizeAndTime(const std::string &name, uint64_t &size, uint32_t &stamp) {
    TFindEntry e;
    if (FindFirstEntry(name, 0x37, e) == FS_OK) {

        size = e.Size;
        stamp = e.Time;
    } else {
        size = 0;
        stamp = 0;
    }
    FindCloseEntry(e);
}

std::string SideLine(uint64_t size, uint32_t stamp, const std::string &version) {
    // The version text is either empty or starts with its own ", ", so it is appended without a
    // separator.
    return std::string(10, ' ') + FormatInt64Grouped(int64_t(size)) + " Byte, " +
           FormatDosDate(stamp, true) + " " + FormatDosTime(stamp, true) + version;
}

// For a target that is a symbolic link: where it points, and that only the
// link is replaced, on a line of its own; nothing for any other target.
std::string LinkLine(const std::string &target) {
    std::string linux, text;
    FsStat st;
    // The tests run in this order because each needs the one before: a Linux path, then the entry
    // itself, then the text of a link. Any failure means no line in the question.
    if (!FsToLinux(target, linux) || FsLinkStatPath(linux, st) != 0 || !st.isLink ||
        FsReadLinkText(linux, text) != 0)
        return {};
    return std::string(10, ' ') + FormatTextV(TextById(texts::kLinkOnlyReplaced), text) + "\r";
}

} // namespace

int AskButtonBox(HWND owner, const std::string &text, const std::string &buttonList,
                 int defaultButton) {
    DialogRequest req;
    req.kind = DialogKind::ButtonBox;
    req.owner = owner;
    req.caption = kProductCaption;
    req.text = text;
    req.buttons = SplitButtonList(buttonList);
    req.defaultButton = defaultButton;
    return AskDialog(req);
}

void ReadConfirmations(uint32_t &flags) {
    // Starting from zero also drops the standing answers of an earlier run.
    flags = 0;
    // The settings say whether to ask, the flags say not to ask, so each bit is set when its
    // setting is off.
    if (!ConfirmOverwriteReadonly.Read())
        flags |= CF_READONLY_CONFIGURED;
    if (flags & CF_READONLY_CONFIGURED)
        flags |= CF_READONLY_RUN;
    if (!ConfirmOverwriteHidSys.Read())
        flags |= CF_HIDSYS_CONFIGURED;
    if (flags & CF_HIDSYS_CONFIGURED)
        flags |= CF_HIDSYS_RUN;
    if (!ConfirmOverwriteFiles.Read())
        flags |= CF_OVERWRITE_ALL;
    flags &= ~uint32_t(CF_SKIP_ALL | CF_OVERWRITE_OLDER);
}

bool IsSourceNewer(uint32_t sourceMS, uint32_t sourceLS, uint32_t targetMS, uint32_t targetLS,
                   uint32_t sourceTime, uint32_t targetTime) {
    // A high half of 0 means no known version. That covers files without version data, and also a
    // version such as 0.0.3.1.
    if (sourceMS != 0 && targetMS != 0) {
        uint64_t src = uint64_t(sourceMS) << 32 | sourceLS;
        uint64_t tgt = uint64_t(targetMS) << 32 | targetLS;
        if (src != tgt)
            return src > tgt;
    }
    // A stamp holds the date in its upper 16 bits and the time in its lower 16. Equal times give
    // false, so the source does not count as newer.
    return CompareDosTimes(uint16_t(sourceTime >> 16), uint16_t(sourceTime),
                           uint16_t(targetTime >> 16), uint16_t(targetTime)) > 0;
}

void ReadVersionInfo(const std::string &fileName, std::string &text, bool byListOnly,
                     uint32_t &versionMS, uint32_t &versionLS) {
    // This return leaves the version numbers untouched, so the caller must have set them to 0
    // beforehand, as OverwritePrompt does.
    if (byListOnly && !InVersionList(fileName))
        return;
    versionMS = 0;
    versionLS = 0;
    std::string linux;
    PeFixedVersion v;
    if (!FsToLinux(fileName, linux) || !ReadPeFixedVersion(linux, v))
        return;
    versionMS = v.fileVersionMS;
    versionLS = v.fileVersionLS;
    // Each half packs two 16-bit numbers: 0x00050001 and 0x0A280000 read as 5.1.2600.0.
    text += ", Version " + std::to_string(versionMS >> 16) + "." +
            std::to_string(versionMS & 0xFFFF) + "." + std::to_string(versionLS >> 16) + "." +
            std::to_string(versionLS & 0xFFFF);
}

std::string OverwriteButtonList(bool allowRename, bool allowAppend) {
    // Answers follow button positions. This text must supply exactly six buttons (101 to 106) for
    // Rename to answer 107 and Append 108, which is also why Append is offered only together with
    // Rename.
    std::string buttons = TextById(texts::kOverwriteChoices);
    if (allowRename) {
        buttons += "\t" + TextById(texts::kRenameButton);
        if (allowAppend)
            buttons += ";" + TextById(texts::kAppendButton);
    }
    return buttons;
}

int OverwritePrompt(HWND owner, const std::string &source, std::string &target,
                    bool versionByListOnly, bool sourceInfoGiven, bool targetInfoGiven,
                    uint64_t sourceSize, uint32_t sourceTime, uint64_t targetSize,
                    uint32_t targetTime, bool allowRename, bool allowAppend, uint32_t &flags) {
    // CF_OVERWRITE_ALL is not looked at in this function; callers test it before they call.
    bool checkVersions = !sourceInfoGiven && !targetInfoGiven && !(flags & CF_SKIP_ALL);
    // Under a standing "Overwrite all older" no box shows the versions. They only feed the
    // comparison, so files are opened only when one of the two names has a listed extension.
    if ((flags & CF_OVERWRITE_OLDER) && checkVersions)
        checkVersions = InVersionList(source) || InVersionList(target);
    if (!targetInfoGiven)
        LookUpSizeAndTime(target, targetSize, targetTime);
    if (!sourceInfoGiven)
        LookUpSizeAndTime(source, sourceSize, sourceTime);
    std::string targetVersion, sourceVersion;
    uint32_t tMS = 0, tLS = 0, sMS = 0, sLS = 0;
    if (checkVersions) {
        ReadVersionInfo(target, targetVersion, versionByListOnly, tMS, tLS);
        ReadVersionInfo(source, sourceVersion, versionByListOnly, sMS, sLS);
    }
    // Tested before "Overwrite all older", so "Skip all" wins when both bits are set.
    if (flags & CF_SKIP_ALL)
        return OA_SKIP;
    int answer;
    // The standing answer takes the place of the box and then runs through the same rule below as
    // a fresh click.
    if (flags & CF_OVERWRITE_OLDER) {
        answer = OA_OVERWRITE_OLDER;
    } else {
        std::string text = TextById(texts::kOverwritePrefix) + ShortenPath(target) + "\r" +
                           SideLine(targetSize, targetTime, targetVersion) + "\r" +
                           LinkLine(target) + "\r" + TextById(texts::kWithFilePrefix) +
                           ShortenPath(source) + "?\r" +
                           SideLine(sourceSize, sourceTime, sourceVersion);
        std::string buttons = OverwriteButtonList(allowRename, allowAppend);
        for (;;) {
            OpBeep(48);
            answer = AskButtonBox(owner, text, buttons);
            if (answer != OA_APPEND)
                break;
            // Appending can spoil files that have a structure: warn first;
            // No brings the question back.
            if (MessageBox(owner, TextById(texts::kAppendMayBreakFile),
                           StripFirstAmpersand(TextById(texts::kAppendButton)),
                           MB_YESNO | MB_ICONQUESTION) == IDYES)
                return OA_APPEND;
        }
        // On success the new name is already in `target`, and OA_RENAME tells the caller to start
        // over with it.
        if (answer == OA_RENAME && !AskNewTargetName(owner, target))
            answer = OA_CANCEL;
    }
    if (answer == OA_OVERWRITE_OLDER) {
        flags |= CF_OVERWRITE_OLDER;
        // If versions were not read, all four numbers are still 0 and the DOS stamps decide.
        return IsSourceNewer(sMS, sLS, tMS, tLS, sourceTime, targetTime) ? OA_OVERWRITE : OA_SKIP;
    }
    if (answer == OA_SKIP_ALL) {
        flags |= CF_SKIP_ALL;
        return OA_SKIP;
    }
    // "Overwrite all" passes through without setting its flag; the caller has to record
    // CF_OVERWRITE_ALL.
    return answer;
}

int ConfirmOverwriteProtected(HWND owner, const std::string &target, bool hiddenOrSystem) {
    OpBeep(48);
    std::string text = FormatTextV(
        TextById(hiddenOrSystem ? texts::kOverwriteHiddenOrSystem : texts::kOverwriteReadOnly),
        ShortenPath(target));
    // "All" (102) is not remembered here. The caller sets the run's flag for the kind of
    // protection it asked about.
    return AskButtonBox(owner, text, TextById(texts::kOverwriteAllSkipCancel));
}

void ApplyNewTargetName(std::string &target, const std::string &answer) {
    bool hasColon = answer.find(':') != std::string::npos;
    bool unc = IsUncPath(answer);
    bool targetRooted = (target.size() >= 2 && target[1] == ':') || IsUncPath(target);
    std::string result;
    // For the target "C:\a\b.txt", the answer "\x\c.txt" gives "C:\x\c.txt". The leading "\" is
    // cut because the root brings its own.
    if (!hasColon && !unc && !answer.empty() && answer[0] == '\\' && targetRooted) {
        result = RootOf(target) + answer.substr(1);
    } else if (!hasColon && !unc && (answer.empty() || answer[0] != '\\')) {
        // "c.txt" gives "C:\a\c.txt" for the same target, and "sub\c.txt" gives "C:\a\sub\c.txt".
        result = std::string(DirPartOf(target)) + answer;
    } else {
        // An answer with a drive or a UNC name is complete already; a rooted answer is also taken
        // as it stands when the target has no root to lend.
        result = answer;
    }
    target = result;
}

bool AskNewTargetName(HWND owner, std::string &target) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = StripFirstAmpersand(TextById(texts::kRenameButton));
    req.text = TextById(texts::kNewName);
    req.input = LeafOf(target);
    req.formName = "InputLineTree";
    // Leaving the box without OK keeps `target` as it was.
    if (AskDialog(req) != IDOK)
        return false;
    ApplyNewTargetName(target, req.input);
    return true;
}

std::string BuildRetryButtonList() {
    std::string list = TextById(texts::kSkipRetryAbort);
    std::string all = TextById(texts::kOverwriteChoices);
    // Borrows the "Skip all" label from the overwrite question, where it must remain the last
    // button.
    size_t semi = all.find_last_of(';');
    std::string skipAll = semi == std::string::npos ? "Skip all" : all.substr(semi + 1);
    size_t last = list.find_last_of(';');
    if (last == std::string::npos)
        return list + "\t" + skipAll;
    // The new row goes in before the last button: "&Skip;&Retry;&Abort" becomes
    // "&Skip;&Retry\tS&kip all;&Abort". Abort thereby moves from 103 to 104, the numbering
    // CopyOneFile relies on.
    return list.substr(0, last) + "\t" + skipAll + list.substr(last);
}

bool AskWriteRetry(HWND owner, const std::string &target) {
    std::string text = FormatTextV(TextById(texts::kCannotWrite), ShortenPath(target));
    // Anything but Retry counts as cancel, including closing the box.
    bool cancel =
        MessageBox(owner, text, kProductCaption, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY;
    ProcessPendingMessages();
    return cancel;
}
