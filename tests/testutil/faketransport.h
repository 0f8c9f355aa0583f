// A transport for tests, written against the operation table as FTP and the
// cable are: a remote tree held in memory (directory path -> entries), a
// current directory, and switches for a lost connection, a busy transport and
// a listing the user aborts. Operations that move files refuse.
#pragma once

#include "remote/ftpproto.h"

#include <map>
#include <string>
#include <vector>

namespace qvtest {

// An entry of a remote listing: attributes (0x10 directory, 0x40 link), DOS
// stamp (date high word, time low word), size.
inline TFindEntry RemoteEntry(const std::string &name, uint8_t attr = 0x20, uint64_t size = 0,
                              uint32_t stamp = 0x5A216000) {
    TFindEntry e;
    e.Name = name;
    e.Attr = attr;
    e.Size = size;
    e.Time = stamp;
    return e;
}

class FakeTransport : public TProtoFtp {
  public:
    // Counts how many fakes are alive, so tests see slots free their transport.
    explicit FakeTransport(int *alive = nullptr) : alive_(alive) {
        if (alive_)
            ++*alive_;
        connected_ = true;
    }
    ~FakeTransport() override {
        if (alive_)
            --*alive_;
    }

    std::map<std::string, std::vector<TFindEntry>> dirs = {{"/", {}}};
    std::string cwd = "/";
    bool abortListing = false;  // the user stops the next listing
    int *disconnects = nullptr; // counts Disconnect calls, also past the transport's end
    int listings = 0;
    int closedListings = 0;

    void SetConnected(bool on) { connected_ = on; }
    void SetBusy(bool on) { busy_ = on; }

    std::string GetCurDir() override { return cwd; }
    void ChangeDir(const std::string &dir) override {
        if (dir == "..") {
            ChangeDirUp();
            return;
        }
        std::string target =
            !dir.empty() && dir[0] == '/' ? dir : (cwd == "/" ? "/" : cwd + "/") + dir;
        success_ = connected_ && dirs.count(target) != 0;
        if (success_)
            cwd = target;
    }
    bool ChangeDirUp() override {
        const size_t slash = cwd.rfind('/');
        ChangeDir(slash == 0 || slash == std::string::npos ? "/" : cwd.substr(0, slash));
        return success_;
    }
    void SetShowHiddenFiles(bool value) override { showHiddenFiles_ = value; }
    bool RemoveDir(const std::string &) override { return success_ = false; }
    bool DeleteTree(const std::string &) override { return success_ = false; }
    bool MakeDir(const std::string &) override { return success_ = false; }
    bool DeleteFile(const std::string &) override { return success_ = false; }
    ConnectResult Connect() override {
        connected_ = success_ = true;
        return CONNECT_OK;
    }
    DisconnectResult Disconnect() override {
        if (disconnects)
            ++*disconnects;
        if (!connected_)
            return DISCONNECT_NOT_CONNECTED;
        connected_ = false;
        return DISCONNECT_DONE;
    }
    void AbortTransfer() override { aborted_ = true; }
    int FindFirst(HWND, TFindEntry &entry) override {
        ++listings;
        aborted_ = abortListing;
        listing_.clear();
        next_ = 0;
        if (aborted_ || dirs.count(cwd) == 0)
            return FS_INVALID_HANDLE;
        listing_.push_back(RemoteEntry("..", 0x10));
        for (const TFindEntry &e : dirs[cwd])
            listing_.push_back(e);
        return FindNext(entry);
    }
    int FindNext(TFindEntry &entry) override {
        if (next_ >= listing_.size())
            return FS_NO_MORE_FILES;
        entry = listing_[next_++];
        return FS_OK;
    }

    void FindClose(TFindEntry &) override {
        listing_.clear();
        ++closedListings;
    }
    bool CheckReady() override { return connected_ && !busy_; }
    TransferResult GetFile(bool, char, uint64_t, const std::string &,
                           const std::string &) override {
        return TRANSFER_FAILED;
    }
    TransferResult PutFile(const std::string &, const std::string &, char, bool,
                           uint64_t) override {
        return TRANSFER_FAILED;
    }
    TransferResult PutTree(const std::string &, const std::string &, char, uint16_t, uint16_t &,
                           bool) override {
        return TRANSFER_FAILED;
    }
    bool QuoteCommand(const std::string &) override { return success_ = false; }
    bool RenameFile(const std::string &, const std::string &) override { return success_ = false; }
    void SetTextMasks(const std::string &masks) override { textMasks = masks; }
    std::string textMasks;

  private:
    int *alive_;
    std::vector<TFindEntry> listing_;
    size_t next_ = 0;
};

} // namespace qvtest
