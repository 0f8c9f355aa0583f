// Unpacking or testing many entries of one archive inside the program: the
// entries are collected (a selection, or every entry matching a mask), each
// target is confirmed against an existing file with the copy road's
// questions, the progress window is driven, each failed entry is reported
// once and the user decides whether the run goes on. ARJ files that go on
// in the next volume are put together from their parts before they get
// their name, so a cut run never leaves a part under the file's name.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/archiveentry.h"

#include <cstdint>
#include <string>
#include <vector>

// A folder entry: its name ends with "\" or it has the folder attribute.
bool IsDirectoryEntry(const ArchiveEntry &e);

// Answers of ConfirmExtractTarget.
enum ExtractTargetAnswer : int {
    ET_WRITE = -1,
    ET_SKIP = 0,
    ET_RENAMED = -9, // `target` holds the new name: ask again with it
    ET_CANCEL = -10,
};

// May `entry` be written to `target`? A directory entry gets a trailing "\"
// and is written. An existing file is asked about (unless the run's flags
// say overwrite all): the overwrite question, then for a read-only, hidden
// or system target the protected-target question. Nothing is changed here:
// the old entry stays as it is until the unpacker's complete replacement
// takes its name. `flags` are the run's ConfirmFlags; `existed` (may be
// null) tells whether the answer is about an existing target.
int ConfirmExtractTarget(HWND owner, const ArchiveEntry &entry, std::string &target,
                         uint32_t &flags, bool renameAllowed, bool *existed = nullptr);

// One entry of a run. `targetDir` empty tests the entry instead. With
// `keepPaths` the entry's path from `prefixLength` on is kept below
// `targetDir`, else only its last component. A failure is reported in a box.
// 0 go on, 2 stop the run, -1 stop after a refused (busy) call.
int UnpackEntryReport(const std::string &archive, const ArchiveEntry &entry,
                      const std::string &targetDir, bool keepPaths, size_t prefixLength,
                      uint32_t &flags, HWND owner, HWND progress, bool renameAllowed);

// Asks for the password of encrypted ZIP entries and hands it to the ZIP
// unpacker; false when the user cancelled.
bool AskZipPassword(HWND owner);

// Unpacks (or with `targetDir` empty tests) `entries` of `archive` in their
// order, with a progress window when `showProgress`. 0 done, 2 stopped by
// the user or an error the user confirmed, -1 a refused call.
int UnpackEntriesInternally(const std::string &archive, const std::vector<ArchiveEntry> &entries,
                            const std::string &targetDir, bool keepPaths, size_t prefixLength,
                            uint32_t &flags, HWND owner, bool showProgress, bool renameAllowed);

// Every entry of `archive` whose last name matches `mask` (a mask list,
// "*.*" all), folders with a trailing "\\". False when the archive could not
// be read whole (reported).
bool ListMaskedEntries(const std::string &archive, const std::string &mask,
                       std::vector<ArchiveEntry> &entries, HWND owner);

// Every entry of `archive` whose last component matches `mask` (a mask list;
// "*.*" all). 0 done, 1 not for the internal unpackers (RAR, ACE and types
// without an unpacker here), 2 stopped or the archive unreadable, 3 an
// encrypted entry of a type other than ZIP (the external packer's job).
int UnpackAllInternally(const std::string &archive, const std::string &targetDir,
                        const std::string &mask, bool keepPaths, uint32_t &flags, HWND owner,
                        bool showProgress);

// The name of the ARJ volume after `volume`: "x.arj" -> "x.a01", "x.a09" ->
// "x.a10" (the letter keeps its case). Empty when the extension does not
// begin with "a" or the numbers are used up.
std::string NextArjVolumeName(const std::string &volume);
