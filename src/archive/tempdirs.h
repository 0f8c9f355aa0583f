// Work directories for temporary copies of packed and remote files. They all
// lie in the program's private temporary folder (mode 0700, ours alone):
//   "$qv"       temporary copies for viewing, editing and running
//   "$qv$"      the second file of a pair (comparing two packed files)
//   "$qv0".."$qv199"  repacking between archives, first free number
// Names are in the program's path form; a folder name ends with "\" when the
// call made sure it exists. A directory a call creates is noted for the tree
// cache (NoteWorkDirCreated).
#pragma once

#include <string>

// The private temporary folder with a trailing "\"; empty when it cannot be
// made safe (then no work directory can be made either).
std::string GetTempBaseDir();
// base + "$qv\", created when missing; empty when it cannot be made.
std::string MakeTempDir();
// base + "$qv", without creating it and without a trailing "\"; empty
// without a base.
std::string GetTempDirName();
// base + "$qv$\", created when missing; empty when it cannot be made.
std::string MakeSecondTempDir();
// Creates base + "$qv" + n for the first n from 0 to 199 that does not exist
// and puts it (with "\") into `dir`. False when all 200 exist or the first
// free one cannot be created (no further number is tried).
bool MakeNumberedTempDir(std::string &dir);
// The same, giving the folder or an empty text.
std::string MakeNumberedWorkDir();

// Deletes everything below `dir` (files whatever their attributes, folders
// after emptying them, each noted with NoteWorkDirRemoved), keeping `dir`.
// Only for a path with a drive ("x:") or a UNC path; any other text deletes
// nothing and gives true. Links are removed as links, never followed, and a
// `dir` that is itself a link is refused; a folder where another file system
// (or a bind mount) is mounted is left as it is. An entry that cannot go does
// not keep the others from going; false when anything stayed.
bool EmptyDirectory(const std::string &dir);
// The same, and then `dir` itself (noted too). A `dir` that is a link is
// removed as a link.
bool RemoveDirectoryTree(const std::string &dir);

// Directory changes for the tree cache. The tree cache installs its queue
// functions at start; until it does, the notes are dropped.
using DirNoteFunc = void (*)(const std::string &path);
void SetDirNoteHooks(DirNoteFunc created, DirNoteFunc removed);
void NoteWorkDirCreated(const std::string &path);
void NoteWorkDirRemoved(const std::string &path);
