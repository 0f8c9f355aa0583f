// The duplicate finder (see dupes.h).
#include "fileops/dupes.h"

#include "archive/archive.h"
#include "archive/tempdirs.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/md5.h"
#include "shared/progpath.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr int64_t kFirstBlock = 4096;
constexpr int64_t kReadBlock = 256 * 1024; // a multiple of 64, as MD5 wants
constexpr int64_t kCompareBlock = 256 * 1024;

// Folds only the last component, so files in different folders match by name whatever their case.
std::string FoldedName(const std::string &path) {
    return FoldCase(std::string(LastComponentOf(path)));
}

} // namespace

// Returns 0 with the digest, -1 when the file cannot be read, and 1 when only the first block was
// asked for and the file is shorter than that. A file of 1000 bytes gives 1, its digest covering
// all of it; one of 4096 bytes gives 0, as more may follow.
int DigestFile(const std::string &file, Md5Digest &digest, bool firstBlockOnly,
               int64_t *bytesRead) {
    OwnedFileHandle f(OpenFileHandle(file, 0));
    if (!f)
        return -1;
    std::vector<uint8_t> buf(size_t(firstBlockOnly ? kFirstBlock : kReadBlock));
    TCR md5;
    // The digest object works directly on `buf` and `digest`, so each read lands where it takes
    // its input.
    md5.Output = digest.data();
    md5.Input = buf.data();
    md5.InitMd5State();
    for (;;) {
        int err = FS_OK;
        const int64_t r = ReadFileBlock(f.Get(), buf.data(), int64_t(buf.size()), &err);
        if (err != FS_OK || r < 0)
            return -1;
        if (bytesRead != nullptr)
            *bytesRead += r;
        md5.InputLength = int32_t(r);
        // A short read marks the end. A file of exactly 256 KB fills the first block, and the next
        // read of 0 bytes finishes the digest.
        if (r < int64_t(buf.size()) || firstBlockOnly) {
            md5.FinishMd5Blocks();
            md5.StoreMd5Digest();
            return firstBlockOnly && r < kFirstBlock ? 1 : 0;
        }
        md5.UpdateMd5Blocks();
    }
}

// Returns 0 for equal, -1 or -2 when `a` or `b` cannot be opened, and 1 for everything else,
// including read errors and a cancel. So 1 does not prove that the files differ.
int CompareFilesExactly(const std::string &a, const std::string &b, int64_t *bytesRead,
                        const bool *cancel) {
    OwnedFileHandle fa(OpenFileHandle(a, 0));
    if (!fa)
        return -1;
    OwnedFileHandle fb(OpenFileHandle(b, 0));
    if (!fb)
        return -2;
    std::vector<char> ba(static_cast<size_t>(kCompareBlock)),
        bb(static_cast<size_t>(kCompareBlock));
    for (;;) {
        if (cancel != nullptr && *cancel)
            return 1;
        int err = FS_OK;
        const int64_t ra = ReadFileBlock(fa.Get(), ba.data(), kCompareBlock, &err);
        if (err != FS_OK)
            return 1;
        const int64_t rb = ReadFileBlock(fb.Get(), bb.data(), kCompareBlock, &err);
        if (err != FS_OK)

            return 1;
        if (bytesRead != nullptr)
            *bytesRead += ra + rb;
        // The lengths are compared first, so memcmp runs only over bytes that both reads
        // delivered.
        if (ra != rb || std::memcmp(ba.data(), bb.data(), size_t(ra)) != 0)
            return 1;
        // Both reads were equally short here, so both files have ended. Sizes that are a multiple
        // of the block need one more round, with 0 bytes on each side.
        if (ra < kCompareBlock)
            return 0;
    }
}

// Gives a path that can be opened like any file: the file's own, or that of a copy unpacked from
// the archive. Empty means it cannot be had. The caller erases the copies.
std::string DupeFinder::LocalCopy(const FoundFile &f, int index) {
    if (!f.InArchive())
        return f.path;
    ArchivePath ap;
    if (!ParseArchivePath(f.path, ap))
        return {};
    // Made only when the first archive member turns up, then kept for later groups until Run
    // removes it.
    if (workDir_.empty())
        workDir_ = MakeNumberedWorkDir();
    if (workDir_.empty())
        return {};
    const std::string dest = workDir_ + "DUP" + std::to_string(index) + ".TMP";
    uint16_t status = 0;
    const int r = ArchiveUnpackFile(f.packerType, ap.archive, ap.inner, dest, 0x20, f.headerOffset,
                                    status, 27);
    if (r != UNPACK_OK) {
        // A failed unpacking may leave part of the file behind.
        EraseFile(dest, false);
        return {};
    }
    return dest;
}

// Splits files of one size into sets with equal bytes. Three or more are narrowed by the digest of
// the first block, then by that of the whole file, and only what still matches is compared byte by
// byte.
std::vector<std::vector<FoundFile>> DupeFinder::SplitByContents(std::vector<FoundFile> group) {
    std::vector<std::vector<FoundFile>> out;
    // Readable local copies; a file that cannot be read drops out.
    struct Member {
        FoundFile file;
        std::string local;
        Md5Digest first{};
        Md5Digest whole{};
        bool wholeKnown = false;
    };
    std::vector<Member> members;
    for (size_t i = 0; i < group.size(); ++i) {
        if (poll)
            poll();
        // Copies unpacked so far stay in the work folder, which Run removes as a whole.
        if (cancel)
            return {};
        Member m{group[i], LocalCopy(group[i], int(i)), {}, {}, false};
        if (m.local.empty())
            continue;
        members.push_back(std::move(m));
    }
    auto confirm = [&](std::vector<Member *> &same) {
        // Equal digests are confirmed byte by byte: each file joins the first
        // representative it equals.
        std::vector<std::vector<Member *>> parts;
        for (Member *m : same) {
            bool placed = false;
            for (auto &part : parts) {
                if (cancel)
                    return;
                // Only 0 joins a part. A file that fails to open starts a part of its own and
                // drops out below as a single. With A equal to C and B equal to D the parts become
                // {A, C} and {B, D}.
                if (CompareFilesExactly(part.front()->local, m->local, &bytesRead, &cancel) == 0) {
                    part.push_back(m);
                    placed = true;
                    break;
                }
            }
            if (!placed)
                parts.push_back({m});
        }
        // A cancelled comparison looks like a difference, so parts built up to then are not
        // reported.
        if (cancel)
            return;
        for (auto &part : parts) {
            if (part.size() < 2)
                continue;
            std::vector<FoundFile> g;
            for (Member *m : part)
                g.push_back(m->file);
            out.push_back(std::move(g));
        }
    };

    // Two files go straight to the comparison, which stops at the first differing block; digests
    // would only add reading. `members` no longer grows from here on, so pointers into it stay
    // valid.
    if (members.size() == 2) {
        std::vector<Member *> both{&members[0], &members[1]};
        confirm(both);
    } else if (members.size() > 2) {
        std::vector<Member *> readable;
        for (Member &m : members) {
            const int r = DigestFile(m.local, m.first, true, &bytesRead);
            if (r < 0)
                continue;
            if (r == 1) {
                // The first block was the whole file, so the second digest need not be read.
                m.whole = m.first;
                m.wholeKnown = true;
            }
            readable.push_back(&m);
            if (poll)
                poll();
            if (cancel)
                break;
        }
        std::map<Md5Digest, std::vector<Member *>> byFirst;
        for (Member *m : readable)
            byFirst[m->first].push_back(m);
        for (auto &[digest, same] : byFirst) {
            if (same.size() < 2 || cancel)
                continue;
            std::map<Md5Digest, std::vector<Member *>> byWhole;
            for (Member *m : same) {
                if (!m->wholeKnown && DigestFile(m->local, m->whole, false, &bytesRead) != 0)
                    continue;
                m->wholeKnown = true;
                byWhole[m->whole].push_back(m);
                if (poll)
                    poll();
                if (cancel)
                    break;
            }
            for (auto &[w, sameWhole] : byWhole)
                if (sameWhole.size() >= 2 && !cancel)
                    confirm(sameWhole);
        }
    }
    // Only unpacked copies are erased. For an ordinary file `local` is the user's own path, and
    // without this test the file itself would be deleted.
    for (Member &m : members)
        if (m.local != m.file.path)
            EraseFile(m.local, false);
    if (cancel)
        return {};
    return out;
}

void DupeFinder::Run(std::vector<FoundFile> &found, DupeOptions options) {
    // Files of different size cannot be equal, so this spares reading them.
    if (options.sameContents)
        options.sameSize = true;
    std::vector<FoundFile> files;
    // `found` is taken apart here and refilled by `emit`, so directories and files without a
    // partner disappear from it.
    for (FoundFile &f : found)
        if (!f.IsDirectory())
            files.push_back(std::move(f));
    found.clear();

    // Sort so that every group lies together: by name first when names count.
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < files.size(); ++i)
        keys.emplace_back(options.sameName ? FoldedName(files[i].path) : std::string(), i);
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (options.sameName && keys[a].first != keys[b].first)
            return keys[a].first < keys[b].first;
        if (options.sameSize && files[a].size != files[b].size)
            return files[a].size < files[b].size;
        // With neither name nor size asked for, all files compare equal and form one group. The
        // stable sort keeps equal entries in the order they were found.
        return false;
    });

    const size_t n = order.size();
    int lastPercent = -1;
    // Has to test the same keys as the sort above, or members of a group would not lie side by
    // side.
    auto sameGroup = [&](size_t a, size_t b) {
        if (options.sameName && keys[a].first != keys[b].first)
            return false;
        if (options.sameSize && files[a].size != files[b].size)
            return false;
        return true;
    };
    auto emit = [&](std::vector<FoundFile> g) {
        for (FoundFile &f : g)
            f.groupEnd = false;
        // Needs a group that is not empty; both callers pass at least two files.
        g.back().groupEnd = true;
        for (FoundFile &f : g)
            found.push_back(std::move(f));
    };
    for (size_t start = 0; start < n;) {
        size_t end = start + 1;
        while (end < n && sameGroup(order[start], order[end]))
            ++end;
        if (poll)
            poll();
        // Sizes 5, 5, 7 give a first group ending at 2, so 2 * 100 / 3 = 66 is reported, then 100
        // after the single 7, which is dropped.
        const int percent = n ? int(end * 100 / n) : 100;
        if (percent != lastPercent && onProgress)
            onProgress(percent);
        lastPercent = percent;
        if (end - start >= 2) {
            std::vector<FoundFile> group;
            for (size_t i = start; i < end; ++i)
                group.push_back(files[order[i]]);
            if (!options.sameContents) {
                emit(std::move(group));
            } else if (!cancel) {
                // After a cancel no further group is read, but the groups completed before it
                // remain in `found`.
                for (auto &g : SplitByContents(std::move(group)))
                    emit(std::move(g));
            }
        }
        start = end;
    }
    if (!workDir_.empty()) {
        RemoveDirectoryTree(workDir_);
        workDir_.clear();
    }
}
