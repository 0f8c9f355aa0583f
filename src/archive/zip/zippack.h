// The ZIP writer. Every change of an archive is made the same way: the
// central directory of the old archive is read into an entry list, the list
// is edited (add, replace, rename, delete), and a complete new archive is
// written from it. The new archive is built in an unnamed file beside its
// target and gets its name only when complete, so the old archive stays as
// it was until then, whatever happens to the writer.
//
// Names are taken in the program's form ("dir\name") and stored with "/";
// names that are not plain ASCII are stored as UTF-8 with flag bit 11.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Results of every writer operation; ZipWriterMessage gives their texts.
enum ZipWriterError : int {
    ZW_OK = 0,
    ZW_READ_OLD = 1,        // the old archive cannot be read
    ZW_WRITE_NEW = 2,       // the new archive cannot be written
    ZW_BAD_OLD = 3,         // the old archive is damaged or of unknown form
    ZW_MEMORY = 4,          // out of memory
    ZW_ABORTED = 5,         // by the user
    ZW_READ_SOURCE = 6,     // a source file cannot be read
    ZW_OPEN_SOURCE = 7,     // a source file cannot be opened
    ZW_COMPRESS = 8,        // compressing failed, or verifying found a wrong CRC
    ZW_NO_LIBRARY = 9,      // the deflate library is missing
    ZW_NO_TEMP = 10,        // no temporary file
    ZW_DELETE_SOURCES = 11, // sources of a move could not be deleted
    ZW_SKIPPED = 12,        // internal: an entry was skipped
    ZW_VERIFY_DAMAGED = 13, // verifying found a damaged entry
    ZW_VERIFY_ABORTED = 14, // verifying did not finish (cancelled or busy)
    ZW_NOTHING = 15,        // nothing to write
    ZW_FILE_TOO_LARGE = 16, // a file of 2147483647 bytes or more
    ZW_RENAME = 17,         // rename failed
    ZW_ZIP_LIMITS = 18,     // the archive would pass 4 GB or 65535 entries
    ZW_OLD_ZIP64 = 19,      // the old archive uses 64-bit fields; not changed
    ZW_NOT_VERIFIED = 20,   // a move's sources were kept: no successful verification
    ZW_CANCELLED_WARNING = -100,
};

// Offsets into an entry's 46-byte central record.
enum ZipCentralField : unsigned {
    ZC_MADE_BY = 4,
    ZC_NEEDED = 6,
    ZC_FLAGS = 8,
    ZC_METHOD = 10,
    ZC_TIME = 12,
    ZC_DATE = 14,
    ZC_CRC = 16,
    ZC_PACKED = 20,
    ZC_SIZE = 24,
    ZC_NAME_LEN = 28,
    ZC_EXTRA_LEN = 30,
    ZC_COMMENT_LEN = 32,
    ZC_DISK = 34,
    ZC_INT_ATTR = 36,
    ZC_EXT_ATTR = 38,
    ZC_OFFSET = 42,
};

// One entry of the list.
struct ZipFileItem {
    uint8_t central[46] = {}; // the central directory record as written
    std::string name;         // as stored: "/" separators, directories end with "/"
    std::string source;       // file or folder written from (program form)
    bool hasSource = false;   // none for an entry kept from the old archive
    std::string extra;        // central extra field of an old entry
    std::string comment;      // file comment of an old entry
    uint8_t state = 0;        // 0 kept (data copied), 1 new or replaced
    bool removeAfterMove = false;
    bool written = false;
    std::string key; // upper-case name with "/": what lookups compare

    uint16_t Word(unsigned at) const;
    uint32_t Dword(unsigned at) const;
    void SetWord(unsigned at, uint16_t v);
    void SetDword(unsigned at, uint32_t v);
    bool IsDirectory() const { return !name.empty() && name.back() == '/'; }
};

struct ZipEntryList {
    std::vector<std::unique_ptr<ZipFileItem>> items;
    uint32_t firstHeaderOffset = 0; // smallest local-header offset of the old archive
    uint16_t diskNumber = 0;
    std::string archiveComment; // the old archive's comment, kept on rewrite
    bool verified = false;      // the last VerifyZipArchive found every entry right
    // What the walks of folders did not pack, each with its reason (links,
    // names too long for the format, folders that could not be read).
    struct LeftOut {
        std::string path; // program form
        std::string reason;
    };
    std::vector<LeftOut> leftOut;
};

// The overwrite question for an entry that is already in the archive.
enum ZipReplaceAnswer { ZIP_REPLACE, ZIP_REPLACE_ALL, ZIP_KEEP, ZIP_CANCEL };
// `target` is the name in the archive; a changed target is an answer of
// ZIP_REPLACE that adds under the new name instead. Without a question of its
// own the writer asks through the dialog interface.
using ZipReplaceQuestion =
    std::function<ZipReplaceAnswer(HWND owner, const std::string &source, std::string &target,
                                   int64_t existingSize, uint32_t existingDosTime)>;
void SetZipReplaceQuestion(ZipReplaceQuestion question);

// Starts a job: owner window (progress and questions), overwrite-all switch,
// the deflate library when `compressorNeeded`; reads the old archive's
// central directory into `list` (an empty name: a new archive).
int OpenZipForUpdate(HWND owner, const std::string &archive, ZipEntryList &list,
                     bool compressorNeeded, bool overwriteAll);
// Adds a file or (attribute 0x10) a folder entry; `searchLimit` entries from
// the first are searched for the name (-1 all). `dosStamp`: date high word.
int AddZipEntry(ZipEntryList &list, const std::string &source, const std::string &name,
                int64_t size, uint32_t dosStamp, uint8_t attributes, int searchLimit);
// Adds a folder entry (when `name` is not empty) and the folder's contents.
int AddDirectoryTree(ZipEntryList &list, const std::string &dir, const std::string &name,
                     uint32_t dosStamp, uint8_t attributes, bool recurse, bool keepPaths,
                     int searchLimit, int64_t &totalSize);
int RenameZipEntries(ZipEntryList &list, const std::string &oldName, const std::string &newName);
int DeleteZipEntryByName(ZipEntryList &list, const std::string &name);
int DeleteZipEntryByOffset(ZipEntryList &list, uint32_t headerOffset);
int DeleteZipEntriesBelow(ZipEntryList &list, const std::string &dir);
// The password of the next writes (the writer keeps a copy); null clears it.
void SetPackPassword(const std::string *password);
void FreeZipEntryList(ZipEntryList &list);
// Prefix mode: an entry lies below `name`; else a file entry is `name`.
bool ZipNameExists(const ZipEntryList &list, const std::string &name, bool prefix);
// Index of the entry with the upper-case "/" name `key` among the first
// `count` (-1 all), or -1.
int FindZipEntry(const std::string &key, int count, const ZipEntryList &list);

// Writes the archive `newName` from the list (data of kept entries from
// `oldName`), at `level` 0..9. `jobTotal`: bytes of the files being added.
// `spanning` (new archives only) fills disk after disk, asking for the next
// one ("Please insert disk number %i!"); every disk holds a file of the
// archive's name, named when the disk is full.
int WriteZipArchive(HWND owner, ZipEntryList &list, const std::string &oldName,
                    const std::string &newName, int level, int64_t jobTotal, bool spanning = false);
// Tests every entry added in this job; sets list.verified.
int VerifyZipArchive(ZipEntryList &list, const std::string &archive);
// After a move: deletes the sources of the entries added in this job, only
// when the archive was verified.
int DeleteMovedSources(ZipEntryList &list, const std::string &archive);
// The archive's date becomes that of its newest file entry.
void SetZipDateToNewest(const ZipEntryList &list, const std::string &archive);

// The message of a result (empty for 0 and the silent ones).
std::string ZipWriterMessage(int error, const std::string &archive);
