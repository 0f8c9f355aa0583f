// Installing the distribution (see setupinstall.h).
#include "helpers/setup/setupinstall.h"

#include "platform/core/ascii.h"
#include "platform/core/deskentry.h"
#include "platform/core/fsposix.h"

#include <algorithm>
#include <fcntl.h>
#include <map>

namespace {

// Installs what the setup information file lists into the target and settings folders and writes
// the desktop entries of the program group. InstallEntries first adds up the sizes, then copies
// plain files and unpacks archives, while a running `done` against a fixed `total` feeds
// JobProgress. An archive may be a file of its own or lie stored inside another one, given by base
// and size; both end in InstallZipArchive. Results below InstallSameFile count as failures.
// BackupDataFiles and DeleteIdenticalBackups share one path list, the first making numbered
// copies, the second removing those equal to the current file.
constexpr size_t kCopyBlock = 64 * 1024;

// A failed lookup counts as absent.
bool Exists(const std::string &path) {
    FsStat st;
    return FsLinkStatPath(path, st) == 0 && st.exists;
}

// Makes every missing folder of `dir`.
int MakeFolders(const std::string &dir) {
    FsStat st;
    // Something other than a folder in the way gives a non-zero result; the callers here only
    // compare with 0.
    if (FsStatPath(dir, st) == 0 && st.exists)
        return st.isDir ? 0 : 5;
    const size_t slash = dir.rfind('/');
    // Parents are made first: for "/a/b" the call for "/a" runs before "/a/b" is made. The
    // recursion stops at a slash in first place, so the root is never asked for.
    if (slash != std::string::npos && slash > 0) {
        if (int e = MakeFolders(dir.substr(0, slash)); e != 0)
            return e;
    }
    const int e = FsMakeDir(dir, 0755);
    // A folder that appeared between the check and this call is as good as one made here.
    return e == FS_FILE_EXISTS ? 0 : e;
}

// Whether `path`, with every link on its way resolved, is `target` or lies
// below it.
bool InsideTarget(const std::string &path, const std::string &target) {
    const std::string real = FsResolvePath(path), top = FsResolvePath(target);
    if (real.empty() || top.empty())
        return false;
    // The added slash keeps a mere name prefix from matching: "/opt/qv2" is not below "/opt/qv".
    // For the root the slash is already there. A path that does not resolve counts as outside.
    return real == top || real.rfind(top == "/" ? top : top + "/", 0) == 0;
}

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A name made of letters, digits, "-" and "_" only, for file names made
// from the group's name.
std::string FileWord(const std::string &text) {
    // Replacement goes byte by byte, so "My Tools" becomes "My_Tools" and a two-byte UTF-8 letter
    // becomes two underscores.
    std::string out;
    for (unsigned char c : text)
        out +=
            IsAsciiLetter(char(c)) || IsAsciiDigit(char(c)) || c == '-' || c == '_' ? char(c) : '_';
    return out.empty() ? "group" : out;
}

} // namespace

// Must be called before BeginProgressItem, which measures the item against this total.
void JobProgress::SetJobTotal(uint64_t bytes) {
    total_ = bytes;
    base_ = 0;
    itemSize_ = 0;
}

void JobProgress::BeginProgressItem(uint64_t done, uint64_t size) {
    if (total_ == 0) {
        base_ = 0;
        itemSize_ = 0;
        return;
    }
    // `base_` is the percentage reached before this item, rounded down and held at 100 if `done`
    // runs past the total.
    base_ = int(std::min<uint64_t>(done, total_) * 100 / total_);
    itemSize_ = size;
    // The last item gets one percent more to make up for rounding down. With a total of 3, 2 done
    // and a size of 1, the base is 66 and becomes 67; the item's full share of 33 then ends at
    // exactly 100.
    if (done + size == total_ && base_ < 100)
        ++base_;
}

int JobProgress::TotalPercent(int itemPercent) const {
    // Without a total there is nothing to measure, as when BackupDataFiles copies with a total of
    // 0.
    if (total_ == 0)
        return 100;
    if (itemSize_ == 0)
        return base_;
    // An item of 50 in a total of 200 that starts at 25 percent and is half done adds 50 * 50 /
    // 200 = 12, which gives 37.
    const uint64_t share = itemSize_ * uint64_t(std::clamp(itemPercent, 0, 100)) / total_;
    return int(std::min<uint64_t>(uint64_t(base_) + share, 100));
}

// The first field can be read unchecked because SetupFields returns at least one. Only the first
// letter of the second field counts, in either case; without it the kind is a blank, which is
// installed as a plain file. The third field is kept for kind M alone.
InstallEntry ParseInstallEntry(const std::string &value) {
    const std::vector<std::string> f = SetupFields(value);
    InstallEntry e;
    e.name = f[0];
    e.kind = f.size() > 1 && !f[1].empty() ? UpperAsciiChar(f[1][0]) : ' ';
    if (e.kind == 'M' && f.size() > 2)
        e.member = f[2];
    return e;
}

// A missing source or a folder counts as 0, so the size pass goes on and leaves the error to the
// copying.
uint64_t PlainFileSize(const std::string &path) {
    FsStat st;
    return FsStatPath(path, st) == 0 && st.exists && !st.isDir ? st.size : 0;
}

// The data goes into a staged file that takes the target's place only on commit, so until then an
// existing target keeps its old content.
int CopyPlainFile(const SetupRun &run, const std::string &source, const std::string &target,
                  uint64_t &done, uint64_t total) {
    int err = 0;
    FsStat st;
    FsFd in = FsOpenRegular(source, O_RDONLY, err, &st);
    if (!in)
        return InstallReadError;
    // Tested before staging begins and before `done` moves on, so copying a file onto itself
    // changes nothing.
    if (FsSameFile(source, target))
        return InstallSameFile;
    JobProgress job;
    job.SetJobTotal(total);
    job.BeginProgressItem(done, st.size);
    // The whole size is counted at once. `job` has already taken its starting point from the old
    // value, so the order of these two lines matters.
    done += st.size;
    if (run.progress && !run.progress(target, 0, job.TotalPercent(0)))
        return InstallAborted;
    FsStagedFile out;
    if ((Exists(target) ? FsReplaceBegin(target, false, out) : FsNewFileBegin(target, out)) != 0)
        return InstallWriteError;
    // Early exits from the copy loop go through here, so the staged file is given up and not left
    // behind.
    auto fail = [&out](int result) {
        FsStagedAbort(out);
        return result;
    };
    std::string block(kCopyBlock, '\0');
    uint64_t copied = 0;
    for (;;) {
        // The read position is the number of bytes copied so far, so a short read simply continues
        // from there in the next round.
        const int64_t n = FsReadAt(in.Get(), block.data(), block.size(), int64_t(copied), err);
        if (n < 0 || err != 0)
            return fail(InstallReadError);
        if (n == 0)
            break;
        if (const int e = FsWriteAll(out.fd, block.data(), size_t(n)); e != 0)
            return fail(e == FS_DISK_FULL ? InstallDiskFull : InstallWriteError);
        copied += uint64_t(n);
        // An empty size would divide by zero, and a source that grows during the copy would pass
        // 100.
        const int percent =
            st.size == 0 ? 100 : int(std::min<uint64_t>(copied * 100 / st.size, 100));
        if (run.progress && !run.progress(target, percent, job.TotalPercent(percent)))
            return fail(InstallAborted);
    }
    // Only the nine permission bits are carried over; set-id and sticky bits are dropped. The time
    // is set after the last write, since writing would change it, and CompareWithInstalled relies
    // on it when there is no version.
    FsSetFdMode(out.fd, mode_t(st.mode & 0777));
    FsSetFdMTime(out.fd, st.mtimeNs);
    const int e = FsStagedCommit(out, true);
    if (e != 0)
        return e == FS_DISK_FULL ? InstallDiskFull : InstallWriteError;
    // An empty file never reaches the progress call in the loop, so its 100 percent is reported
    // here. The file is already in place by then, and an abort at this point does not take it
    // back.
    if (copied == 0 && run.progress && !run.progress(target, 100, job.TotalPercent(100)))
        return InstallAborted;
    return InstallDone;
}

// Cuts the version folder out of `name` and returns its bit: "bin/32/a.dll" becomes "bin/a.dll"
// with 2. The match must start a path component, so "x32/a.dll" stays whole. A result of 0 means
// the name is not tied to a version.
unsigned SplitVersionFolder(std::string &name) {
    unsigned bits = 0;
    for (auto [folder, bit] : {std::pair{"16/", 1u}, std::pair{"32/", 2u}}) {
        const size_t at = name.find(folder);
        if (at != std::string::npos && (at == 0 || name[at - 1] == '/')) {
            name.erase(at, 3);
            bits |= bit;
        }
    }
    return bits;
}

// Restricts only names inside the language folder; others pass. With the folder "lang" and the
// filter "QV_D", "Lang/QV_DE.txt" passes and "lang/QV_FR.txt" does not. The folder is matched
// without regard to ASCII case, the start of the file name exactly.
bool PassesLanguageFilter(const SetupRun &run, const std::string &name) {
    const std::string langdir = SetupValue(run.inf, "LangName", "langdir", "");
    if (run.langFilter.empty() || langdir.empty())
        return true;
    std::string folder = langdir + "/", lower = name;
    for (char &c : folder)
        c = LowerAsciiChar(c);
    for (char &c : lower)
        c = LowerAsciiChar(c);
    const size_t at = lower.find(folder);
    if (at == std::string::npos || (at != 0 && lower[at - 1] != '/'))
        return true;
    const size_t slash = name.rfind('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return leaf.compare(0, run.langFilter.size(), run.langFilter) == 0;
}

// Puts a digit at the end of the name's base, which ends at the first dot. A base shorter than
// eight characters grows by one, so "data.ini" gives "data0.ini"; a longer one loses its last
// character, so "settings.ini" gives "setting0.ini". The added blank also ensures that an empty
// base has a last character to replace.
std::string BackupName(const std::string &file, char digit) {
    const size_t slash = file.rfind('/');
    const size_t leafAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = file.find('.', leafAt);
    std::string base =
        file.substr(leafAt, dot == std::string::npos ? std::string::npos : dot - leafAt);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    if (base.size() < 8)
        base += ' ';
    base.back() = digit;
    return file.substr(0, leafAt) + base + ext;
}

std::vector<std::string> BackupDataPaths(const SetupRun &run) {
    std::vector<std::string> paths;
    for (int n = 1;; ++n) {
        const std::string entry = SetupValue(run.inf, "Backup data", std::to_string(n), "");
        if (entry.empty())
            break;
        // Entries starting with "~config/" lie in the settings folder, the rest in the target
        // folder.
        static const std::string kConfig = "~config/";
        if (entry.compare(0, kConfig.size(), kConfig) == 0)
            paths.push_back(run.configDir + "/" + entry.substr(kConfig.size()));
        else
            paths.push_back(run.target + "/" + entry);
    }
    return paths;
}

int BackupDataFiles(const SetupRun &run) {
    for (const std::string &file : BackupDataPaths(run)) {
        FsStat st;
        if (FsStatPath(file, st) != 0 || !st.exists || !st.isRegular)
            continue;
        std::string backup;
        // Takes the first free digit. When all ten names are in use, the loop ends with the name
        // for 9, and that backup is replaced.
        for (char digit = '0'; digit <= '9'; ++digit) {
            backup = BackupName(file, digit);
            if (!Exists(backup))
                break;
        }
        uint64_t done = 0;
        // A name of eight or more characters that already ends in the digit is its own backup
        // name; the copy then answers InstallSameFile, which does not stop the others.
        if (const int result = CopyPlainFile(run, file, backup, done, 0); result < InstallSameFile)
            return result;
    }
    return InstallDone;
}

void DeleteIdenticalBackups(const SetupRun &run) {
    for (const std::string &file : BackupDataPaths(run)) {
        std::string data;
        if (FsReadFile(file, data) != 0)
            continue;
        for (char digit = '9'; digit >= '0'; --digit) {
            const std::string backup = BackupName(file, digit);
            std::string old;
            // The comparison of names protects the file itself: "setting3.ini" gives its own name
            // for the digit 3, has equal content and would otherwise be removed.
            if (backup != file && FsReadFile(backup, old) == 0 && old == data)
                FsRemoveFile(backup);
        }
    }
}

namespace {

// The version of a manifest's `version=` line, as numbers; empty when there
// is none.
std::vector<unsigned> ManifestVersion(const std::string &manifest) {
    // The key must start the text or a line, so "minversion=" does not match.
    const size_t at = manifest.rfind("version=", 0) == 0 ? 0 : manifest.find("\nversion=");
    if (at == std::string::npos)
        return {};
    const size_t from = manifest.find('=', at) + 1;
    // On a last line without a line end the computed length is far too large, and substr stops at
    // the end of the text.
    const std::string text = manifest.substr(from, manifest.find('\n', from) - from);
    std::vector<unsigned> numbers;
    unsigned n = 0;
    bool digits = false;
    // The added dot closes the last number: "3.10.2" gives 3, 10, 2. An empty part, as in "3..1",
    // or another character makes the whole text count as no version.
    for (char c : text + ".") {
        // The bound keeps the next step within 32 bits: the largest number let through is
        // 99999999, which grows to at most 999999999. A digit beyond that makes the text no
        // version.
        if (IsAsciiDigit(c) && n < 100000000u) {
            n = n * 10 + unsigned(c - '0');
            digits = true;
        } else if (c == '.' && digits) {
            numbers.push_back(n);
            n = 0;
            digits = false;
        } else {
            return {}; // not a version
        }
    }
    return numbers;
}

// CompareFileVersions for a new file given by its version and time
// (`sourceTimeNs` < 0: the source is not there).
int CompareWithInstalled(const std::vector<unsigned> &sourceVersion, int64_t sourceTimeNs,
                         const std::string &target) {
    FsStat to;
    if (FsStatPath(target, to) != 0 || !to.exists)
        return 0;
    // Without a source version the times decide: 2 for a later source, -2 otherwise. With one, the
    // result is 1 or -1. Callers tell these apart: archive members replace on 2 as well, plain
    // settings files do not.
    if (sourceVersion.empty())
        return sourceTimeNs >= 0 && sourceTimeNs > to.mtimeNs ? 2 : -2;
    const std::vector<unsigned> targetVersion = FileVersion(target);
    if (targetVersion.empty())
        return 1;
    // Numbers are compared from the left, so 3.9 is older than 3.10, and 3.1 is older than 3.1.0.
    // Equal versions give -1, which keeps the installed file.
    return targetVersion < sourceVersion ? 1 : -1;
}

const char kManifestName[] = "qorvan.manifest";
constexpr size_t kMaxManifest = 64 * 1024;

// Only the last component counts, and it must match exactly: "docs/qorvan.manifest" is one,
// "old-qorvan.manifest" is not.
bool IsManifest(const std::string &member) {
    const size_t slash = member.rfind('/');
    return member.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos,
                          kManifestName) == 0;
}

// The manifests of one archive: found in one walk of its directory, each
// unpacked at most once, when a member of its folder needs its version.
struct ArchiveVersions {
    std::map<std::string, ZipMember> manifests; // by member name
    std::map<std::string, std::vector<unsigned>> read;

    void Collect(const std::string &archive, uint64_t base, uint64_t size) {
        ZipDirReader r;
        // An archive that cannot be opened leaves the map empty, and its members then have no
        // version.
        for (int more = ZipDirOpen(archive, r, base, size); more == 0; more = ZipDirNext(r))
            if (IsManifest(r.member.name))
                manifests.emplace(r.member.name, r.member);
        ZipDirClose(r);
    }
    // The version the archive gives member `member` of the reader's
    // archive: that of the manifest in the same folder; empty without one.
    std::vector<unsigned> Of(const ZipDirReader &reader, const std::string &member) {
        const size_t slash = member.rfind('/');
        const std::string name =
            (slash == std::string::npos ? std::string() : member.substr(0, slash + 1)) +
            kManifestName;
        const auto found = manifests.find(name);
        if (found == manifests.end())
            return {};
        // The empty entry is stored before the manifest is read, so one that cannot be read or
        // holds no version is not unpacked again for the next member.
        auto [at, fresh] = read.emplace(name, std::vector<unsigned>());
        if (fresh) {
            // A second reader leaves the caller's at its own member, which is still to be
            // extracted after the version check. It borrows the open archive, so it is not closed
            // here.
            ZipDirReader view; // the same open archive, at the manifest
            view.fd = reader.fd;
            view.base = reader.base;
            view.size = reader.size;
            view.member = found->second;
            std::string text;
            if (ReadZipEntryText(view, text, kMaxManifest) == ExtractOk)
                at->second = ManifestVersion(text);
        }
        return at->second;
    }
};

} // namespace

// Files have no version of their own here: those in one folder share the version of the manifest
// beside them.
std::vector<unsigned> FileVersion(const std::string &path) {
    std::string manifest;
    const std::string folder = FolderOf(path);
    if (FsReadFile((folder.empty() ? std::string(".") : folder) + "/" + kManifestName, manifest) !=
        0)
        return {};
    return ManifestVersion(manifest);
}

int CompareFileVersions(const std::string &source, const std::string &target) {
    FsStat from;
    const bool there = FsStatPath(source, from) == 0 && from.exists;
    // The -1 marks a source that is not there; without a version it can then never win by time.
    return CompareWithInstalled(FileVersion(source), there ? from.mtimeNs : -1, target);
}

uint64_t ZipArchiveSize(const SetupRun &run, const std::string &archive, uint64_t base,
                        uint64_t size) {
    uint64_t sum = 0;
    ZipDirReader r;
    for (int more = ZipDirOpen(archive, r, base, size); more == 0; more = ZipDirNext(r)) {
        std::string name = r.member.name;
        const unsigned bits = SplitVersionFolder(name);
        // The same two filters open InstallCurrentMember. They must stay alike, or the total no
        // longer fits what `done` counts.
        if ((bits == 0 || (bits & unsigned(run.versionBits)) != 0) &&
            PassesLanguageFilter(run, name))
            sum += r.member.unpackedSize;
    }
    ZipDirClose(r);
    return sum;
}

namespace {
int InstallCurrentMember(const SetupRun &run, ZipDirReader &r, ArchiveVersions &versions,
                         uint64_t &done, uint64_t total, std::vector<std::string> &refused);
} // namespace

int InstallZipArchive(const SetupRun &run, const std::string &archive, uint64_t &done,
                      uint64_t total, std::vector<std::string> &refused, uint64_t base,
                      uint64_t size) {
    // A base of 0 means the archive is the file itself, so its kind can be tested; an inner
    // archive starts further on.
    if (base == 0 && !IsZipFile(archive))
        return InstallReadError;
    ArchiveVersions versions;
    // Needed before the first member is installed, since a manifest may be stored after the
    // members it describes.
    versions.Collect(archive, base, size);
    // The manifests come last: the installed files' versions are those
    // from before this archive, whichever order it stores its members in.
    for (const bool manifests : {false, true}) {
        ZipDirReader r;
        int more = ZipDirOpen(archive, r, base, size);
        if (more < 0)
            return InstallReadError;
        for (; more == 0; more = ZipDirNext(r)) {
            if (IsManifest(r.member.name) != manifests)
                continue;
            if (const int result = InstallCurrentMember(run, r, versions, done, total, refused);
                result != InstallDone) {
                ZipDirClose(r);
                return result;
            }
        }
        // The walk ends in the same way at the end of the directory and at a damaged entry; this
        // flag tells them apart.
        if (r.badEntry)
            return InstallReadError;
    }
    return InstallDone;
}

namespace {

// Installs the member the reader is at (see InstallZipArchive).
int InstallCurrentMember(const SetupRun &run, ZipDirReader &r, ArchiveVersions &versions,
                         uint64_t &done, uint64_t total, std::vector<std::string> &refused) {
    // The shortened copy gives the place on the disk. The member's full name is kept for the
    // refused list and for finding the manifest in its own archive folder.
    std::string name = r.member.name;
    const unsigned bits = SplitVersionFolder(name);
    if ((bits != 0 && (bits & unsigned(run.versionBits)) == 0) || !PassesLanguageFilter(run, name))
        return InstallDone;
    // Members of the "windows/" and "system/" folders belong to the
    // settings folder, as entries of kind W and S do.
    char kind = ' ';
    // The version folder is already gone, so "32/windows/x.ini" arrives as "windows/x.ini" and
    // becomes "x.ini" of kind W.
    for (auto [prefix, letter] : {std::pair{"windows/", 'W'}, std::pair{"system/", 'S'}}) {
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::string(prefix).size());
            kind = letter;
            break;
        }
    }
    if (kind != ' ' && name.empty())
        return InstallDone; // the folder itself
    const std::string &top = kind == ' ' ? run.target : run.configDir;
    std::string path;
    bool isDir = false;
    // A refused name is recorded and passed over; the rest of the archive is still installed.
    if (!MemberTargetPath(top, name, path, isDir)) {
        refused.push_back(r.member.name);
        return InstallDone;
    }
    // A settings folder that cannot be made costs only this member and a warning, while a failure
    // below the target folder ends the installation.
    if (kind != ' ' && MakeFolders(top) != 0) {
        if (run.showInstallWarning && !isDir)
            run.showInstallWarning(kind, path);
        return InstallDone;
    }
    // No folder on the way may be a link that leads out of the target:
    // the folder, resolved, must lie below the resolved target.
    const std::string folder = isDir ? path : FolderOf(path);
    // The first check comes before MakeFolders so that no folder is made outside the target; the
    // second resolves the path again now that the folders exist.
    if (!InsideTarget(folder, top) || MakeFolders(folder) != 0 || !InsideTarget(folder, top))
        return InstallWriteError;
    if (isDir)
        return InstallDone;
    JobProgress job;
    job.SetJobTotal(total);
    job.BeginProgressItem(done, r.member.unpackedSize);
    // Counted before the checks that may keep the installed file, because the size pass included
    // this member too.
    done += r.member.unpackedSize;
    FsStat st;
    const bool exists = FsLinkStatPath(path, st) == 0 && st.exists;
    const bool replacing = exists && MemberReadOnly(r.member);
    if (replacing) {
        // A read-only member replaces an installed file only with a
        // newer version (or, without versions, a later time); the new
        // file is staged beside it and renamed over it when complete.
        const int check =
            CompareWithInstalled(versions.Of(r, r.member.name), MemberTimeNs(r.member), path);
        // Results 0, 1 and 2 go on to replace the file; a negative one keeps it, as for an equal
        // version.
        if (check < 0)
            return InstallDone;
    } else if (exists && kind != ' ') {
        return InstallDone; // a settings-folder file is never simply overwritten
    } else if (exists && (r.member.dateTime & 0xFFFF) == 0) {
        // A member stamped 00:00:00 is a default: it is installed only where
        // no file of its name is yet, so the user's own copy stays.
        return InstallDone;
    }
    // Without a progress function the callback answers true, so nothing can stop the extraction
    // from there.
    const ExtractResult res = ExtractZipEntry(r, path, [&](int percent) {
        return !run.progress || run.progress(path, percent, job.TotalPercent(percent));
    });
    if (res == ExtractCannotCreate && (kind != ' ' || replacing)) {
        // The installed file stays as it was; the user is told and the
        // installation goes on.
        if (run.showInstallWarning)
            run.showInstallWarning(kind, path);
        return InstallDone;
    }
    switch (res) {
    case ExtractOk:
        return InstallDone;
    case ExtractCannotCreate:
        return InstallWriteError;
    case ExtractAborted:
        return InstallAborted;
    case ExtractDiskFull:
        return InstallDiskFull;
    default:
        return InstallReadError;
    }
}

// Calls `act` (base, size) for each stored member of `archive` that an M
// entry installs; stops at the first non-zero result and returns it.
int ForEachInnerArchive(const std::string &archive, const std::string &member,
                        const std::function<int(uint64_t, uint64_t)> &act) {
    ZipDirReader r;
    int more = ZipDirOpen(archive, r);
    if (more < 0)
        return InstallReadError;
    for (; more == 0; more = ZipDirNext(r)) {
        // Only a member stored without compression can be read in place as an archive. An empty
        // `member` takes each stored one; a given name is compared without regard to ASCII case.
        if (r.member.method != 0 || (!member.empty() && !EqualNoCaseAscii(r.member.name, member)))
            continue;
        uint64_t base = 0, size = 0;
        // The archive's place within the outer file is worked out from the member; if that fails,
        // the walk ends with a read error.
        const int result = MemberDataPlace(r, base, size) ? act(base, size) : InstallReadError;
        if (result != InstallDone) {
            ZipDirClose(r);
            return result;
        }
    }
    return r.badEntry ? InstallReadError : InstallDone;
}

} // namespace

uint64_t ZipMemberSize(const SetupRun &run, const std::string &archive, const std::string &member) {
    uint64_t sum = 0;
    // The result is not used: an outer archive that cannot be read adds what was reached, and the
    // install pass meets the same error and reports it.
    ForEachInnerArchive(archive, member, [&](uint64_t base, uint64_t size) {
        sum += ZipArchiveSize(run, archive, base, size);
        return InstallDone;
    });
    return sum;
}

int InstallZipMember(const SetupRun &run, const std::string &archive, const std::string &member,
                     uint64_t &done, uint64_t total, std::vector<std::string> &refused) {
    // `done` runs on across the inner archives, so the progress does not start again with each.
    return ForEachInnerArchive(archive, member, [&](uint64_t base, uint64_t size) {
        return InstallZipArchive(run, archive, done, total, refused, base, size);
    });
}

int InstallEntries(const SetupRun &run, std::string &failedName,
                   std::vector<std::string> &refused) {
    // The size pass: what every entry installs, skipped ones included.
    std::vector<InstallEntry> entries;
    uint64_t total = 0;
    for (int n = 1;; ++n) {
        const std::string value = LookupSetupValue(run.inf, "install?", std::to_string(n), "");
        // The first missing or empty number ends the list, so the numbering must have no gaps.
        if (value.empty())
            break;
        InstallEntry e = ParseInstallEntry(value);
        const std::string source = run.installerDir + "/" + e.name;
        if (e.kind == 'Z')
            total += ZipArchiveSize(run, source);
        else if (e.kind == 'M')
            total += ZipMemberSize(run, source, e.member);
        else
            total += PlainFileSize(source);
        entries.push_back(std::move(e));
    }
    uint64_t done = 0;
    for (const InstallEntry &e : entries) {
        const std::string source = run.installerDir + "/" + e.name;
        int result = InstallDone;
        if (e.kind == 'Z') {
            result = InstallZipArchive(run, source, done, total, refused);
        } else if (e.kind == 'M') {
            result = InstallZipMember(run, source, e.member, done, total, refused);
        } else {
            // A plain file: copied below its folder, complete or not at all.
            const bool settingsFolder = e.kind == 'W' || e.kind == 'S';
            std::string path;
            bool isDir = false;
            if (!MemberTargetPath(settingsFolder ? run.configDir : run.target, e.name, path,
                                  isDir) ||
                isDir) {
                refused.push_back(e.name);
                continue;
            }
            if (settingsFolder) {
                // Replaced only by a newer version; skipped silently otherwise.
                const int check = CompareFileVersions(source, path);
                // Stricter than for archive members: a later time without a version (2) is not
                // enough to replace a settings file.
                if (check != 0 && check != 1)
                    continue;
                const int copied = MakeFolders(run.configDir) != 0
                                       ? InstallWriteError
                                       : CopyPlainFile(run, source, path, done, total);
                if (copied == InstallAborted)
                    return InstallAborted;
                // Failures in the settings folder only warn and the next entry follows; the abort
                // above is the one result that ends the job here.
                if (copied < InstallSameFile && run.showInstallWarning)
                    run.showInstallWarning(e.kind, path);
                continue;
            }
            result = CopyPlainFile(run, source, path, done, total);
        }
        if (result < InstallSameFile) {
            // A read error names the source, other failures the place below the target folder.
            failedName = result == InstallReadError ? source : run.target + "/" + e.name;
            return result;
        }
    }
    // Entries passed over leave the progress short, so a last call with an empty name sets both
    // values to 100. Its answer no longer matters.
    if (run.progress)
        run.progress(std::string(), 100, 100);
    return InstallDone;
}

std::vector<std::string> CreateProgramGroup(const SetupRun &run, const std::string &groupName,
                                            const std::string &appsDir,
                                            const std::string &directoriesDir) {
    std::vector<std::string> written;
    struct Item {
        std::string program, title;
    };
    std::vector<Item> items;
    // The limit counts accepted items, not keys, so programs passed over do not use up a place.
    for (int n = 1; items.size() < 20; ++n) {
        const std::string value = LookupSetupValue(run.inf, "Group?", std::to_string(n), "");
        if (value.empty())
            break;
        // The program's name, then after a double quote the title.
        const size_t quote = value.find('"');
        // The value bin/qv"Files gives the program "bin/qv" and the title "Files". Without a quote
        // the whole value serves as both.
        Item item{value.substr(0, quote),
                  quote == std::string::npos ? value : value.substr(quote + 1)};
        std::string path;
        bool isDir = false;
        FsStat st;
        // A program that is not present in the target folder is passed over, so no entry points to
        // nothing. This requires the files to be installed first.
        if (!MemberTargetPath(run.target, item.program, path, isDir) || isDir ||
            FsStatPath(path, st) != 0 || !st.exists)
            continue;
        items.push_back({path, item.title});
    }
    // Without items nothing is created, not even the folders.
    if (items.empty())
        return written;
    const std::string word = FileWord(groupName);
    if (MakeFolders(appsDir) != 0 || MakeFolders(directoriesDir) != 0)
        return written;
    const std::string directory = directoriesDir + "/quorvane-" + word + ".directory";
    const std::string dirText =
        "[Desktop Entry]\nType=Directory\nName=" + DesktopEntryValue(groupName) + "\n";
    // A failed write does not stop the rest; the returned list names just the files that were
    // written.
    if (WriteDesktopEntry(directory, dirText, true) == 0)
        written.push_back(directory);
    int n = 0;
    for (const Item &item : items) {
        // Exec quotes the program and doubles what the format reserves
        // inside quotes ('"', '`', '$', '\') and a "%".
        std::string exec = "\"";
        // For a program /opt/a$b%c this gives "/opt/a\$b%%c" with the quotes. DesktopEntryValue is
        // applied afterwards to the quoted text as a whole.
        for (char c : item.program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                exec += '\\';
            if (c == '%')
                exec += '%';
            exec += c;
        }
        exec += "\"";
        const std::string text =
            "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(item.title) +
            "\nExec=" + DesktopEntryValue(exec) + "\nPath=" + DesktopEntryValue(run.target) +
            "\nCategories=Utility;FileManager;\nX-Quorvane-Group=" + DesktopEntryValue(groupName) +
            "\n";
        // The number follows the accepted items: if key 1 was passed over, key 2 gets the file
        // ending in "-1". It goes up even when a write fails.
        const std::string file =
            appsDir + "/quorvane-" + word + "-" + std::to_string(++n) + ".desktop";
        if (WriteDesktopEntry(file, text, true) == 0)
            written.push_back(file);
    }
    return written;
}
