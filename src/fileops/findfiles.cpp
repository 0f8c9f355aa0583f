// Find Files engine (see findfiles.h).
#include "fileops/findfiles.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "fileops/opshelpers.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"

namespace {

// Deep enough for any real tree; a bind mount of a folder inside itself
// would otherwise never end.
constexpr int kMaxDepth = 256;

// A path that has no Linux form counts as an ordinary folder, so the walk still tries it.
bool OnPseudoFileSystem(const std::string &programPath) {
    std::string linux;
    if (!FsToLinux(programPath, linux))
        return false;
    return FsIsPseudoFileSystem(linux);
}

} // namespace

// Splits at ';', trims spaces around each part and drops blank ones: " C:\a ; ;D:\b" gives "C:\a"
// and "D:\b". Order and duplicates are kept, so a root given twice is searched twice.
std::vector<std::string> SplitSearchRoots(const std::string &searchIn) {
    std::vector<std::string> roots;
    size_t start = 0;
    while (start <= searchIn.size()) {
        size_t end = searchIn.find(';', start);
        if (end == std::string::npos)
            end = searchIn.size();
        std::string part = searchIn.substr(start, end - start);
        const size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos) {
            part.erase(0, first);
            while (!part.empty() && part.back() == ' ')
                part.pop_back();
            roots.push_back(part);
        }
        start = end + 1;
    }
    return roots;
}

// The work folder is made at the first need and kept until Run removes it. The same file name is
// returned each time, so it serves one archive entry at a time. An empty result means no folder
// could be made.
std::string FileFinder::TempFile() {
    if (workDir_.empty())
        workDir_ = MakeNumberedWorkDir();
    if (workDir_.empty())
        return {};
    return workDir_ + "QVS.TMP";
}

void FileFinder::Add(FoundFile f) {
    if (f.IsDirectory())
        ++dirs;
    else
        ++files;
    results.push_back(std::move(f));
    // The reference points into `results` and may dangle once another file is added, so a handler
    // must copy what it wants to keep.
    if (onFound)
        onFound(results.back());
}

void FileFinder::TestEntry(const std::string &dir, const std::string &name, uint32_t dosTime,
                           uint64_t size, uint8_t attr, int64_t mtimeNs, bool isLink) {
    const bool isDir = (attr & FA_DIRECTORY) != 0;
    // The archive is searched before it is tested as a file itself, so matches inside it come
    // ahead of it in `results`.
    if (tpl_.searchArchives && !isDir && HasArchiveExtension(name)) {
        SearchArchive(dir + "\\" + name);
        if (Stopped())
            return;
    }
    if (!FileMatchesTemplate(dir, name, dosTime, size, attr, false, nullptr, std::string(), cancel,
                             tpl_))
        return;
    if (Stopped())
        return; // a text search cut short decides nothing
    FoundFile f;
    f.path = dir + "\\" + name;
    f.size = isDir ? 0 : size;
    f.dosTime = dosTime;
    f.mtimeNs = mtimeNs;
    f.attr = attr;
    f.isLink = isLink;
    Add(std::move(f));
}

void FileFinder::SearchArchive(const std::string &archive) {
    ArchiveListingPtr listing;
    ArchiveEntry entry;
    ListingResult r = OpenArchiveListing(archive, listing, entry);
    // An archive that yields no first entry is passed over without an error.
    if (r != LISTING_ENTRY)
        return;
    if (onPlace)
        onPlace(archive);
    const uint32_t methods = ArchiveSupportedMethods(entry.type);
    // A temporary file is needed only for a text search, so other searches leave the disk alone.
    const std::string temp = tpl_.findTextOn && !tpl_.findText.empty() ? TempFile() : std::string();
    for (; r == LISTING_ENTRY; r = NextArchiveEntry(listing, entry)) {
        if (poll)
            poll();
        if (Stopped())
            break;
        std::string inner = entry.name;
        uint8_t attr = entry.attributes;
        // A trailing backslash marks a folder. It is removed so that the last component is not
        // empty, and the attribute is set in case the archive did not store it.
        if (!inner.empty() && inner.back() == '\\') {
            inner.pop_back();
            attr |= FA_DIRECTORY;
        }
        const std::string name(LastComponentOf(inner));
        // The date goes in the high half, so stamps compare in time order: date 5A21 and time 6000
        // hex give 5A216000.
        const uint32_t stamp = (uint32_t(entry.dosDate) << 16) | entry.dosTime;
        if (!FileMatchesTemplate(archive, name, stamp, entry.size, attr, false, &entry, temp,
                                 cancel, tpl_))
            continue;
        if (Stopped())
            break;
        FoundFile f;
        // '/' separates the archive from the path inside it, which keeps its backslashes, as in
        // "C:\a.zip/docs\x.txt".
        f.path = archive + "/" + inner;
        f.size = (attr & FA_DIRECTORY) ? 0 : entry.size;
        f.dosTime = stamp;
        f.attr = attr;
        f.packerType = entry.type;
        f.headerOffset = entry.headerOffset;
        // Bit number `method` of the mask tells whether the method can be unpacked, so method 8
        // tests bit 8. The remainder keeps the shift below the 32 bits of the mask.
        f.supported = (methods >> (unsigned(entry.method) % 32)) & 1;
        f.entryFlags = uint16_t(entry.flags);
        Add(std::move(f));
    }
    CloseArchiveListing(listing);
}

void FileFinder::WalkDir(const std::string &dir, int depth) {
    if (onPlace)
        onPlace(dir);
    // Subfolders are collected and walked after this search is closed, so open searches do not
    // pile up with depth, and a folder's own matches precede those of its subfolders.
    std::vector<std::string> subdirs;
    TFindEntry e;
    // A file whose name the template refuses (and that is no archive to
    // look into) is decided by its name alone: its status is never read.
    if (tpl_.nameKind != TNK_ALL_FILES)
        e.PassOver = [this](const std::string &name) {
            return !(tpl_.searchArchives && HasArchiveExtension(name)) &&
                   !NameMatchesTemplate(name, tpl_);
        };
    // The stored hidden, system and archive bits only when a condition asks.
    const uint16_t stored = tpl_.attrActive ? 0 : FIND_WITHOUT_STORED_BITS;
    for (int searchErr =
             FindFirstEntry(dir + "\\*", uint16_t(req_->listAttr | FA_DIRECTORY | stored), e);
         searchErr == FS_OK; searchErr = FindNextEntry(e)) {
        if (poll)
            poll();
        if (Stopped())
            break;
        // A backslash in a name would be taken for a path separator once the name is joined to
        // `dir`.
        if (IsDotEntry(e.Name) || NameHasBackslash(e.Name))
            continue;
        TestEntry(dir, e.Name, e.Time, e.Size, e.Attr, e.MTimeNs, e.IsLink);
        if (Stopped())
            break;
        // Links to folders are tested like other entries but not entered, which keeps link cycles
        // out of the walk. A folder the template refuses is still entered.
        if ((e.Attr & FA_DIRECTORY) && !e.IsLink)
            subdirs.push_back(e.Name);
    }
    FindCloseEntry(e);
    if (!req_->recursive || depth >= kMaxDepth)
        return;
    for (const std::string &name : subdirs) {
        if (Stopped())
            return;
        const std::string sub = dir + "\\" + name;
        // Checked for subfolders only, so a root that is itself on a pseudo file system is
        // searched.
        if (!enterPseudo_ && OnPseudoFileSystem(sub))
            continue;
        WalkDir(sub, depth + 1);
    }
}

// Does not reset `cancel` or `bytesRead`; the caller clears them between runs. True means a search
// took place and was not cancelled, even if nothing matched.
bool FileFinder::Run(const FindFilesRequest &request) {
    req_ = &request;
    tpl_ = request.tpl;
    tpl_.bytesRead = &bytesRead;
    enterPseudo_ = request.enterPseudoFs;
    files = dirs = 0;
    aborted = pathMissing = false;
    results.clear();

    bool any = false;
    // A selection takes the place of the roots, and since `any` is set at once, vanished items in
    // it do not count as a missing path.
    if (!request.selected.empty()) {
        any = true;
        for (const std::string &path : request.selected) {
            if (Stopped())
                break;
            const std::string p = FolderForJoining(path);
            TFindEntry e;
            const bool found =
                FindFirstEntry(p, uint16_t(request.listAttr | FA_DIRECTORY), e) == FS_OK;

            FindCloseEntry(e);
            if (!found)
                continue;
            // A selected folder is not tested itself, only its contents; a link to a folder is
            // tested as a single entry.
            if ((e.Attr & FA_DIRECTORY) && !e.IsLink)
                WalkDir(p, 0);
            else
                TestEntry(FolderForJoining(std::string(DirPartOf(p))), e.Name, e.Time, e.Size,
                          e.Attr, e.MTimeNs, e.IsLink);
        }
    } else {
        for (const std::string &root : request.roots) {
            if (Stopped())
                break;
            const std::string dir = FolderForJoining(root);
            // A bare drive such as "C:" needs the backslash to mean its root folder.
            if (!DirExists(dir.size() == 2 ? dir + "\\" : dir))
                continue;
            any = true;
            WalkDir(dir, 0);
        }
    }
    // Reached after a cancel too, so temporary copies do not outlive the run.
    if (!workDir_.empty()) {
        RemoveDirectoryTree(workDir_);
        workDir_.clear();
    }
    pathMissing = !any;
    aborted = cancel;
    req_ = nullptr;
    return any && !aborted;
}

std::unique_ptr<tfilecollection> FoundFilesToCollection(const std::vector<FoundFile> &found,
                                                        int sortMode, bool reverse) {
    auto list = std::make_unique<tfilecollection>(20, 100, sortMode, reverse, true, 0);
    list->Duplicates = true;
    list->FullPathNames = true;
    int number = 0;
    for (const FoundFile &f : found) {
        // The size is passed as low and high halves: 5 GB (140000000 hex) gives 40000000 and 1.
        // Numbers count from 1 in the order of `found`, whatever the sort mode.
        auto *item = new tsearchfileitem(f.path, "", uint32_t(f.size), uint32_t(f.size >> 32),
                                         f.dosTime, ++number, int64_t(f.headerOffset), f.attr,
                                         uint8_t(f.supported ? 1 : 0), f.entryFlags);
        // Bit 0 of a local entry's permission word marks the last file of a
        // group of duplicates (local entries have no permission bits).
        item->Permissions = f.groupEnd ? 1 : 0;
        item->ModTimeNs = f.mtimeNs;
        item->IsLink = f.isLink;
        // The list owns an item it accepts; a refused one is still ours to delete.
        if (!list->Insert(item))
            delete item;
    }
    return list;
}
