/*
 * Reads local folders entry by entry and walks a tree with them, either on the caller's thread or
 * on one of its own. A folder reader stats each name against the open folder's descriptor and
 * turns the result into the program's entry form. The walk passes files and links to a visitor at
 * once, gathers real subfolders and enters them after the folder is closed. The recording runs
 * that walk with a visitor that appends steps to a list. The list belongs to the thread until it
 * sets the done flag under the mutex, so wait for the end before reading the steps.
 */
#include "fileops/localwalk.h"

#include "fileops/compare.h"

#include "platform/core/fsposix.h"
#include "shared/numdate.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

int LocalFolderReader::Open(const std::string &linuxDir, bool noFollow) {
    error_ = 0;
    const int err = dir_.Open(linuxDir, noFollow);
    // A folder that is not there: its path is not found.
    return err == FS_FILE_NOT_FOUND ? FS_PATH_NOT_FOUND : err;
}

void LocalFolderReader::Close() noexcept {
    dir_.Close();
}

bool LocalFolderReader::Next(TFindEntry &e) {
    for (;;) {
        if (!dir_.Next(entry_)) {
            // Zero at a plain end of the folder, so the caller can tell the end from a failed
            // read.
            error_ = dir_.ReadError();
            return false;
        }
        const char *name = entry_.name.c_str();
        FsStat st;
        if (FsStatAt(dir_.Fd(), name, st) != 0)
            continue; // removed while we looked
        uint8_t attrs = 0;
        if (st.isDir)
            attrs |= uint8_t(FA_DIRECTORY);
        // The owner's write bit alone decides; a broken link has no target whose mode could be
        // judged.
        if (!st.brokenLink && !(st.mode & S_IWUSR))
            attrs |= uint8_t(FA_READONLY);
        if (name[0] == '.' && name[1] != 0)
            attrs |= uint8_t(FA_HIDDEN);
        e.Name.assign(name);
        e.Attr = attrs;
        e.AttrWord = uint16_t(attrs | (st.isLink ? FA_REPARSE_POINT : 0));
        if (e.AttrWord == 0)
            e.AttrWord = FA_NORMAL;
        e.Size = st.isDir ? 0 : st.size;
        e.MTimeNs = st.mtimeNs;
        timespec mtime{};
        // Division rounds toward zero, but a timespec needs nanoseconds from 0 up. Half a second
        // before 1970 gives second 0 and rest -500,000,000, which becomes second -1 and rest
        // 500,000,000.
        int64_t second = st.mtimeNs / 1'000'000'000, rest = st.mtimeNs % 1'000'000'000;
        if (rest < 0) {
            rest += 1'000'000'000;
            --second;
        }
        mtime.tv_sec = time_t(second);
        mtime.tv_nsec = long(rest);
        const int64_t fileTime = TimespecToFileTime(mtime);
        e.FileTime = fileTime < 0 ? 0 : uint64_t(fileTime);
        // Compares whole seconds, so files that share one cost a single conversion.
        if (second != stampSecond_) {
            stamp_ = TimespecToDosStamp(mtime);
            stampSecond_ = second;
        }
        e.Time = stamp_;
        e.ShortName.clear();
        e.IsLink = st.isLink;
        return true;
    }
}

namespace {

void WalkFolder(const std::string &linuxDir, const std::string &prefix, int depth, bool subfolders,
                LocalTreeVisitor &visitor, TFindEntry &entry) {
    LocalFolderReader reader;
    // The root may be a link; below it a folder swapped for a link since it was listed is refused.
    if (int err = reader.Open(linuxDir, depth > 0); err != 0) {
        visitor.FolderError(prefix, err);
        return;
    }
    std::vector<std::string> subdirs;
    while (!visitor.Stop() && reader.Next(entry)) {
        const std::string &name = entry.Name;
        if (!IsPlainRelativeName(name) || name.find('\\') != std::string::npos)
            visitor.BadName(prefix, name);
        else if ((entry.Attr & FA_DIRECTORY) != 0 && !entry.IsLink)
            subdirs.push_back(name);
        else
            visitor.File(prefix, entry, depth);
    }
    if (reader.Error() != 0)
        visitor.FolderError(prefix, reader.Error());
    // Closed before going down, so a deep tree doesn't hold one descriptor per level.
    reader.Close();
    if (!subfolders)
        return;
    for (const std::string &sub : subdirs) {
        if (visitor.Stop())
            return;
        // The test for a final slash keeps the root "/" from giving "//usr". Prefix "a\" and
        // subfolder "b" make "a\b\".
        WalkFolder(linuxDir + (linuxDir.ends_with('/') ? "" : "/") + sub, prefix + sub + "\\",
                   depth + 1, subfolders, visitor, entry);
    }
}

} // namespace

void WalkLocalTree(const std::string &linuxRoot, bool subfolders, LocalTreeVisitor &visitor) {
    TFindEntry entry; // its buffers serve the whole walk
    WalkFolder(linuxRoot, "", 0, subfolders, visitor, entry);
}

struct LocalTreeRecording::State {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by `mutex`, unlike `stop`, which is atomic and needs no lock.
    bool done = false;
    std::thread thread;
};

namespace {

class Recorder : public LocalTreeVisitor {
  public:
    Recorder(std::vector<LocalTreeRecording::Step> &steps, std::atomic<bool> &stop)
        : steps_(steps), stop_(stop) {}
    bool Stop() override { return stop_.load(std::memory_order_relaxed); }
    void File(const std::string &prefix, const TFindEntry &e, int depth) override {
        auto &step = Push(LocalTreeRecording::Step::kFile, prefix, depth);
        step.entry.Attr = e.Attr;
        step.entry.Time = e.Time;
        step.entry.Size = e.Size;
        step.entry.Name = e.Name;
        step.entry.AttrWord = e.AttrWord;
        step.entry.FileTime = e.FileTime;
        step.entry.MTimeNs = e.MTimeNs;
        step.entry.IsLink = e.IsLink;
    }
    void BadName(const std::string &prefix, const std::string &name) override {
        Push(LocalTreeRecording::Step::kBadName, prefix, 0).entry.Name = name;
    }
    void FolderError(const std::string &prefix, int error) override {
        Push(LocalTreeRecording::Step::kFolderError, prefix, 0).error = error;
    }

  private:
    LocalTreeRecording::Step &Push(LocalTreeRecording::Step::Kind kind, const std::string &prefix,
                                   int depth) {
        // The reference holds until the next step is added, so callers fill it at once.
        auto &step = steps_.emplace_back();
        step.kind = kind;
        step.prefix = prefix;
        step.depth = depth;
        return step;
    }
    std::vector<LocalTreeRecording::Step> &steps_;
    std::atomic<bool> &stop_;
};

} // namespace

LocalTreeRecording::LocalTreeRecording(std::string linuxRoot, bool subfolders)
    : state_(std::make_unique<State>()) {
    steps_.reserve(1 << 16);
    // Started in the body, when the members the thread writes to have been built.
    state_->thread = std::thread([this, root = std::move(linuxRoot), subfolders] {
        Recorder recorder(steps_, state_->stop);
        WalkLocalTree(root, subfolders, recorder);
        // Setting the flag under the lock also makes the recorded steps visible to the thread that
        // sees it set.
        std::lock_guard lock(state_->mutex);
        state_->done = true;
        state_->ended.notify_all();
    });
}

LocalTreeRecording::~LocalTreeRecording() {
    Stop();
    // The thread uses this object, and destroying a joinable std::thread would end the program.
    if (state_->thread.joinable())
        state_->thread.join();
}

void LocalTreeRecording::Stop() {
    state_->stop = true;
}

bool LocalTreeRecording::WaitFor(int ms) {
    std::unique_lock lock(state_->mutex);
    // The condition covers early wake-ups and a walk that ended before the wait began.
    return state_->ended.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return state_->done; });
}
