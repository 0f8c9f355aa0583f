// Installing the distribution: the backups of the data files, the archives
// of the "install?" list member by member below the target folder, and the
// program group as freedesktop desktop entries with a menu directory entry.
#pragma once

#include "helpers/setup/setupinf.h"
#include "helpers/setup/setupzip.h"

#include <functional>
#include <string>
#include <vector>

// Install results.
enum InstallResult {
    InstallDone = 0,
    InstallSameFile = -1,
    InstallReadError = -2,
    InstallWriteError = -3,
    InstallAborted = -4,
    InstallDiskFull = -5,
};

struct SetupRun {
    SetupInfo inf;
    std::string installerDir; // the folder of the distribution (Linux path)
    std::string target;       // the target folder (Linux path, no trailing "/")
    std::string configDir;    // what "~config/" in [Backup data] names
    std::string langFilter;   // empty: every language is installed
    int versionBits = 0;      // 1 the "16/" members, 2 the "32/" members
    // Told a file that could not be installed into the settings folder
    // (`kind` 'W' or 'S') or could not replace an installed one (' '); the
    // installation goes on.
    std::function<void(char kind, const std::string &name)> showInstallWarning;
    // Told the name being installed, its percent and the job's percent;
    // false stops.
    std::function<bool(const std::string &name, int itemPercent, int totalPercent)> progress;
};

// The job's percent from the percent of the item being installed: an item
// starts at the share of the job done before it, and the last one a percent
// higher, so the job reaches 100 with it.
class JobProgress {
  public:
    void SetJobTotal(uint64_t bytes);
    // `done`: the job's bytes before this item of `size` bytes.
    void BeginProgressItem(uint64_t done, uint64_t size);
    // 0..100; 100 for a job of no bytes.
    int TotalPercent(int itemPercent) const;

  private:
    uint64_t total_ = 0, itemSize_ = 0;
    int base_ = 0;
};

// One entry of the "install?" list: "name,kind,member".
struct InstallEntry {
    std::string name;   // relative to the distribution and to its destination
    char kind = ' ';    // 'Z' an archive, 'M' archives inside one, 'W' and 'S'
                        // files of the settings folder, ' ' a plain file
    std::string member; // kind M: the inner archive's name; empty: every one
};
InstallEntry ParseInstallEntry(const std::string &value);

// The size of a plain file; 0 when it is not there.
uint64_t PlainFileSize(const std::string &path);
// Copies `source` to `target` block by block with its permission bits (never
// setuid) and modification time, complete under its name or not at all; the
// item's bar and the job's follow (`done` advances by its size) and a false
// answer of `run.progress` stops it. InstallSameFile when both name one file.
int CopyPlainFile(const SetupRun &run, const std::string &source, const std::string &target,
                  uint64_t &done, uint64_t total);

// Removes a "16/" and a "32/" folder (at the start or after a "/") from a
// member name: bit 1 for the first, bit 2 for the second.
unsigned SplitVersionFolder(std::string &name);
// True unless the name lies in the language folder and its file name does
// not start with the language filter.
bool PassesLanguageFilter(const SetupRun &run, const std::string &name);

// The backup name for `file` with `digit`: the base name (up to the first
// "."), padded with a blank to 8 characters, its last character replaced by
// the digit, then the extension (QORVAN.INI gives QORVAN0.INI).
std::string BackupName(const std::string &file, char digit);
// The data files of [Backup data] as Linux paths ("~config/" names the
// settings folder, other names are below the target).
std::vector<std::string> BackupDataPaths(const SetupRun &run);
// Copies each existing data file to its first free backup name (digit 9
// is overwritten when 0 to 8 are taken). 0 or an install result.
int BackupDataFiles(const SetupRun &run);
// Removes backups identical to their data file.
void DeleteIdenticalBackups(const SetupRun &run);

// The version of a file: the `version=` line ("1.2.10") of the build's
// manifest (qorvan.manifest) in the file's folder, as numbers; empty when
// there is none (program files carry no version of their own).
std::vector<unsigned> FileVersion(const std::string &path);
// Whether `source` may replace `target`: 0 the target is not there; for a
// source without a version 2 when its modification time is later than the
// target's, else -2; 1 when the target has no version or a lower one; -1
// when its version is the same or higher. Only 0 and 1 install.
int CompareFileVersions(const std::string &source, const std::string &target);

// The sum of the unpacked sizes of the members an archive installs; the
// archive lies at `base` in the file, `size` bytes long (0 and 0: the whole
// file).
uint64_t ZipArchiveSize(const SetupRun &run, const std::string &archive, uint64_t base = 0,
                        uint64_t size = 0);
// Installs the members of `archive` below the target folder; members of
// the archive's "windows/" and "system/" folders go into the settings folder
// (without that folder name) and never replace a file there, except as a
// read-only member does. A read-only member whose destination exists
// replaces it only when it is newer (CompareFileVersions gives 1 or 2, its
// version being that of the archive's manifest in its folder, its time the
// member's); one that cannot replace it is told to `showInstallWarning` and
// the installation goes on. Members whose names cannot be paths below their
// folder are refused (`refused` lists them) and nothing is written for
// them. `done` and `total` are the job's bytes for the progress.
int InstallZipArchive(const SetupRun &run, const std::string &archive, uint64_t &done,
                      uint64_t total, std::vector<std::string> &refused, uint64_t base = 0,
                      uint64_t size = 0);
// An archive whose stored (not compressed) members are archives themselves
// (entry kind M): each such member named `member` (ignoring case; every
// stored member when `member` is empty) is installed in place, as
// InstallZipArchive does. ZipMemberSize is what it installs.
uint64_t ZipMemberSize(const SetupRun &run, const std::string &archive, const std::string &member);
int InstallZipMember(const SetupRun &run, const std::string &archive, const std::string &member,
                     uint64_t &done, uint64_t total, std::vector<std::string> &refused);
// Every entry of the "install?" list in order; stops at the first failure
// (`failedName` the source or target concerned). Entries of kind W and S
// (files of the Windows and system directories) go into the settings
// folder, only where CompareFileVersions gives 0 or 1; one that cannot be
// written there is told to `showInstallWarning` and the installation goes on.
int InstallEntries(const SetupRun &run, std::string &failedName, std::vector<std::string> &refused);

// The program group: a menu directory entry
// `<directoriesDir>/quorvane-<group>.directory` and one application entry
// `<appsDir>/quorvane-<group>-<n>.desktop` per "Group?" item (at most 20)
// whose program exists below the target. Every value is escaped. Returns the
// entries written (their paths); none when no item's program exists.
std::vector<std::string> CreateProgramGroup(const SetupRun &run, const std::string &groupName,
                                            const std::string &appsDir,
                                            const std::string &directoriesDir);
