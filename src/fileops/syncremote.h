// The remote side of comparing and synchronising: a folder of a connection
// slot ("n:/dir") read as a tree, its dates compared at the precision its
// listing shows, and the run's downloads, uploads and deletes on it.
//
// A listing is the server's word: only names that are plain path components
// become rows, local paths or remote commands; a folder is entered by name
// one level at a time and links are never followed. Deletes touch only files
// the comparison listed, the user saw and confirmed, and only while the
// server still lists them as they were.
#pragma once

#include "fileops/compare.h"
#include "fileops/sync.h"
#include "platform/core/winmsg.h"
#include "shared/filesys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Row flags of remote files: the listing gave a date without a time of day
// (compared by day), or times without seconds (compared by minute).
constexpr uint8_t kRemoteNoTime = 0x20, kRemoteMinutesOnly = 0x40;

// The slot a side path names ("n:" and the remote folder), else -1.
int RemoteSlotOfPath(const std::string &path);
// The remote folder of such a path: what follows "n:", "/" when empty.
std::string RemoteDirOfPath(const std::string &path);

// Whether two side paths may be compared: folder with folder, folder with
// ZIP archive, folder with connection folder, ZIP archive with ZIP archive.
bool SyncSidesAllowed(const std::string &left, const std::string &right);

// What the remote side needs of the connection commands; the program fills
// it at the start. `ensureConnected`: 0 connected, 1 reconnected, -2 the user
// declined, -1 failed; unset, a connected slot gives 0 and any other -1.
struct SyncRemoteHooks {
    std::function<int(HWND owner, int slot)> ensureConnected;
};
SyncRemoteHooks &SyncRemoteHooksRef();
int SyncEnsureConnected(HWND owner, int slot);

// [TimeZone] of the FTP settings file: the hours a host's listed times are
// moved by (positive for a server west of here); 0 removes the key.
int ReadHostHourOffset(const std::string &host);
void WriteHostHourOffset(const std::string &host, int hours);
// The run's initial choices: [default] LowercaseUpload of the FTP settings file.
bool LowercaseUploadSetting();

// -1 a older, 0 the same, 1 a newer, for two DOS stamps of which one is a
// remote listing's (its `flags`): by day for kRemoteNoTime, by minute for
// kRemoteMinutesOnly, else within 2 seconds.
int CompareListedDates(uint32_t a, uint32_t b, uint8_t flags);

// Reads the remote folder `path` of `list`'s side (1 left, 2 right) into
// rows through `add` (relative name, entry, depth, running number, flags;
// false ends the walk). False when the side cannot be read (no connection,
// a folder that cannot be entered); Esc and a refused reconnect set
// `list.aborted`.
using RemoteRowAdder = std::function<bool(const std::string &rel, const TFindEntry &entry,
                                          int depth, int32_t number, uint8_t flags)>;
bool ReadRemoteSide(CompareList &list, const CompareOptions &options, int side,
                    const RemoteRowAdder &add);
// Pairs of a remote and a local file with the same date whose sizes differ
// only by the carriage returns of the local text file become CT_CR_ONLY.
void MarkCrOnlyPairs(CompareList &list);

// One direction whose source or target is remote: downloads keeping the
// remote date, or uploads (names lower-cased on request, missing folders
// made) after which each uploaded local file takes its remote file's date.
// False when it ended early.
bool RemoteDirection(const CompareList &list, const SyncRequest &request, int direction,
                     const std::string &to, uint32_t &flags, SyncReport &report);
// Deletes the shown rows of `side` with `action` on that side's slot, each
// only while the server still lists it with the listed size and date.
void DeleteRemoteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                              int action, SyncReport &report);
// Gives each selected row's local file the remote file's date as the row
// holds it (dates 0 and -1 left out). Number of files changed.
int SetLocalDatesFromRemote(const CompareList &list, const std::vector<int> &rows);
// Downloads the files `names` (relative, "\\" between components) of the
// remote `side` below the local folder `dir` ("\\"-terminated) for viewing,
// overwriting what is there. False when one could not be had.
bool DownloadRowsToFolder(HWND progress, const CompareList &list, int side,
                          const std::vector<std::string> &names, const std::string &dir, char mode);
// The run's start: each remote side is kept alive (NOOP), and a slot that
// had to reconnect goes back to the compared folder.
void KeepRemoteSidesAlive(HWND owner, const CompareList &list);
