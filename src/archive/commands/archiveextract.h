// Unpacking chosen entries of an archive into a folder, and one entry into
// a temporary copy. Entries are always found in a listing read at the time
// of the run, never through header offsets kept from an older listing, so an
// archive rewritten since the panel listed it unpacks what it holds now.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/archiveentry.h"

#include <cstdint>
#include <string>
#include <vector>

// One chosen name of an archive panel: relative to the folder the panel
// shows inside the archive. A folder stands for everything below it.
struct ArchiveChoice {
    std::string name;
    bool isDir = false;
};

// The entries the choices stand for, from a fresh listing of `archive`.
// Names come in their listed form (directories end with "\"). A name that
// is no plain path below a folder goes to `refused` instead.
struct ChosenEntries {
    int listing = 0; // LISTING_END when the archive was read whole
    std::vector<ArchiveEntry> entries;
    std::vector<std::string> refused;
};
ChosenEntries ListChosenEntries(const std::string &archive, const std::string &innerDir,
                                const std::vector<ArchiveChoice> &choices);

// Unpacks the chosen entries into `targetDir` (program form), with their
// paths below `innerDir` when `keepPaths`, else each under its last name.
// Existing targets are asked about through the copy road's questions
// (`flags`: the run's ConfirmFlags). Refused names are reported first.
// What the unpackers inside the program cannot do (the archive's type,
// encrypted entries of a type other than ZIP) goes to the external packer
// (externalextract.h). 0 done, 1 a type no packer unpacks, 2 stopped or
// failed.
int ExtractChosenEntries(const std::string &archive, const std::string &innerDir,
                         const std::vector<ArchiveChoice> &choices, const std::string &targetDir,
                         bool keepPaths, uint32_t &flags, HWND owner);

// Unpacks the entry `innerPath` of `archive` into a folder of its own in the
// work folder $qv (through the external packer where the program's own
// unpackers cannot). On success `copyName` is the copy's name relative to the
// work folder and the result its full path; empty on failure (reported).
std::string ExtractToTemp(const std::string &archive, const std::string &innerPath,
                          std::string &copyName, HWND owner);
