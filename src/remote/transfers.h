// Single-file transfers between the local disk and a connection slot, as the
// synchronisation run needs them: a download that gives the local file the
// remote date, and an upload that asks about names already in the target
// folder. Both share one AutoFlags word with the rest of their batch (skip
// all, overwrite all, cancelled), so an answer holds for the whole run.
//
// A download reaches its final name only when complete (the transport stages
// it); a failed or cancelled one leaves an older file as it was, date
// included.
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"

#include <cstdint>
#include <string>
#include <vector>

// Downloads `remoteName` (relative to the slot's current folder, "/" between
// components) to `localName` (program path) without resume, after asking
// about an existing local file. When the transfer is complete the local file
// gets `dosStamp` as its date (nothing for 0 or -1). `progress` (0: none)
// shows the percent and its Cancel stops the transfer. True when done, or
// skipped without cancelling the batch.
bool DownloadFileKeepDate(HWND progress, ConnectionSlot slot, const std::string &remoteName,
                          const std::string &localName, uint64_t size, char mode, uint32_t dosStamp,
                          uint16_t &autoFlags);

enum UploadSingleResult : int {
    UPLOAD_DONE = 1,
    UPLOAD_RENAMED = 2, // done under a name the user gave
    UPLOAD_SKIPPED = 0,
    UPLOAD_FAILED = -1, // failed, cancelled, or the connection not ready
    UPLOAD_UNREADABLE = -2,
};

// Uploads `localName` as `remoteName` (a name in the slot's current folder;
// comes back as the name used). `targetNames` (sorted as ListRemoteNames
// sorts, may be null) are the names in the folder: a name there already is
// asked about first; with AF_IGNORE_CASE in `autoFlags` a name there in
// another letter case is asked about as the same file and the upload takes
// the listed spelling. A new name is added to the list. Failures other than
// the user's cancel are reported in a box over `window`; `progress` (0:
// none) shows the percent and its Cancel stops the transfer.
int UploadSingleFile(HWND window, HWND progress, ConnectionSlot slot, const std::string &localName,
                     std::string &remoteName, std::vector<std::string> *targetNames, char mode,
                     uint16_t &autoFlags);

// The question about a transfer's target (a RequestKind) for a transport
// whose owner bound no question of its own: overwrite, overwrite all, skip,
// cancel, skip all or rename, decided by `autoFlags` where an earlier answer
// holds (AF_IGNORE_CASE is kept). True to go on (under the edited `name`).
bool AskTransferTarget(HWND owner, int16_t kind, std::string &name, uint16_t &autoFlags);
