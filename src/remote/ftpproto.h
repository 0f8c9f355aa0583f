// ftpproto: the remote file system every transport implements - FTP
// (TMorvaFtp), FTP through an HTTP proxy (THttpProxyFtp) and the parallel
// cable (TLptTrans). The connection engine holds one transport per slot
// (connections.h) and talks to it only through what this class defines: the
// connection settings, the state flags, four events and the operation table
// below, in its fixed order. Operations report through flags and small result
// numbers, never exceptions: each sets Success() to its outcome unless its
// comment says otherwise.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/filesys.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TProtoFtp;

// The counted start-up of the sockets layer, one per program: true when it
// runs (the first caller starts it); StopSockets ends it with the last one.
bool StartSockets();
void StopSockets();
int SocketsStartCount();
// The sockets library the user configured ([Configuration] Winsock); the
// layer keeps it and reports it.
std::string ConfiguredSocketsLibrary();
// Non-empty and beginning with "/" or "\".
bool IsAbsoluteRemotePath(const std::string &path);

// What the user is asked through OnRequeststring.
enum RequestKind : int16_t {
    RK_USER_NAME = 0,
    RK_PASSWORD = 1,
    RK_ACCOUNT = 2,
    RK_TARGET_EXISTS = 3,  // overwrite?
    RK_CANNOT_CREATE = 4,  // enter another name
    RK_OTHER_CASE = 5,     // the target exists in another letter case
    RK_PARTIAL_EXISTS = 6, // a partial download exists: overwrite, resume or rename
    RK_FIREWALL_PASSWORD = 7,
    RK_RESUMABLE = 8, // the target exists and may be resumed
    RK_FIREWALL_USER = 9,
};

// AutoFlags: one word a whole batch of transfers shares, so that an answer
// holds for the rest of the batch.
constexpr uint16_t AF_ASK = 0, AF_SKIP_ALL = 1, AF_OVERWRITE_ALL = 2, AF_CANCELLED = 4,
                   AF_RESUME = 8, AF_IGNORE_CASE = 0x10;

// Result of Connect.
enum ConnectResult : int16_t {
    CONNECT_OK = 0,
    CONNECT_FAILED = 1, // log-on refused or given up
    CONNECT_HOST_NOT_FOUND = 2,
    CONNECT_NO_ADDRESS = 3,
    CONNECT_NO_SOCKET = 4,
    CONNECT_CALL_FAILED = 5,
    CONNECT_ABORTED = 6,
    CONNECT_NO_WELCOME = 7,
    CONNECT_ALREADY = 8,
    CONNECT_NO_SOCKETS = 9,
    CONNECT_BUSY = 10,
};

// Result of Disconnect.
enum DisconnectResult : int16_t {
    DISCONNECT_DONE = 0,
    DISCONNECT_ABORTED = 1,
    DISCONNECT_FAILED = 2,
    DISCONNECT_NOT_CONNECTED = 3,
    DISCONNECT_CANCELLED_CALL = 4, // a blocking call was running and was cancelled
};

// Result of GetFile, PutFile and PutTree. GetFile may also give the class
// digit of a reply that refused the transfer.
enum TransferResult : int16_t {
    TRANSFER_DONE = 2,
    TRANSFER_FAILED = 5, // connection or data error, unopened file, refused command
    TRANSFER_ABORTED = 6,
    TRANSFER_RESUME_REFUSED = 7,
};

// What a progress handler gets while a transfer of unknown size runs: no
// percent, only the chance to answer negative (Cancel).
constexpr int16_t PROGRESS_UNKNOWN_TOTAL = 101;

// The most skipped names a transport keeps for the summary of a command.
constexpr size_t kMaxNotedNames = 20;

// The most raw listings the cache keeps; the oldest go first.
constexpr size_t kMaxCachedListings = 16;

// Transfer modes: binary, text, and text by the text-mode masks.
constexpr char TRANSFER_BINARY = 'I', TRANSFER_TEXT = 'A', TRANSFER_AUTO = 'X';

// The events. A progress handler that writes a negative value asks the
// operation to stop; a request handler edits `filename` and answers false
// for refused or cancelled.
using TStatusMessageEvent = std::function<void(TProtoFtp &sender, const std::string &message)>;
using TProgressMessageEvent = std::function<void(TProtoFtp &sender, int16_t &progress)>;
using TFileTransferMessageEvent =
    std::function<void(TProtoFtp &sender, const std::string &source, const std::string &target)>;
using TRequestStringEvent = std::function<bool(TProtoFtp &sender, int16_t kind,
                                               std::string &filename, uint16_t &autoFlags)>;

// Raw listings a transport keeps on disk, by remote directory: entry i of
// `paths` was listed into the local file `files[i]`. A file name beginning
// with a carriage return marks an entry as forgotten.
struct ListingCache {
    std::vector<std::string> paths;
    std::vector<std::string> files;
};

class TProtoFtp {
  public:
    TProtoFtp();
    // Deletes every cached listing file.
    virtual ~TProtoFtp();
    TProtoFtp(const TProtoFtp &) = delete;
    TProtoFtp &operator=(const TProtoFtp &) = delete;

    // ---- Connection settings ----
    std::string hostname;
    std::string username;
    std::string password;
    int16_t FirewallNr = 0;    // firewall definition of the FTP settings file
    int16_t FirewallMode = -1; // its log-on method, -1 none
    std::string FirewallHost;
    std::string FirewallUser;
    std::string FirewallPass;
    std::string InitCommands; // raw commands after the log-on, ";"-separated
    int16_t ConnectRetries = 0;
    int32_t WaitDelay = 0; // seconds
    bool UnattendedMode = false;
    bool PassiveMode = true;

    // ---- Events ----
    TStatusMessageEvent OnStatusMessage;
    TProgressMessageEvent OnProgressMessage;
    TFileTransferMessageEvent OnFileTransferMessage;
    TRequestStringEvent OnRequeststring;

    // ---- State ----
    // Also false once the server has closed the connection, before any
    // command noticed it.
    bool Connected() const { return connected_ && ConnectionAlive(); }
    bool Busy() const { return busy_; } // an operation runs; CheckReady refuses meanwhile
    bool Success() const { return success_; }
    bool Aborted() const { return aborted_; }
    bool CanResume() const { return canResume_; }
    bool ResumeUploadSupported() const { return resumeUploadSupported_; }
    bool ShowHiddenFiles() const { return showHiddenFiles_; }
    // Downloads kept under a name of their own because their size could not
    // be proved, counted over the transport's life, and the last such name.
    uint32_t KeptUnderOwnName() const { return keptCount_; }
    const std::string &LastKeptName() const { return lastKept_; }
    // Listing names a tree operation left alone (no plain path component):
    // noted as they come, taken (and forgotten) by the command that shows
    // them; the first kMaxNotedNames are kept, the rest only counted.
    void NoteSkippedName(const std::string &name);
    uint32_t TakeSkippedNames(std::vector<std::string> &names);

    ListingCache listingCache;

    // ---- The operation table ----
    // The current remote directory.
    virtual std::string GetCurDir() = 0;
    virtual void ChangeDir(const std::string &dir) = 0;
    virtual bool ChangeDirUp() = 0;
    // Stores the switch; a listing read with the other setting is no longer valid.
    virtual void SetShowHiddenFiles(bool value) = 0;
    virtual bool RemoveDir(const std::string &name) = 0;
    virtual bool DeleteTree(const std::string &name) = 0;
    virtual bool MakeDir(const std::string &name) = 0;
    virtual bool DeleteFile(const std::string &name) = 0;
    virtual ConnectResult Connect() = 0;
    virtual DisconnectResult Disconnect() = 0;
    virtual void AbortTransfer() = 0;
    // The current directory entry by entry, as the file system layer's search
    // does it: FS_OK while entries come (FindFirst gives a made-up ".."
    // directory first; "." and ".." of the server never come),
    // FS_NO_MORE_FILES at the end, FS_INVALID_HANDLE when the listing failed.
    // Attributes, DOS stamp, size and name are filled; 0x40 in the
    // attributes marks a link.
    virtual int FindFirst(HWND owner, TFindEntry &entry) = 0;
    virtual int FindNext(TFindEntry &entry) = 0;

    virtual void FindClose(TFindEntry &entry) = 0;
    // Connected and not busy.
    virtual bool CheckReady() = 0;
    virtual TransferResult GetFile(bool resume, char mode, uint64_t expectedSize,
                                   const std::string &localName, const std::string &remoteName) = 0;
    virtual TransferResult PutFile(const std::string &localName, const std::string &remoteName,
                                   char mode, bool resume, uint64_t startPosition) = 0;
    // TRANSFER_DONE or TRANSFER_FAILED; `exists`: the remote directory is there already.
    virtual TransferResult PutTree(const std::string &remoteDir, const std::string &localDir,
                                   char mode, uint16_t options, uint16_t &autoFlags,
                                   bool exists) = 0;
    virtual bool QuoteCommand(const std::string &commandLine) = 0;
    virtual bool RenameFile(const std::string &oldName, const std::string &newName) = 0;
    // Base: accepts every mode (true).
    virtual bool SetTransferMode(char mode);
    virtual void SetTextMasks(const std::string &masks) = 0;
    // Base: marks every cached listing of that directory (letter case
    // ignored) as forgotten; its file stays on disk until the cache is purged.
    virtual void ForgetCached(const std::string &remoteDir);

    // ---- Services every transport shares ----
    // One log line through OnStatusMessage (nothing for an empty text or
    // without a handler); a final CR LF (or LF) is cut off.
    void DoStatusMessage(const std::string &message);
    void DoFileTransferMessage(const std::string &source, const std::string &target);
    // Clamps to 0..100 and reports; a handler that answers negative sets Aborted.
    void DoProgress(int percent);
    // The same for a transfer whose total is unknown (PROGRESS_UNKNOWN_TOTAL).
    void DoProgressUnknown();
    // 'I' and 'A' as they are; anything else by the text-mode masks ('A' on a
    // match, else 'I'), a VMS version (";" and a digit after the last "." of
    // the last path part) left out of the match.
    char ResolveTransferMode(char mode, const std::string &remoteName) const;
    const std::string &TextMasks() const { return textMasks_; }
    // Whether a download may go to `localName` (program path, may be replaced
    // by the user's answer): asks through OnRequeststring about an existing
    // file (kind 8, or 6 with AF_RESUME set) or a name that cannot be made
    // (kind 4). AutoFlags becomes AF_CANCELLED when a new name is refused.
    bool ConfirmLocalTarget(uint16_t &autoFlags, std::string &localName);

    // Downloads the remote folder `remoteDir` with everything below it into
    // `localDir` (made when missing): TRANSFER_DONE, also when the folder
    // cannot be entered (nothing is made then), or TRANSFER_FAILED after an
    // error or an abort. Every file arrives complete under its final name or
    // not at all; remote links are never followed into; names that are no
    // plain path component are left alone and logged. Options bit 2: each
    // file gets the date of its listing entry.
    TransferResult DownloadTree(const std::string &remoteDir, const std::string &localDir,
                                char mode, uint16_t &autoFlags, uint16_t options);

    // The listing cache (see ListingCache): an exact match of a live entry
    // whose file still exists; "" and "." never match. It holds at most
    // kMaxCachedListings entries.
    bool FindCachedListing(const std::string &remoteDir, std::string &localFile);
    void AddCachedListing(const std::string &remoteDir, const std::string &localFile);
    // Removes the entries of the directory (letter case ignored) with their files.
    void DropCachedListing(const std::string &remoteDir);
    void PurgeForgottenListings();
    void ClearListingCache();

    // The stored server type: its name and up to two listing templates.
    void SetServerTypeInfo(const std::string &name, const std::string &template1,
                           const std::string &template2);
    const std::string &GetServerTypeName() const { return serverTypeName_; }
    const std::string &GetTemplate1() const { return template1_; }
    const std::string &GetTemplate2() const { return template2_; }
    bool Template1TwoLines() const { return template1TwoLines_; }
    bool Template2TwoLines() const { return template2TwoLines_; }

  protected:
    // Whether the transport's connection still stands (base: true).
    virtual bool ConnectionAlive() const { return true; }

    // One operation the user started: a Cancel anywhere inside it (Aborted)
    // holds until the outermost one ends, so that no later command of it
    // waits again; the next operation starts afresh. Every operation of the
    // table opens one.
    class Operation {
      public:
        explicit Operation(TProtoFtp &t) : t_(t) {
            if (t_.operationDepth_++ == 0)
                t_.aborted_ = false;
        }
        ~Operation() { --t_.operationDepth_; }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

      private:
        TProtoFtp &t_;
    };
    int operationDepth_ = 0;

    std::string textMasks_;
    std::string serverTypeName_, template1_, template2_;
    bool template1TwoLines_ = false, template2TwoLines_ = false;

    bool connected_ = false;
    bool busy_ = false;
    bool success_ = false;
    bool aborted_ = false;
    bool canResume_ = false;
    bool resumeUploadSupported_ = false;
    bool showHiddenFiles_ = false;
    uint32_t keptCount_ = 0;
    std::string lastKept_;
    uint32_t skippedCount_ = 0;
    std::vector<std::string> skippedNames_;
};
