// Reading what a panel shows: directories (also flat, all files below a
// folder), the one-level tree view and archive directories. Every read builds
// a new list and a checksum over it; when the checksum equals the stored one
// the new list is thrown away and the panel keeps its list, selection, caret
// and top row untouched. Otherwise the new list is installed and caret and
// top row are put back on the entries they showed before, by name.
#pragma once

#include "shared/fileitem.h"

#include <memory>
#include <string>

// Entry point of every reread: archiveLen > 0 cuts the path into an archive
// file and the directory inside it.
void ShowPanelPath(int side, const std::string &path, int archiveLen, bool keepPos);
// Reads a directory (or, through its fallbacks, an archive or the place the
// panel can reach) into the panel. False only with failQuietly when the
// directory search failed for another reason than "nothing found".
bool ReadPanelDirectory(const std::string &path, const std::string &mask, int side, bool keepPos,
                        bool failQuietly = false, bool flat = false);
// Makes a typed path absolute against `base` (drive letters, "\", "..",
// "...", trailing blanks).
void ResolvePanelPath(std::string &path, const std::string &base, int side);
void GetTopAndCaretNames(tfilecollection &list, int side, std::string &topName,
                         std::string &caretName, int &distance);
// Installs a new list and shows it; with restore the top row and caret go
// back to the named entries (or PendingCaretName).
void RefillPanelList(int side, const std::string &path, std::unique_ptr<tfilecollection> list,
                     bool restore, bool driveChanged, int view, const std::string &topName,
                     const std::string &caretName, int distance);
// Lists an archive's directory `innerDir` ("" = top) into the panel.
void ListArchive(const std::string &archive, const std::string &innerDir, const std::string &mask,
                 int side, bool keepPos);
// The one-level tree view of a drive.
void ReadTreeView(const std::string &path, int side, bool keepPos);
// Puts the caret on the entry a path names (its last component, or the
// part behind archiveLen).
void FocusEntryByPath(int side, const std::string &path, int archiveLen);
// The reread command of the source panel.
void RereadSourcePanel();
// The panel's drive box chose `letter`: another drive is read at its
// remembered folder, the panel's own drive (outside a result list) is reread.
void ChangePanelDrive(int side, char letter);

// Set while the drive-not-found question is open; readers return at once.
extern bool RereadGuard;
