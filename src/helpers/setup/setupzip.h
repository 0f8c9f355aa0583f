// The installer's own ZIP reading: the end record, the central directory
// member by member (also of an archive stored inside another file at an
// offset), and the extraction of one member into the folder being installed.
//
// Records (PKWARE's APPNOTE, little-endian):
//   end of central directory  "PK" 05 06, 22 bytes + comment
//     +10 u16 entries   +12 u32 directory size   +16 u32 directory offset
//   central directory header  "PK" 01 02, 46 bytes + name + extra + comment
//     +5 u8 host  +8 u16 flags  +10 u16 method  +12 u32 DOS time/date
//     +16 u32 CRC  +20 u32 packed  +24 u32 unpacked  +28 u16 name length
//     +30 u16 extra length  +32 u16 comment length  +38 u32 external attributes
//     +42 u32 local header offset
//   local file header         "PK" 03 04, 30 bytes + name + extra
//     +26 u16 name length  +28 u16 extra length
//
// Every offset the directory gives is checked against the archive's bounds
// before it is used; a name that cannot become a path below the target
// folder is refused, never cut or bent into one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The longest member name taken, and the longest name component (longer
// names are refused, not cut: a cut name can name another file).
inline constexpr size_t kMaxMemberName = 4095;
inline constexpr size_t kMaxMemberComponent = 255;
// The largest central directory read into memory.
inline constexpr uint64_t kMaxCentralDirectory = 64ull << 20;

struct ZipMember {
    std::string name; // as stored, "/" separators
    uint32_t dateTime = 0;
    uint64_t unpackedSize = 0, packedSize = 0;
    uint64_t localHeaderOffset = 0; // relative to the archive's start
    uint32_t crc = 0;
    uint16_t method = 0, flags = 0;
    uint16_t attributes = 0; // DOS attribute byte of a member made on MS-DOS, else 0
    uint32_t unixMode = 0;   // permission bits of a member made on Unix, else 0
};

// Reader of one archive's directory; owned by the caller.
struct ZipDirReader {
    int fd = -1;
    uint64_t base = 0, size = 0; // where the archive lies in the file
    std::string directory;       // the central directory's bytes
    size_t position = 0;         // of the next entry in `directory`
    ZipMember member;            // the current member
    bool badEntry = false;       // the walk ended at an entry that is not sound
};

// True when `path` (a name with an extension) is a regular file that starts
// with a local header, or a self-extracting archive.
bool IsZipFile(const std::string &path);
// Whether an executable (`head`: its first up to 512 bytes, starting "MZ")
// carries a ZIP archive: a local header right behind its DOS image (or one
// byte later), or for a Windows program an end record in the last 2048
// bytes of the file. Its members are read where the directory places them,
// so the archive's offsets must count from the file's start (zip -A).
bool IsSelfExtractingZip(int fd, std::string_view head);

// Opens the directory of the archive at `base` (0 for a whole file) of
// `size` bytes (0: to the end of the file). 0 the first member is in the
// reader; 1 no members; -1 the archive cannot be opened or read, has no end
// record, or its directory lies outside the archive; -2 the end record lies
// less than 46 bytes from the archive's start.
int ZipDirOpen(const std::string &archive, ZipDirReader &reader, uint64_t base = 0,
               uint64_t size = 0);
// 0 the next member is in the reader; 1 the directory ended (with
// `badEntry` set when it ended at an entry that is not sound: a truncated
// record, a name over the bounds, a local header offset outside the
// archive). Closes the reader on any non-zero result.
int ZipDirNext(ZipDirReader &reader);
void ZipDirClose(ZipDirReader &reader);

// The Linux path of member `name` below `targetDir`; false for an empty
// name, an absolute name, a drive letter, a backslash, a "." or ".."
// component, an empty component, a NUL byte, a component over
// kMaxMemberComponent or a name over kMaxMemberName bytes. A name ending in
// "/" is a folder (`isDir`).
bool MemberTargetPath(const std::string &targetDir, const std::string &name, std::string &out,
                      bool &isDir);

// Where the current member's packed data lies in the file (`base`, the
// reader's base included) and how long it is; false when its local header
// is not there or the data would reach beyond the archive.
bool MemberDataPlace(const ZipDirReader &reader, uint64_t &base, uint64_t &size);

// The file mode a member gets: its Unix permission bits without setuid,
// setgid and sticky; 0755 or 0644 from the DOS attributes otherwise.
unsigned MemberFileMode(const ZipMember &m);

// Whether a member was stored read-only (the DOS read-only bit, or no write
// permission in its Unix mode).
bool MemberReadOnly(const ZipMember &m);
// The member's modification time (its DOS time read as local time), in ns.
int64_t MemberTimeNs(const ZipMember &m);

// Results of ExtractZipEntry.
enum ExtractResult {
    ExtractOk = 0,
    ExtractCrcError = 1,
    ExtractCannotCreate = 2,
    ExtractReadError = 3,
    ExtractBadHeader = 4,
    ExtractAborted = 5,
    ExtractBadMethod = 6,
    ExtractEncrypted = 7,
    ExtractDiskFull = 8,
};

// Reports percent 0..100 of the member's packed data; false stops the work.
using ExtractProgress = std::function<bool(int percent)>;

// Extracts the current member of `reader` to `target` (a Linux path whose
// folder exists): stored or deflated, CRC checked, written under a temporary
// name and renamed over `target` only when complete and synced, so `target`
// holds either what it held before or the whole member. The mode is
// MemberFileMode; the modification time the member's DOS time.
ExtractResult ExtractZipEntry(const ZipDirReader &reader, const std::string &target,
                              const ExtractProgress &progress);
// Unpacks the current member into `text`, CRC checked; ExtractReadError for
// a member over `limit` bytes.
ExtractResult ReadZipEntryText(const ZipDirReader &reader, std::string &text, size_t limit);
