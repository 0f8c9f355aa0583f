// The ZIP writer's entry list: reading the old archive's central directory
// and every edit of the list.
#include "archive/zip/zippack.h"

#include "archive/zip/zippackjob.h"
#include "archive/zip/zipreader.h"
#include "archive/zip/zipvolumes.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "shared/casefold.h"
#include "shared/progresscmd.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cstring>

namespace {

ZipReplaceQuestion replaceQuestion;

bool PlainAscii(const std::string &s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// The stored form of a program name: "/" separators.
std::string StoredName(const std::string &name) {
    std::string s = name;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string KeyOf(const std::string &stored) {
    return UpperCase(stored);
}

// The lookup key of an entry read from an archive: its name as the reader
// shows it, with "/" again.
std::string KeyOfOld(const ZipFileItem &item) {
    return KeyOf(StoredName(
        ZipEntryName(item.name, item.Word(ZC_FLAGS), item.extra, item.Word(ZC_MADE_BY) >> 8)));
}

// Flag bit 11 follows the name: set for UTF-8 names, clear for plain ASCII
// and for names that are bytes of another character set (stored as they
// are: claiming UTF-8 for them makes strict readers refuse the archive).
void SetNameFields(ZipFileItem &item, const std::string &stored) {
    item.name = stored;
    item.key = KeyOf(stored);
    item.SetWord(ZC_NAME_LEN, uint16_t(stored.size()));
    uint16_t flags = item.Word(ZC_FLAGS) & ~0x800;
    if (!PlainAscii(stored) && IsValidUtf8(stored))
        flags |= 0x800;
    item.SetWord(ZC_FLAGS, flags);
}

// The Unix mode that goes with DOS attributes in the high half of the
// external attributes: what readers on Unix-like systems give the file.
uint32_t UnixModeOf(bool directory, uint8_t attributes) {
    uint32_t mode = directory ? 040755u : 0100644u;
    if ((attributes & FA_READONLY) != 0)
        mode &= ~0222u;
    return mode;
}

// The fields of a new or replaced entry. "Made by" names Unix: with flag
// bit 11 every reader takes a UTF-8 name as it is (on a DOS host Info-ZIP's
// unzip would convert it as OEM), and the mode goes beside the DOS bits.
// The compression option bits are set when the entry is written.
void SetNewFields(ZipFileItem &item, bool directory, int64_t size, uint32_t dosStamp,
                  uint8_t attributes) {
    std::memcpy(item.central, "PK\1\2", 4);
    item.SetWord(ZC_MADE_BY, kZipMadeByUnix);
    item.SetWord(ZC_NEEDED, 20);
    item.SetWord(ZC_FLAGS, 0);
    item.SetWord(ZC_METHOD, directory ? 0 : 8);
    item.SetWord(ZC_TIME, uint16_t(dosStamp));
    item.SetWord(ZC_DATE, uint16_t(dosStamp >> 16));
    item.SetDword(ZC_CRC, 0);
    item.SetDword(ZC_PACKED, 0);
    item.SetDword(ZC_SIZE, uint32_t(size));
    item.SetWord(ZC_EXTRA_LEN, 0);
    item.SetDword(ZC_EXT_ATTR,
                  UnixModeOf(directory, attributes) << 16 | (attributes & 0x3F) | 0x20);
    item.extra.clear();
    item.state = 1;
}

// A renamed entry kept from the old archive gets the Unix host too, for its
// name is now stored as UTF-8 where it is not ASCII; an entry that had no
// Unix mode gets the one of its DOS bits.
void SetRenamedHost(ZipFileItem &item) {
    const unsigned host = item.Word(ZC_MADE_BY) >> 8;
    if (host == 3)
        return;
    uint32_t ext = item.Dword(ZC_EXT_ATTR);
    if ((ext >> 16) == 0 || ZipHostUsesCodePage(host))
        ext = UnixModeOf(item.IsDirectory(), uint8_t(ext)) << 16 | (ext & 0xFFFF);
    item.SetDword(ZC_EXT_ATTR, ext);
    item.SetWord(ZC_MADE_BY, uint16_t(0x0300 | (item.Word(ZC_MADE_BY) & 0xFF)));
}

ZipReplaceAnswer AskReplaceDialog(HWND owner, const std::string &target) {
    DialogRequest req;
    req.kind = DialogKind::ButtonBox;
    req.owner = owner;
    req.caption = "ZIP";
    req.text = FormatTextV(TextById(texts::kReplaceInArchive), target);
    req.buttons = SplitButtonList(TextById(texts::kReplaceButtons));
    switch (AskDialog(req)) {
    case 101:
        return ZIP_REPLACE;
    case 102:
        return ZIP_REPLACE_ALL;
    case 103:
        return ZIP_KEEP;
    default:
        return ZIP_CANCEL;
    }
}

ZipReplaceAnswer AskReplaceZipEntry(const ZipFileItem &item, const std::string &source,
                                    std::string &target) {
    ZipPackJob &job = PackJob();
    if (job.overwriteAll)
        return ZIP_REPLACE;
    int64_t size = item.Dword(ZC_SIZE);
    uint32_t stamp = uint32_t(item.Word(ZC_DATE)) << 16 | item.Word(ZC_TIME);
    if (item.hasSource) {
        TFindEntry f;
        if (FindFirstEntry(item.source, 0x37, f) == FS_OK) {
            size = int64_t(f.Size);
            stamp = f.Time;
        }
        FindCloseEntry(f);
    }
    const ZipReplaceAnswer answer = replaceQuestion
                                        ? replaceQuestion(job.owner, source, target, size, stamp)
                                        : AskReplaceDialog(job.owner, target);
    if (answer == ZIP_REPLACE_ALL)
        job.overwriteAll = true;
    return answer;
}

// ---- The old archive ----

// Finds the end record from the end of the file, window by window; the file
// is left at the central directory. Also hands back the archive's comment.
// A kept entry of a Unix-like host whose name is UTF-8 without flag bit 11
// (as Info-ZIP's zip stores them) gets the flag: readers that ignore the
// host, Python's among them, then read the name as it is too.
void MarkUtf8Name(ZipFileItem &item) {
    const uint16_t flags = item.Word(ZC_FLAGS);
    if ((flags & 0x800) != 0 || ZipHostUsesCodePage(item.Word(ZC_MADE_BY) >> 8) ||
        PlainAscii(item.name) || !IsValidUtf8(item.name) ||
        ZipEntryName(item.name, 0x800, item.extra) != ZipEntryName(item.name, 0x800, {}))
        return; // a Unicode Path field names it otherwise
    item.SetWord(ZC_FLAGS, flags | 0x800);
}

int FindCentralDirectory(FileHandle h, std::string &comment, uint32_t &entries) {
    const int64_t length = GetFileLength64(h);
    if (length <= 0)
        return ZW_READ_OLD;
    const int64_t window = std::min<int64_t>(length, 4096);
    std::vector<uint8_t> buf(size_t(window) + 1);
    int64_t start = length - window;
    int64_t found = -1;
    for (;;) {
        if (SeekFile64(h, start, 0) != start || !ZipReadBlock(h, buf.data(), window))
            return ZW_READ_OLD;
        for (int64_t i = window - 22; i >= 0; --i)
            if (buf[size_t(i)] == 'P' && std::memcmp(&buf[size_t(i)], "PK\5\6", 4) == 0) {
                found = start + i;
                break;
            }
        if (found >= 0 || start == 0)
            break;
        start -= window - 22;
        if (start < 0 || length - start > 65586)
            start = 0;
    }
    if (found < 0 || (found >= 1 && found <= 45))
        return ZW_BAD_OLD;
    uint8_t end[22];
    if (SeekFile64(h, found, 0) != found || !ZipReadBlock(h, end, 22))
        return ZW_BAD_OLD;
    const uint16_t commentLen = ZipWord(end + 20);
    comment.assign(size_t(commentLen), '\0');
    if (commentLen != 0 && !ZipReadBlock(h, comment.data(), commentLen))
        comment.clear(); // a comment cut short by the end of the file is dropped
    const uint32_t dirOffset = ZipDword(end + 16);
    entries = ZipWord(end + 10);
    if (dirOffset == 0xFFFFFFFFu || ZipWord(end + 10) == 0xFFFF ||
        ZipDword(end + 12) == 0xFFFFFFFFu)
        return ZW_OLD_ZIP64;
    if (ZipWord(end + 4) != 0 || ZipWord(end + 6) != 0)
        return ZW_BAD_OLD; // one disk of a split set
    if (SeekFile64(h, dirOffset, 0) != int64_t(dirOffset))
        return ZW_BAD_OLD;
    return ZW_OK;
}

int ReadCentralDirectory(FileHandle h, ZipEntryList &list) {
    for (;;) {
        uint8_t rec[46];
        if (!ZipReadBlock(h, rec, 46) || std::memcmp(rec, "PK\1\2", 4) != 0)
            return std::memcmp(rec, "PK\5\6", 4) == 0   ? ZW_OK
                   : std::memcmp(rec, "PK\6\6", 4) == 0 ? ZW_OLD_ZIP64
                                                        : ZW_BAD_OLD;
        auto item = std::make_unique<ZipFileItem>();
        std::memcpy(item->central, rec, 46);
        const uint16_t nameLen = item->Word(ZC_NAME_LEN), extraLen = item->Word(ZC_EXTRA_LEN),
                       commentLen = item->Word(ZC_COMMENT_LEN);
        if (nameLen == 0)
            return ZW_BAD_OLD;
        item->name.resize(nameLen);
        item->extra.resize(extraLen);
        item->comment.resize(commentLen);
        if (!ZipReadBlock(h, item->name.data(), nameLen) ||
            (extraLen != 0 && !ZipReadBlock(h, item->extra.data(), extraLen)) ||
            (commentLen != 0 && !ZipReadBlock(h, item->comment.data(), commentLen)))
            return ZW_BAD_OLD;
        if (item->Dword(ZC_PACKED) == 0xFFFFFFFFu || item->Dword(ZC_SIZE) == 0xFFFFFFFFu ||
            item->Dword(ZC_OFFSET) == 0xFFFFFFFFu || item->Word(ZC_DISK) == 0xFFFF)
            return ZW_OLD_ZIP64;
        if (list.items.size() >= kZipMaxEntries)
            return ZW_OLD_ZIP64;
        item->key = KeyOfOld(*item);
        MarkUtf8Name(*item);
        list.items.push_back(std::move(item));
    }
}

int ReadOldArchive(const std::string &archive, ZipEntryList &list) {
    if (!PathExists(archive))
        return ZW_READ_OLD;
    FileHandle h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return ZW_READ_OLD;
    uint32_t entries = 0;
    int r = FindCentralDirectory(h, list.archiveComment, entries);
    if (r == ZW_OK)
        r = ReadCentralDirectory(h, list);
    CloseFileHandle(h);
    if (r == ZW_OK && !list.items.empty()) {
        uint32_t first = 0xFFFFFFFFu;
        for (const auto &item : list.items)
            first = std::min(first, item->Dword(ZC_OFFSET));
        list.firstHeaderOffset = first;
    }
    if (r != ZW_OK)
        FreeZipEntryList(list);
    return r;
}

bool Cancelled() {
    return ZipPackCancelled();
}

} // namespace

uint16_t ZipFileItem::Word(unsigned at) const {
    return ZipWord(central + at);
}
uint32_t ZipFileItem::Dword(unsigned at) const {
    return ZipDword(central + at);
}
void ZipFileItem::SetWord(unsigned at, uint16_t v) {
    central[at] = uint8_t(v);
    central[at + 1] = uint8_t(v >> 8);
}
void ZipFileItem::SetDword(unsigned at, uint32_t v) {
    SetWord(at, uint16_t(v));
    SetWord(at + 2, uint16_t(v >> 16));
}

ZipPackJob &PackJob() {
    static ZipPackJob job;
    return job;
}

bool ZipReadBlock(FileHandle h, void *data, int64_t n) {
    return ReadFileBlockLong(h, data, n) == n;
}

bool ZipWriteBlock(FileHandle h, const void *data, int64_t n) {
    return WriteFileBlockLong(h, data, n) == n;
}

bool ZipPackCancelled() {
    ProcessMessages();
    return PackJob().owner != 0 && AskProgressCancelled(PackJob().owner);
}

void SetZipReplaceQuestion(ZipReplaceQuestion question) {
    replaceQuestion = std::move(question);
}

int OpenZipForUpdate(HWND owner, const std::string &archive, ZipEntryList &list,
                     bool compressorNeeded, bool overwriteAll) {
    ZipPackJob &job = PackJob();
    const std::optional<std::string> password = job.password;
    const DeflateCalls *deflate = job.deflate;
    job = ZipPackJob{};
    job.owner = owner;
    job.overwriteAll = overwriteAll;
    job.password = password;
    job.deflate = deflate;
    FreeZipEntryList(list);
    if (compressorNeeded && job.deflate == nullptr) {
        job.deflate = BindDeflateLibrary();
        if (job.deflate == nullptr)
            return ZW_NO_LIBRARY;
    }
    if (archive.empty())
        return ZW_OK;
    return ReadOldArchive(archive, list);
}

int FindZipEntry(const std::string &key, int count, const ZipEntryList &list) {
    const int n = count < 0 ? int(list.items.size()) : std::min<int>(count, int(list.items.size()));
    for (int i = 0; i < n; ++i) {
        const ZipFileItem &item = *list.items[size_t(i)];
        if (!item.key.empty() && !key.empty() && item.key[0] != key[0])
            continue;
        if (item.key == key)
            return i;
    }
    return -1;
}

int AddZipEntry(ZipEntryList &list, const std::string &source, const std::string &name,
                int64_t size, uint32_t dosStamp, uint8_t attributes, int searchLimit) {
    ZipPackJob &job = PackJob();
    if (Cancelled())
        return ZW_ABORTED;
    const bool directory = (attributes & FA_DIRECTORY) != 0;
    if (!directory && (size < 0 || size >= 0x7FFFFFFF))
        return ZW_FILE_TOO_LARGE;
    std::string given = name;
    for (;;) {
        std::string stored = StoredName(given);
        while (!stored.empty() && stored.back() == '/')
            stored.pop_back();
        if (stored.empty())
            return ZW_NOTHING;
        // A folder entry is looked up with its "/" like the ones read from archives.
        const std::string key = KeyOf(directory ? stored + "/" : stored);
        const int found = FindZipEntry(key, searchLimit, list);
        if (found < 0) {
            if (list.items.size() >= kZipMaxEntries)
                return ZW_ZIP_LIMITS;
            auto item = std::make_unique<ZipFileItem>();
            SetNewFields(*item, directory, directory ? 0 : size, dosStamp, attributes);
            SetNameFields(*item, directory ? stored + "/" : stored);
            item->source = source;
            item->hasSource = true;
            list.items.push_back(std::move(item));
            job.total += directory ? 0 : size;
            return ZW_OK;
        }
        ZipFileItem &item = *list.items[size_t(found)];
        if (directory) {
            item.removeAfterMove = true;
            if (!item.hasSource) {
                item.source = source;
                item.hasSource = true;
            }
            return ZW_OK;
        }
        std::string target = given;
        const ZipReplaceAnswer answer = AskReplaceZipEntry(item, source, target);
        if (answer == ZIP_CANCEL)
            return ZW_ABORTED;
        if (answer == ZIP_KEEP)
            return ZW_OK;
        if (target != given) {
            // Renamed in the question: strip a drive and a leading "\" and start again.
            if (target.size() >= 2 && target[1] == ':')
                target.erase(0, 2);
            if (!target.empty() && target[0] == '\\')
                target.erase(0, 1);
            given = target;
            continue;
        }
        if (item.hasSource)
            job.total -= item.Dword(ZC_SIZE);
        SetNewFields(item, false, size, dosStamp, attributes);
        SetNameFields(item, stored);
        item.source = source;
        item.hasSource = true;
        job.total += size;
        return ZW_OK;
    }
}

namespace {

// Another file system is mounted at the folder `dir` (program form, "\\" at
// the end).
bool MountedHere(const std::string &dir) {
    std::string linux;
    if (!ProgramToLinux(dir.substr(0, dir.size() - 1), linux))
        return false;
    return FsOnOtherMount(LinuxParentOf(linux), linux);
}

// The longest name a ZIP entry holds (its length field has 16 bits).
constexpr size_t kZipMaxNameLength = 0xFFFF;

void LeaveOut(ZipEntryList &list, const std::string &path, const std::string &reason) {
    list.leftOut.push_back({path, reason});
}

// Adds what the folder `dir` holds. A link (to a file or to a folder) is
// never followed: a move would otherwise delete what the link reaches, which
// the user never selected. Links, names the format cannot hold and folders
// that cannot be read are named in `list.leftOut`; nothing is left out
// without a word.
int AddDirectoryFiles(ZipEntryList &list, const std::string &dir, const std::string &name,
                      bool recurse, bool keepPaths, int searchLimit, int64_t &totalSize) {
    TFindEntry f;
    int searchErr = FindFirstEntry(dir + "*", 0x37, f);
    if (searchErr != FS_OK) {
        LeaveOut(list, dir, FsErrorText(searchErr));
        FindCloseEntry(f);
        return ZW_OK;
    }
    int r = ZW_OK;
    for (; searchErr == FS_OK && r == ZW_OK; searchErr = FindNextEntry(f)) {
        if (f.Name == "." || f.Name == "..")
            continue;
        const bool folder = (f.Attr & FA_DIRECTORY) != 0;
        if (f.IsLink) {
            LeaveOut(list, dir + f.Name, TextById(texts::kLinkNotPacked));
            continue;
        }
        if (name.size() + f.Name.size() + (folder ? 1 : 0) > kZipMaxNameLength) {
            LeaveOut(list, dir + f.Name, TextById(texts::kNameTooLongForZip));
            continue;
        }
        if (!folder) {
            if (f.Size >= 0x7FFFFFFF) {
                r = ZW_FILE_TOO_LARGE;
                break;
            }
            totalSize += int64_t(f.Size);
            r = AddZipEntry(list, dir + f.Name, name + f.Name, int64_t(f.Size), f.Time, f.Attr,
                            searchLimit);
        } else if (recurse && PackJob().leaveMounts && MountedHere(dir + f.Name + "\\")) {
            LeaveOut(list, dir + f.Name, TextById(texts::kMountedHere));
        } else if (recurse) {
            const std::string subDir = dir + f.Name + "\\";
            const std::string subName = keepPaths ? name + f.Name + "\\" : name;
            if (!subName.empty())
                r = AddZipEntry(list, subDir, subName, 0, f.Time, f.Attr, searchLimit);
            if (r == ZW_OK)
                r = AddDirectoryFiles(list, subDir, subName, recurse, keepPaths, searchLimit,
                                      totalSize);
        }
    }
    // A read that broke off leaves the rest of the folder unlisted.
    if (r == ZW_OK && searchErr != FS_OK && searchErr != FS_NO_MORE_FILES)
        LeaveOut(list, dir, FsErrorText(searchErr));

    FindCloseEntry(f);
    return r;
}

} // namespace

int AddDirectoryTree(ZipEntryList &list, const std::string &dir, const std::string &name,
                     uint32_t dosStamp, uint8_t attributes, bool recurse, bool keepPaths,
                     int searchLimit, int64_t &totalSize) {
    std::string d = dir, n = name;
    if (d.empty() || d.back() != '\\')
        d += '\\';
    if (!n.empty() && n.back() != '\\')
        n += '\\';
    // A link to a folder is no folder to walk: named, never entered.
    if (!d.empty()) {
        std::string linux;
        FsStat st;
        if (ProgramToLinux(d.substr(0, d.size() - 1), linux) && FsLinkStatPath(linux, st) == 0 &&
            st.isLink) {
            LeaveOut(list, d.substr(0, d.size() - 1), TextById(texts::kLinkNotPacked));
            return ZW_OK;
        }
    }
    if (n.size() > kZipMaxNameLength) {
        LeaveOut(list, d.substr(0, d.size() - 1), TextById(texts::kNameTooLongForZip));
        return ZW_OK;
    }
    if (!n.empty()) {
        const int r = AddZipEntry(list, d, n, 0, dosStamp, attributes | FA_DIRECTORY, searchLimit);
        if (r != ZW_OK)
            return r;
    }
    return AddDirectoryFiles(list, d, n, recurse, keepPaths, searchLimit, totalSize);
}

int RenameZipEntries(ZipEntryList &list, const std::string &oldName, const std::string &newName) {
    const std::string from = StoredName(oldName), to = StoredName(newName);
    const bool folder = !from.empty() && from.back() == '/';
    std::string toBase = to;
    while (!toBase.empty() && toBase.back() == '/')
        toBase.pop_back();
    if (toBase.empty() || from.empty())
        return ZW_RENAME;
    const std::string toKey = KeyOf(toBase);
    if (toKey != KeyOf(folder ? from.substr(0, from.size() - 1) : from)) {
        for (const auto &item : list.items) {
            std::string k = item->key;
            if (!k.empty() && k.back() == '/')
                k.pop_back();
            if (k == toKey || item->key.rfind(toKey + "/", 0) == 0)
                return ZW_RENAME;
        }
    }
    for (size_t cut = toBase.rfind('/'); cut != std::string::npos && cut > 0;
         cut = toBase.rfind('/', cut - 1)) {
        const int i = FindZipEntry(KeyOf(toBase.substr(0, cut)), -1, list);
        if (i >= 0 && !list.items[size_t(i)]->IsDirectory())
            return ZW_RENAME;
        if (cut == 0)
            break;
    }
    if (folder) {
        const std::string fromKey = KeyOf(from);
        for (auto &item : list.items)
            if (item->key.rfind(fromKey, 0) == 0) {
                // The rest keeps its case, from the name as it reads.
                const std::string shown =
                    item->state == 0
                        ? StoredName(ZipEntryName(item->name, item->Word(ZC_FLAGS), item->extra,
                                                  item->Word(ZC_MADE_BY) >> 8))
                        : item->name;
                SetNameFields(*item,
                              toBase + "/" + shown.substr(std::min(from.size(), shown.size())));
                SetRenamedHost(*item);
            }
        return ZW_OK;
    }
    const int i = FindZipEntry(KeyOf(from), -1, list);
    if (i < 0)
        return ZW_RENAME;
    ZipFileItem &item = *list.items[size_t(i)];
    SetNameFields(item, toBase);
    SetRenamedHost(item);
    return ZW_OK;
}

int DeleteZipEntryByName(ZipEntryList &list, const std::string &name) {
    const int i = FindZipEntry(KeyOf(StoredName(name)), -1, list);
    if (i >= 0)
        list.items.erase(list.items.begin() + i);
    return ZW_OK;
}

int DeleteZipEntryByOffset(ZipEntryList &list, uint32_t headerOffset) {
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.items[i]->state == 0 && list.items[i]->Dword(ZC_OFFSET) == headerOffset) {
            list.items.erase(list.items.begin() + long(i));
            break;
        }
    return ZW_OK;
}

int DeleteZipEntriesBelow(ZipEntryList &list, const std::string &dir) {
    std::string prefix = KeyOf(StoredName(dir));
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    for (size_t i = list.items.size(); i-- > 0;)
        if (list.items[i]->key.rfind(prefix, 0) == 0)
            list.items.erase(list.items.begin() + long(i));
    return ZW_OK;
}

void SetPackPassword(const std::string *password) {
    if (password == nullptr || password->empty())
        PackJob().password.reset();
    else
        PackJob().password = *password;
}

void FreeZipEntryList(ZipEntryList &list) {
    list = ZipEntryList{};
}

bool ZipNameExists(const ZipEntryList &list, const std::string &name, bool prefix) {
    std::string key = KeyOf(StoredName(name));
    if (prefix) {
        while (!key.empty() && key.back() == '/')
            key.pop_back();
        key += '/';
        for (const auto &item : list.items) {
            std::string k = item->key;
            if (k.empty() || k.back() != '/')
                k += '/';
            if (k.rfind(key, 0) == 0)
                return true;
        }
        return false;
    }
    const int i = FindZipEntry(key, -1, list);
    return i >= 0 && !list.items[size_t(i)]->IsDirectory();
}
