// Reading one local folder for a tree walk (the comparison of two trees):
// every entry but "." and ".." in the order the folder gives them, each with
// one lstat relative to the folder's descriptor (and one stat more for a
// link), filled as FindFirstEntry fills an entry without the stored
// attribute bits. The reader and the entry keep their buffers, so a walk over
// many entries makes no allocation per entry.
#pragma once

#include "platform/core/fsposix.h"
#include "shared/filesys.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LocalFolderReader {
  public:
    LocalFolderReader() = default;
    LocalFolderReader(const LocalFolderReader &) = delete;
    LocalFolderReader &operator=(const LocalFolderReader &) = delete;
    ~LocalFolderReader() { Close(); }

    // Opens `linuxDir` (with `noFollow` a link there is refused). 0, or the
    // error number (FS_PATH_NOT_FOUND for a folder that is not there).
    int Open(const std::string &linuxDir, bool noFollow);
    // The next entry into `e`; false at the end or after a failed read, and
    // Error() tells which (0 at the end). An entry removed between the
    // listing and its lstat is skipped.
    bool Next(TFindEntry &e);
    int Error() const { return error_; }
    void Close() noexcept;

  private:
    FsDir dir_;
    FsDirEntry entry_;
    int error_ = 0;
    // The DOS stamp of the last second converted: the files of a folder
    // mostly share their times.
    int64_t stampSecond_ = INT64_MIN;
    uint32_t stamp_ = 0;
};

// What a walk of a local tree reports, in the order of the walk: the entries
// of a folder but its real subfolders (so links too, and links to folders)
// in the order the folder gives them, then its subfolders one after the
// other. `prefix` is the folder's name relative to the root ("" or "a\b\").
class LocalTreeVisitor {
  public:
    virtual ~LocalTreeVisitor() = default;
    // True ends the walk (asked before every entry and every subfolder).
    virtual bool Stop() = 0;
    virtual void File(const std::string &prefix, const TFindEntry &e, int depth) = 0;
    // A name that cannot be a component of a relative name ("\", "/", ":",
    // control bytes): neither listed nor entered.
    virtual void BadName(const std::string &prefix, const std::string &name) = 0;
    // A folder that could not be opened or read to its end (`error` as
    // an error number); what was read before a failed read is reported.
    virtual void FolderError(const std::string &prefix, int error) = 0;
};

// Walks `linuxRoot` (a link there is followed, below it a folder is entered
// only as the folder it was listed as); with `subfolders` false only the
// root's entries.
void WalkLocalTree(const std::string &linuxRoot, bool subfolders, LocalTreeVisitor &visitor);

// A walk of a local tree on a thread of its own that records what it
// reports, so that two trees are read at once and the second one's steps
// handed over afterwards in their order. Only the reading runs on the
// thread: names are matched and texts made by whoever replays the steps.
class LocalTreeRecording {
  public:
    struct Step {
        enum Kind : uint8_t { kFile, kBadName, kFolderError } kind = kFile;
        int depth = 0;
        int error = 0;
        std::string prefix;
        TFindEntry entry; // for kBadName only the name
    };
    LocalTreeRecording(std::string linuxRoot, bool subfolders);
    ~LocalTreeRecording(); // stops the walk and waits for its thread
    LocalTreeRecording(const LocalTreeRecording &) = delete;
    LocalTreeRecording &operator=(const LocalTreeRecording &) = delete;
    // Asks the walk to end early.
    void Stop();
    // Waits up to `ms` milliseconds for the walk to end; true once it has.
    bool WaitFor(int ms);
    // The steps, once WaitFor said the walk ended (and it was not stopped).
    const std::vector<Step> &Steps() const { return steps_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::vector<Step> steps_;
};
