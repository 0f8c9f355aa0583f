// lpttrans: the transport that reaches a second computer over a parallel
// cable (TLptTrans). The other computer runs this program too, in the cable
// server loop. Both sides talk in frames (cableframe.h): the client sends a
// small text command set modelled on FTP, the server answers and sends or
// takes the file blocks.
//
// Remote paths are "/" + drive letter + ":" + "/" + folders ("/C:/DATA/");
// on the cable they travel as "C:\DATA\X.TXT". The server offers only the
// folders its user chose, each as one drive letter, and confines every path
// below them: ".", "..", empty names and links never lead out. A read-only
// server refuses every change.
//
// Every wait is bounded (3 seconds per nibble on the cable; the server's
// idle wait ends on Abort) and serves window messages, so Cancel reaches
// AbortTransfer. A download reaches its final name only when complete; an
// upload on the server likewise.
#pragma once

#include "platform/core/fsposix.h"
#include "platform/core/parport.h"
#include "remote/ftpproto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the transport gets the port of LPTn: by default the ppdev device
// (ParportDevicePath); tests put the virtual cable here. Null restores the
// default.
using CablePortOpener = std::function<std::unique_ptr<ParPort>(int lptNumber, int &err)>;
void SetCablePortOpener(CablePortOpener opener);

// One folder the server offers, as drive `letter` ('A' to 'Z').
struct CableShare {
    char letter = 'C';
    std::string folder; // Linux path
};

// The cable command set's replies carry the server's error numbers.
// A served path that is refused (outside the shares, "..", a link): 5.
constexpr int kCablePathRefused = 5;

// The Linux path a cable path ("C:\DIR\X.TXT") names below the shares, or
// false (with `err`: 3 for an unknown drive, kCablePathRefused for a name
// that would lead out) when it names nothing there. `forCreate`: the last
// name need not exist (it must still not be a link when it does). An empty
// rest ("C:" or "C:\") names the share's folder.
bool ResolveCablePath(const std::vector<CableShare> &shares, const std::string &cablePath,
                      std::string &linuxPath, int &err);

class TLptTrans : public TProtoFtp {
  public:
    TLptTrans();
    ~TLptTrans() override;

    // The start directory before connecting; afterwards the current remote
    // directory ("/C:/DATA/").
    std::string directory;

    // ---- The operation table ----
    std::string GetCurDir() override;
    void ChangeDir(const std::string &dir) override;
    bool ChangeDirUp() override;
    void SetShowHiddenFiles(bool value) override;
    bool RemoveDir(const std::string &name) override;
    bool DeleteTree(const std::string &name) override;
    bool MakeDir(const std::string &name) override;
    bool DeleteFile(const std::string &name) override;
    ConnectResult Connect() override;
    DisconnectResult Disconnect() override;
    void AbortTransfer() override;
    int FindFirst(HWND owner, TFindEntry &entry) override;
    int FindNext(TFindEntry &entry) override;
    void FindClose(TFindEntry &entry) override;
    bool CheckReady() override;
    TransferResult GetFile(bool resume, char mode, uint64_t expectedSize,
                           const std::string &localName, const std::string &remoteName) override;
    TransferResult PutFile(const std::string &localName, const std::string &remoteName, char mode,
                           bool resume, uint64_t startPosition) override;
    TransferResult PutTree(const std::string &remoteDir, const std::string &localDir, char mode,
                           uint16_t options, uint16_t &autoFlags, bool exists) override;
    bool QuoteCommand(const std::string &commandLine) override;
    bool RenameFile(const std::string &oldName, const std::string &newName) override;
    bool SetTransferMode(char mode) override;
    void SetTextMasks(const std::string &masks) override;

    // ---- The server side ----
    // The folders offered and whether changes are refused. Set before
    // CableServerLoop.
    std::vector<CableShare> shares;
    bool readOnly = false;
    // Serves the client until Aborted is set (AbortTransfer). False when
    // the port could not be opened (said in a box over `owner`).
    bool CableServerLoop(HWND owner);
    // The wiring test: sends the walking-bit pattern and reports what
    // arrives, until Aborted. False when the port could not be opened.
    bool TestCable(HWND owner);

    // ---- Exchange on the cable (both sides) ----
    // 0, or the frame result (6: another exchange runs).
    uint16_t SendCableText(const std::string &text);
    uint16_t ReceiveCableReply(std::string &text, size_t limit = 4096);
    // Receives `size` bytes as blocks 1, 2, ... starting at `offset` into
    // `sink` (false from the sink: a local write error). 0 done, 1 local
    // error, 3 aborted, 5 cable error, 6 busy.
    uint16_t ReceiveCableBlocks(
        uint64_t size, uint64_t offset,
        const std::function<bool(const uint8_t *, size_t, uint64_t pos, int block)> &sink);
    // Sends what `source` gives as blocks 1, 2, ...; a negative count from
    // the source is a read error. 0 done, 1 refused, 5 failed, 6 aborted.
    uint16_t SendCableBlocks(const std::function<int64_t(uint8_t *, size_t)> &source,
                             uint64_t startTotal, uint64_t size, uint64_t &sent);

    bool ServerMode() const { return serverMode_; }
    const std::string &LastReply() const { return lastReply_; }
    int PortNumber() const { return portNumber_; }
    // Bytes the last download received.
    uint64_t LastTransferred() const { return lastTransferred_; }
    // Tests: the seconds between connect attempts are multiplied by this
    // (in ms per second).
    void SetRetryWaitScale(int msPerSecond) { retryMsPerSecond_ = msPerSecond; }

  protected:
    bool ConnectionAlive() const override { return true; }

  private:
    bool OpenCablePort();
    void CloseCablePort();
    uint16_t CableCommand(const std::string &text);
    uint16_t ReceiveCableOk();
    std::string MakeRemotePath(const std::string &path) const;
    std::string CablePathOf(const std::string &name) const;
    void ShowTransportMessage(int textId);
    bool ListDirectory(const std::string &dir, std::string &listing);
    void ForgetUnder(const std::string &dir);
    void LogCopyComplete(const std::string &source, const std::string &target, uint64_t bytes,
                         uint32_t ms);
    void ReportProgress(const char *label, uint64_t position, uint64_t size, uint32_t &lastReport);
    void DropHeldDownload();

    // Server.
    void ServeCommand(const std::string &command);
    bool WaitForClient();
    bool ServerSend(const std::string &path, uint64_t offset);
    bool ServerList(const std::string &text);
    bool ServerReceive(uint64_t size);
    void ServerAnswerError(const char *prefix, int err);
    bool ServerResolve(const std::string &cablePath, std::string &linuxPath, int &err);
    void DropHeldUpload();

    bool portOpen_ = false;
    bool serverMode_ = false;
    bool shortNames_ = false;
    bool textModeSupported_ = false;
    char transferMode_ = TRANSFER_BINARY;
    int portNumber_ = 1;
    int retryMsPerSecond_ = 1000;
    std::string lastReply_;
    uint64_t lastTransferred_ = 0;

    // The listing being read by FindNext.
    std::string listing_;
    size_t listingPos_ = 0;
    std::vector<std::pair<std::string, std::string>> listingCache_; // dir, listing

    // A download broken off by the cable, kept (unnamed) for its resume.
    FileHandle heldFile_ = INVALID_FILE_HANDLE;
    std::string heldLocal_, heldRemote_;

    // The server's state of one upload and one rename.
    std::string putPath_;
    int64_t putTime_ = -1, putAttr_ = -1;
    uint64_t restOffset_ = 0;
    std::string renameFrom_;
    // An upload the client broke off, kept for its resume.
    FsStagedFile heldUpload_;
};
