// Changing a ZIP archive with the program's own writer: packing files and
// folders into it (also moving them in), deleting entries, renaming or
// moving entries inside it and making a folder entry.
//
// Every change writes a complete new archive beside the old one, tests the
// entries it added ([Packer] VerifyZip; a move always) and only then
// renames it over the old archive in one step: a kill, a full disk or a failed test leaves the old
// archive as it was, and no part of an archive ever stands under the archive's name. A move deletes
// a source only after that, and only when the file is still what was packed.
#pragma once

#include "panel/panelrequest.h"
#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class tfilecollection;

enum InternalZipMode : int {
    IZ_ADD = 1,
    IZ_DELETE = 2,
    IZ_MOVE = 3, // add, then delete the sources
    IZ_RENAME = 5,
};

// The one entry for changing a ZIP archive. Returns a ZipWriterError
// (archive/zip/zippack.h; 0 done) or -1 when the new archive could not take
// the old one's place. Every failure has been shown in one box by then
// (ZW_CANCELLED_WARNING, -100, is the user's No to the 2 GB question).
//
//  mode            IZ_ADD, IZ_DELETE, IZ_MOVE or IZ_RENAME.
//  sourceDir       the folder the names of `entries` are relative to.
//  archive         "x:\dir\a.zip", a UNC path, or a name relative to the
//                  folder of `panel` (a leading "\" is dropped; without a
//                  panel, relative to `sourceDir`).
//  pathInArchive   folder inside the archive ("" the root) the additions
//                  go into; for deleting, the folder the listed names lie in.
//  keepPaths       added names keep the path they have in the list (else
//                  the last component only; a folder's contents go straight
//                  into `pathInArchive`).
//  recurse         folders are packed with their subfolders.
//  owner           window the progress window and the boxes belong to.
//  entries         the panel entries to add or delete, or null. Added names
//                  become plain relative names: a drive, a server, ".", ".."
//                  and empty components are dropped.
//  singleName      "" none; else the name in the archive of the one entry
//                  to add or delete, or the old name of a rename.
//  singleSource    for an add: the file on disk ("" a folder entry); for a
//                  rename: the new name.
//  multiVolume     a spanned archive (new archives only).
//  unused          kept for the callers; not read.
//  removeSourceDir the source folder is emptied and removed after the run,
//                  whatever its result (work folders).
//  deselectReport  success deselects `panel`; a move's sources that
//                  stayed are reported.
//  overwriteAll    entries already in the archive are replaced unasked.
//  password        "" no encryption.
//  panel           the panel the entries were chosen in, or none.
int RunInternalZip(int mode, const std::string &sourceDir, const std::string &archive,
                   const std::string &pathInArchive, bool keepPaths, bool recurse, HWND owner,
                   tfilecollection *entries, const std::string &singleName,
                   const std::string &singleSource, bool multiVolume, uint16_t unused,
                   bool removeSourceDir, bool deselectReport, bool overwriteAll,
                   const std::string &password, const PanelRequest &panel = PanelRequest());

// A folder entry `dirName` in `archive`; the panel's caret goes onto it
// after the refresh. True on success.
bool MakeDirInZip(HWND owner, const std::string &archive, const std::string &dirName);

// Renames (or with a path, moves) the entry or folder `oldName` inside
// `archive` to `newName`; the request's panel reads the archive again and
// puts its caret on the new name. True on success.
bool RenameInZip(const PanelRequest &request, const std::string &oldName,
                 const std::string &newName, const std::string &archive);

// Packs what the lines of the text file `listFile` name into `archive`
// (entries already there are replaced). Each line is a path, relative to
// the folder of the request's panel or with a drive (or a Linux path, as
// the program's own list files hold them), whose last part may hold
// wildcards; names keep their paths and folders go in with their
// subfolders. A list that cannot be read ends the command silently.
void ZipFromList(const PanelRequest &request, const std::string &listFile,
                 const std::string &archive);
