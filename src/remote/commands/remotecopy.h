// Transfers of connection panels: F5 from a connection panel downloads the
// selection (files and whole trees) into the other panel's folder, F5 and
// F6 from a local panel upload into the connection the other panel shows,
// F5 between two connection panels copies server to server, and the resume
// of a cut download.
//
// What a transfer leaves: a downloaded file reaches its final name only
// complete (a size that cannot be proved keeps it under a name of its own,
// and the user is told); a name from the server becomes a local file only
// when it is one plain component (other names are skipped and listed); a
// move deletes a local source only after the server shows the whole file.
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"

#include <functional>
#include <string>

class TProtoFtp;
class tfilecollection;

// Downloads the entries of `selection` (names in the slot's current folder)
// after asking "Download to:" with `localDir` (program form) and the name
// or "*.*" filled in; the answer may name a folder, or a folder and a name
// mask. False when nothing was started.
bool DownloadFiles(HWND owner, const std::string &localDir, tfilecollection &selection, char mode,
                   ConnectionSlot slot);
// F5 on a connection panel: the selection downloaded into the other panel's
// folder, which is read again afterwards; a drop names the folder
// `localDir` (program form) instead.
void DownloadCommand(HWND owner, int side, const std::string &localDir = {});

// Uploads the entries of `selection` (names in the local folder `localDir`)
// into the slot's current folder under the name mask `mask` ("*.*", a name,
// "sub/*.txt"); names there already are asked about. With `lowerCase` the
// remote names are lower-cased. With `move` each local source is deleted
// once the server lists it whole. True when it ran.
bool UploadFiles(HWND owner, tfilecollection &selection, const std::string &localDir,
                 const std::string &mask, ConnectionSlot slot, char mode, bool lowerCase,
                 bool move);
// Asks "Upload as:" (the name, or "*.*" for several entries or a folder),
// then UploadFiles.
bool UploadFilesAs(HWND owner, tfilecollection &selection, const std::string &localDir, char mode,
                   ConnectionSlot slot, bool move);
// F5 (or F6 with `move`) from a local panel while the other panel shows a
// connection: the selection uploaded there, the connection panel reread.
void UploadCommand(HWND owner, int side, bool move);

// Resumes the download of the one selected remote file into `localDir`
// under the name the user confirms ("Local filename:"). True when the file
// is complete.
bool ResumeDownload(HWND owner, tfilecollection &selection, const std::string &localDir,
                    ConnectionSlot slot, char mode);
// The resume command of a connection panel: its selection into the other
// panel's folder.
void ResumeDownloadCommand(HWND owner, int side);

// Copies the entries of `selection` (names in the current folder of slot
// `from`) to the server of the connection `target` without the data passing
// through here: `targetText` names a folder there (relative to its current
// folder), a folder and a name mask, or a new name for one entry. Names
// there already are asked about; a file is never copied onto itself. The
// target connection keeps its folder. True when an entry was worked on.
bool CopyServerToServer(HWND owner, ConnectionSlot from, TProtoFtp &target,
                        tfilecollection &selection, const std::string &targetText, char mode,
                        bool targetPassive);
// F5 with connections in both panels (two different ones): asks "Copy to
// dir/new name:" and copies the selection server to server.
void CopyBetweenConnectionsCommand(HWND owner, int side);

// The copy-to-server box: `prompt` over a line holding `text`, and a button
// that picks another stored session (its name then stands in `session`,
// its folder in the line). IDOK or IDCANCEL; text and session come back in
// either case. The user interface fills it at start; without it a plain
// input line asks.
using CopyToServerBox =
    std::function<int(HWND owner, const std::string &prompt, const std::string &caption,
                      std::string &session, std::string &text)>;
CopyToServerBox &CopyToServerBoxRef();

// Copies the entries of `selection` (names in the slot's current folder) to
// another folder or name on the same server (or, picked in the box, the
// server of a stored session) through a second connection made for the
// copy: the server sends to itself. A relative target starts in the
// source's folder; a folder is never copied into itself. `label` is the
// slot's session name. True when the copy stayed on the same server.
bool CopyOnServer(HWND owner, ConnectionSlot slot, tfilecollection &selection,
                  const std::string &label, char mode, int side);
// Shift+F5 on a connection panel: CopyOnServer for its selection, both
// panels reread.
void CopyOnServerCommand(HWND owner, int side);

// F3 and F4 on a connection panel: `remoteName` of the panel's current
// folder downloaded to `localPath` (a private temporary copy). True only
// when the copy is complete; a download no size proved is removed again and
// the user told.
bool DownloadForViewing(HWND owner, int side, const std::string &remoteName,
                        const std::string &localPath, uint64_t size);
// An edited copy back to the server, after the user agreed: `localPath`
// uploaded as `remoteName` into `remoteDir` of the slot's server (a lost
// connection is offered for reconnecting first), the slot's folder kept and
// its panels reread. True when uploaded.
bool ReuploadChangedFile(HWND owner, ConnectionSlot slot, const std::string &remoteDir,
                         const std::string &localPath, const std::string &remoteName);
