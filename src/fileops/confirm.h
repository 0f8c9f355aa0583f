// The questions every operation that writes or removes files asks in the same
// words: may an existing target be overwritten (with sizes, dates and
// versions of both files), may a protected target be overwritten, a new name
// for "Rename", and the button lists of the error questions. The standing
// answers of one run travel in its ConfirmFlags.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

// Bits of a run's ConfirmFlags.
enum ConfirmFlagBits : uint32_t {
    CF_READONLY_CONFIGURED = 1, // read-only targets without asking (settings)
    CF_HIDSYS_CONFIGURED = 2,   // hidden or system targets without asking (settings)
    CF_OVERWRITE_ALL = 4,
    CF_SKIP_ALL = 8,
    CF_OVERWRITE_OLDER = 16,
    CF_READONLY_RUN = 32, // the run's working copy of bit 1
    CF_HIDSYS_RUN = 64,   // the run's working copy of bit 2
    CF_SKIP_UNREADABLE = 128,
    CF_LOSS_CONTINUE = 256,      // a move may drop metadata the target cannot keep
    CF_LOSS_SKIP = 512,          // a move keeps every source whose metadata would be lost
    CF_ERASE_UNTRASHABLE = 1024, // delete for good what cannot go to the trash ("All")
};

// Answers of OverwritePrompt (100 + button); 2 when the box was closed.
enum OverwriteAnswer : int {
    OA_CLOSED = 2,
    OA_OVERWRITE = 101,
    OA_OVERWRITE_ALL = 102,
    OA_SKIP = 103,
    OA_CANCEL = 104,
    OA_OVERWRITE_OLDER = 105,
    OA_SKIP_ALL = 106,
    OA_RENAME = 107,
    OA_APPEND = 108,
};

// Extensions whose files carry version numbers (searched as a plain substring).
inline constexpr const char *kVersionExtensions =
    ".exe.dll.fon.ttf.scr.drv.vxd.ocx.vbx.386.286.cpl.mpd.pdr.acm.scr.tlb.tsp.sys.2gr.3gr.d32.tsk";

// Fills the run's flags from [Confirmation] of the main settings file.
void ReadConfirmations(uint32_t &flags);

// Asks whether `target` (an existing file) may be replaced by `source`.
// Without the *InfoGiven switches the sizes and DOS stamps are looked up;
// versions are read only when neither side's info is given. Returns 2, 101,
// 102, 103, 104, 107 or 108 (105 and 106 are turned into 101/103 here; a
// refused Rename into 104). On 107 `target` holds the new full name.
int OverwritePrompt(HWND owner, const std::string &source, std::string &target,
                    bool versionByListOnly, bool sourceInfoGiven, bool targetInfoGiven,
                    uint64_t sourceSize, uint32_t sourceTime, uint64_t targetSize,
                    uint32_t targetTime, bool allowRename, bool allowAppend, uint32_t &flags);

// The buttons of the overwrite question: Overwrite, Overwrite all, Skip /
// Cancel, Overwrite all older, Skip all, and with `allowRename` a third row
// of Rename and (with `allowAppend` as well) Append, answering 101 to 108.
std::string OverwriteButtonList(bool allowRename, bool allowAppend);

// The rule of "Overwrite all older": with both versions known (major parts
// non-zero) the higher version wins, compared as one 64-bit number; equal
// versions and unknown ones fall back to the DOS times (2 s tolerance).
bool IsSourceNewer(uint32_t sourceMS, uint32_t sourceLS, uint32_t targetMS, uint32_t targetLS,
                   uint32_t sourceTime, uint32_t targetTime);

// The question for a read-only or hidden/system target: 101 Overwrite,
// 102 All, 103 Skip, 104 Cancel, 2 closed.
int ConfirmOverwriteProtected(HWND owner, const std::string &target, bool hiddenOrSystem);

// Asks a new name for `target`; true on OK with `target` replaced (a bare name
// keeps the directory, a leading "\" means the root of the target's drive).
bool AskNewTargetName(HWND owner, std::string &target);
// Applies an answer of the new-name question to `target` (the rule above).
void ApplyNewTargetName(std::string &target, const std::string &answer);

// "&Skip;&Retry\tS&kip all;&Abort": 101 Skip, 102 Retry, 103 Skip all, 104 Abort.
std::string BuildRetryButtonList();
// "Cannot write" with Retry and Cancel; true when the user cancels.
bool AskWriteRetry(HWND owner, const std::string &target);

// Appends ", Version a.b.c.d" of a PE file to `text` and returns its fixed
// version; with `byListOnly` only for extensions in the version list.
void ReadVersionInfo(const std::string &fileName, std::string &text, bool byListOnly,
                     uint32_t &versionMS, uint32_t &versionLS);

// Shows a button box (ButtonList: ";" between buttons, TAB starting a row).
// `defaultButton` (1-based) answers Enter when the box opens.
int AskButtonBox(HWND owner, const std::string &text, const std::string &buttonList,
                 int defaultButton = 1);
