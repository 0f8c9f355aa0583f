// morvaftp: the FTP client transport. One control connection (commands and
// replies, log-on directly or through a firewall, with retries) and one data
// connection per transfer (passive, or active when the server refuses PASV).
// Everything runs on the one thread; every wait serves window messages
// (platform/core/waits.h), so Cancel reaches AbortTransfer while a call waits.
//
// What arrives is judged strictly: a transfer is done only on the server's
// final positive reply (and, for a binary download with a known size, all of
// its bytes); a download reaches its final name only when complete and keeps
// an older file of that name until then; no command carries a CR, LF or NUL
// inside; data connections go to and come from the control connection's
// peer only; passwords and accounts never reach the log.
#pragma once

#include "platform/core/winsock.h"
#include "remote/ftpproto.h"
#include "remote/listparse.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The six numbers of a PASV reply, h1,h2,h3,h4,p1,p2 (blanks allowed), from
// the run of digits before its first comma: the address in network order and
// the port. False when the reply holds no such six numbers.
bool ParsePasvReply(const std::string &reply, uint32_t &addressNet, uint16_t &port);

// A command argument that would end the command line early or hide a second
// command: CR, LF or NUL anywhere in it.
bool HasLineBreakOrNul(const std::string &s);

// Removes the listing files that killed runs left in the private temporary
// folder (each transport does it when made).
void SweepStaleListings();

class TMorvaFtp : public TProtoFtp {
  public:
    TMorvaFtp();
    ~TMorvaFtp() override;

    // The start directory before connecting; afterwards the last known
    // current remote directory.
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

    // ---- The control connection ----
    // Sends one command line (without CR LF) and reads the reply: its class
    // 1 to 5, 6 aborted, 0 without a reply or connection. An empty line only
    // reads the next reply. A line holding CR, LF or NUL is refused unsent (0).
    int SendCommand(const std::string &line);
    int ReadReply();
    // Sends one command line without waiting for its reply, which the
    // caller reads with ReadReply (for two servers that answer only once
    // they reach each other). False when it was not sent.
    bool PostCommand(const std::string &line);
    // Whether a reply (or the start of one) is there to read within `ms`.
    bool ReplyArrives(int ms) {
        return carry_.find_first_of("\r\n") != std::string::npos || WaitForInput(ms);
    }
    // How this server answers a STOR while passive: -1 not known yet, 1 at
    // once, 0 only once the data connection has come (vsftpd).
    int PassiveStorAnswer = -1;
    // The final reply of a transfer between two servers: no data passes
    // through here, so the server is rightly silent until the file is
    // across, however long that takes. Only a closed connection or the
    // user's abort end the wait early.
    int ReadTransferEndReply();
    // The final line of the last reply, with its code.
    const std::string &LastReplyText() const { return lastReply_; }
    // The server family from the SYST reply (0 unknown, 1 Unix, 2 VMS, ...).
    int ServerType() const { return serverType_; }
    void SetServerType(int type) { serverType_ = type; }
    bool SocketsAvailable() const { return socketsAvailable_; }
    // Bytes moved by the last transfer, its start position included.
    uint64_t BytesTransferred() const { return bytesTransferred_; }
    // The byte count a reply announces ("... (12345 bytes)"), 0 when none.
    uint64_t ParseReplySize() const;
    // Today's date for listing lines that show a time instead of a year.
    void SetListingClock(std::function<ListingToday()> clock) { listingClock_ = std::move(clock); }
    // Lines of the listings read so far that no parser understood (each is
    // also logged, the first ones of a listing in full).
    int UnknownListingLines() const { return unknownLines_; }
    // The address the control connection goes to (network order): false
    // when not connected or not IPv4.
    bool ControlPeerIpv4(uint32_t &addressNet) const;
    // Ends the server's wait on its passive `port` that no transfer will
    // serve: a data connection opened there and closed at once, so the
    // command waiting for it ends with nothing transferred.
    void CloseUnusedPassivePort(uint16_t port);
    void LogTransferSummary(const std::string &source, const std::string &target, uint64_t bytes,
                            uint32_t ms);
    // How long a silent server is waited for (replies, data, connecting).
    void SetTimeouts(int replyMs, int dataMs, int connectMs);
    // The most bytes one folder listing may take; what comes beyond is
    // refused and the folder shows the entries that came (said in the log).
    void SetListingLimit(uint64_t bytes) { listingLimit_ = bytes; }
    // The seconds between log-on attempts are multiplied by this (tests).
    void SetRetryWaitScale(int msPerSecond) { retryMsPerSecond_ = msPerSecond; }

  protected:
    bool ConnectionAlive() const override;

  private:
    struct OpenListing;
    // The next entry of an open listing; false at its end.
    bool NextListingEntry(OpenListing &listing, TFindEntry &entry);
    void RewindListing(TFindEntry &entry);
    // The tree operations, one folder level at a time (depth counts from 1).
    void DeleteLevel(int depth);
    bool PutLevel(const std::string &local, char mode, uint16_t options, uint16_t &autoFlags,
                  int depth);

    enum class DataAbort { None, Mismatch, WriteError, TooLong };

    int SendLine(SOCKET s, const std::string &line);
    // A command line that may go out: no CR, LF or NUL in it, and the
    // replies still owed read first. False (said in the log) otherwise.
    bool SendableLine(const std::string &line);
    // Brings replies and commands back in step after a reply was not waited
    // for to its end: a NOOP, then every owed reply and the NOOP's own.
    // False (and the connection closed) when that fails.
    bool Resynchronise();
    bool DrainSocket(SOCKET s);
    bool WaitForInput(int ms);
    void CloseControl();
    void QuitAndClose();
    void Offline();
    int DetectServerType();
    void RetryWait(int ms);
    void ShowFtpErrorText(const std::string &text);
    bool LogOnFirewall();
    // 0 logged on, 1 refused for good, 2 retry from the host lookup.
    int LogOnServer(int &retryBudget);
    int AskLogOnAgain(const std::string &diagnosis);
    bool Ask(int16_t kind, std::string &value);
    ConnectResult OpenControl();

    bool OpenDataConnection(char mode);
    int ConnectPassiveData(const WsAddress &to);
    SOCKET AcceptData();
    void CloseData();
    // `limit`: the most bytes taken (0 none); a longer transfer is stopped
    // and fails.
    TransferResult ReceiveData(FileHandle file, uint64_t expectedSize, uint64_t startPosition,
                               bool textMode, uint64_t limit = 0);
    TransferResult SendData(FileHandle file, uint64_t startPosition, bool textMode);
    bool SendAllData(SOCKET s, const char *data, size_t count);
    // The abort sequence after a download was stopped; true when the final
    // reply is still to be read.
    bool AbortDownload(DataAbort why);
    void ReportProgress(const char *what, uint64_t count, uint64_t total, bool force);
    std::string RemoteDirOfName(const std::string &remoteName);
    bool SimpleCommand(const std::string &line);
    // CheckReady and a name that can be sent; then Busy for the transfer.
    bool BeginTransfer(const std::string &remoteName);
    void DropHeldDownload();

    std::function<ListingToday()> listingClock_ = ListingTodayNow;
    int unknownLines_ = 0;
    SOCKET ctrl_ = INVALID_SOCKET;
    SOCKET data_ = INVALID_SOCKET;
    bool dataListening_ = false;
    std::string carry_;
    std::string lastReply_;
    int serverType_ = 0;
    bool dirKnown_ = false;
    bool connectionLost_ = false;
    // Final replies the server still owes (a wait for one timed out or was
    // cancelled): the next command resynchronises first.
    int owedReplies_ = 0;
    char lastType_ = 'X';
    bool cdupSupported_ = true;
    bool socketsAvailable_ = false;
    bool warFtpd_ = false;
    WsAddress pasvAddress_;
    uint64_t bytesTransferred_ = 0;
    int replyTimeoutMs_ = 60000;
    int dataTimeoutMs_ = 60000;
    int connectTimeoutMs_ = 30000;
    int retryMsPerSecond_ = 1000;
    uint64_t listingLimit_ = 64 * 1024 * 1024;
    uint32_t lastReportTick_ = 0;
    int64_t remainingEstimate_ = 0;
    uint32_t rateTimes_[10] = {};
    uint64_t rateBytes_[10] = {};
    int rateCount_ = 0, rateIndex_ = 0;

    // A binary download that the connection cut: its staged content is held
    // so that a resume of the same file continues it; it never gets the
    // final name unless completed.
    FileHandle heldFile_ = INVALID_FILE_HANDLE;
    std::string heldLocal_, heldRemote_;
    std::string heldServer_; // host and user it came from: a reconnect keeps it

    void ResetRateSamples(uint64_t start);
    int64_t CurrentRate(uint64_t bytes);
};
