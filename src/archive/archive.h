// What the rest of the program may ask of archive handling: recognising
// archives, reading their directories entry by entry, unpacking single
// entries, the archive commands of the panels and the work directories for
// temporary copies (tempdirs.h).
//
// Until the readers and packers exist, every function answers as for a file
// that is no archive: GetArchiveType gives 0, a listing cannot be opened,
// unpacking reports that the unpacker is missing, and the commands say that
// they are not available.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

class TCollection;
class tfilecollection;
struct PanelState;

// Archive type numbers as every archive function passes them.
enum PackerType : int {
    PACKER_NONE = 0,
    PACKER_ZIP = 1,
    PACKER_ARJ = 2,
    PACKER_LZH = 3, // extension lzh or lha
    PACKER_RAR = 4,
    PACKER_UC2 = 5,
    PACKER_INTZIP = 6, // ZIP through the internal packer (name prefix "INT:")
    PACKER_EXTZIP = 7, // ZIP through the external packer (name prefix "EXT:")
    PACKER_GZIP = 8,
    PACKER_TAR = 9,
    PACKER_CAB = 10, // reserved, never detected
    PACKER_ACE = 11,
};

// Result of unpacking one entry.
enum UnpackResult : int {
    UNPACK_LIBRARY_MISSING = -2,
    UNPACK_BUSY = -1, // another unpack is running
    UNPACK_OK = 0,
    UNPACK_CRC_ERROR = 1, // the output was deleted
    UNPACK_CANNOT_CREATE = 2,
    UNPACK_CANNOT_READ = 3,
    UNPACK_BAD_HEADER = 4,
    UNPACK_ABORTED = 5,
    UNPACK_METHOD = 6, // method not supported
    UNPACK_ENCRYPTED = 7,
};

// ArchiveEntry::flags
constexpr unsigned ARCF_ENCRYPTED = 1, ARCF_MULTIVOLUME = 2, ARCF_CONTINUED = 4, ARCF_RAR = 8;

// One entry of an archive directory, and the state of a listing between calls.
struct ArchiveEntry {
    int type = PACKER_NONE; // PackerType of the archive
    std::string name;       // "\"-separated; a trailing "\" marks a directory
    uint64_t size = 0;      // unpacked
    uint64_t packedSize = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    uint64_t headerOffset = 0; // where the entry's header starts
    int method = 0;
    uint8_t attributes = 0; // DOS attribute byte
    unsigned flags = 0;     // ARCF_*
    int disk = 0;           // volume that holds the entry
    void *reader = nullptr; // owned by the listing; freed by CloseArchiveListing
};

// Listing results.
constexpr int LISTING_ENTRY = 0;      // an entry was delivered
constexpr int LISTING_END = 1;        // no (more) entries
constexpr int LISTING_NO_READER = -2; // OpenArchiveListing: no reader for this type
constexpr int LISTING_NEXT_NO_READER = -1;

// Unit start of the archive binding: lets the search templates unpack
// entries for their text conditions.
void InitArchiveBinding();

// Type of an archive recognised from the file's contents; 0 for no archive
// (a bare drive never is one).
int GetArchiveType(const std::string &fileName);

// Opens the directory and delivers the first entry into `state`.
// Returns LISTING_ENTRY, LISTING_END, or another value when the directory was
// not readable (LISTING_NO_READER for a type without a reader).
int OpenArchiveListing(const std::string &archiveName, ArchiveEntry &state);
// Next entry into the same state: LISTING_ENTRY, LISTING_END, other values a
// read error (LISTING_NEXT_NO_READER for a type without a reader).
int NextArchiveEntry(ArchiveEntry &state);
void CloseArchiveListing(ArchiveEntry &state);

// Bit m set when entries packed with method m (mod 32) are unpacked here.
uint32_t ArchiveSupportedMethods(int packerType);

// Unpacks one entry to `destFile`. `statusWord` carries progress; `abortKey`
// is the virtual key that aborts (Esc = 27). Returns an UnpackResult.
int ArchiveUnpackFile(int packerType, const std::string &archivePath, const std::string &entryName,
                      const std::string &destFile, uint8_t attributes, uint64_t headerOffset,
                      uint16_t &statusWord, int abortKey);
// Unpacks one ZIP entry with percentages to `progressWnd` (command
// `progressCommand`): 0 or more when done, negative on failure or cancel.
int UnzipFile(const std::string &archivePath, const std::string &destFile, uint8_t attributes,
              uint64_t headerOffset, HWND &progressWnd, unsigned progressCommand);
// Unpacks the packed file `name` (an ArchivePath) into the work folder ("$qv",
// or "$qv$" for the second file of a pair). True: `name` became TAB + the
// copy's full path. False: unchanged; for an ArchivePath the extraction failed.
bool ExtractToTemp(uint64_t headerOffset, std::string &name, bool secondFile);
bool ExtractFromArchive(const std::string &targetFolder, bool singleEntry, bool keepPaths,
                        bool testOnly, bool ask, HWND owner, tfilecollection *panelCollection,
                        PanelState *panel, bool quiet, std::string &extraFolder);
bool UnpackAllFiles(const std::string &archive, const std::string &targetFolder, HWND owner);

// Panel commands on archives; each says so when it cannot do its work.
void ExtractSelectedFiles(const std::string &targetDir, HWND owner);
void CopyFromArchive(const std::string &target, HWND owner, bool nextToSource);
void CopyToArchive(int kind, const std::string &targetArchivePath, HWND owner, int visibleRows);
void DeleteSelectedFromArchive(HWND owner);
void PackFiles(bool flag, int reserved);
void UnpackFiles(HWND owner, int mode);

// 0 Close, 1 "&Unpack and execute", 2 "Unpack &all and execute".
int ShowPackedFileInfo(HWND owner, const ArchiveEntry &entry);

// The internal ZIP packer: mode 1 adds the listed files from `sourceDir` to
// `archive` under `innerPath`, mode 2 deletes the listed entries.
void RunInternalZip(int mode, const std::string &archive, const std::string &sourceDir,
                    const std::string &innerPath, tfilecollection *files, HWND owner,
                    bool noConfirm);
void MakeDirInZip(const std::string &dirName, const std::string &archivePath, HWND owner);
void RenameInZip(const std::string &oldName, const std::string &newName,
                 const std::string &panelPath, HWND owner);
void ZipFromList(const std::string &listFile, const std::string &rest);
bool RepackTempCopy(const std::string &copyName, const std::string &archivePath, HWND owner,
                    const std::string &extraFolder);

// ConfirmExtractTarget's extract options
constexpr uint8_t EXTRACT_OVERWRITE = 1, EXTRACT_OVERWRITE_READONLY = 2,
                  EXTRACT_OVERWRITE_HIDSYS = 4;
// -10: the user cancelled the whole run; 0: skip this file; other: write it.
int ConfirmExtractTarget(HWND progressWnd, const std::string &archivePath,
                         const std::string &targetFile, const std::string &name, uint64_t size,
                         uint16_t dosDate, uint16_t dosTime, uint8_t attributes,
                         uint8_t &extractOptions, uint32_t &confirmFlags);

// Registers a temporary copy handed to a started program (start result above
// 32), or deletes it at once (32 or less).
void QueueTempCopyDeletion(int startResult, uintptr_t process, const std::string &copyName,
                           const std::string &origin, TCollection *&copies, bool &timerRunning,
                           int kind, HWND owner, const std::string &extraFolder);

// Directory changes for the tree cache. The tree cache installs its queue
// functions at start; until it does, the notes are dropped.
using DirNoteFunc = void (*)(const std::string &path);
void SetDirNoteHooks(DirNoteFunc created, DirNoteFunc removed);
void NoteWorkDirCreated(const std::string &path);
void NoteWorkDirRemoved(const std::string &path);
