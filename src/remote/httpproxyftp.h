// httpproxyftp: FTP servers reached through an HTTP proxy that fetches
// "ftp://" addresses. There is no lasting connection: every operation is one
// HTTP request through the proxy (THttpGet): a folder is the proxy's HTML
// page read one link per line, files come with GET and go with PUT, and
// DELETE removes them. What HTTP cannot say (folders made or removed,
// renames, raw commands, tree uploads) is refused.
//
// A 401 asks for the server's user and password, a 407 for the proxy's,
// and the request is repeated, five rounds at most. Downloads are staged by
// the HTTP client: a file reaches its name only when complete.
#pragma once

#include "remote/ftpproto.h"
#include "remote/listparse.h"

#include <functional>
#include <memory>
#include <string>

class THttpGet;

class THttpProxyFtp : public TProtoFtp {
  public:
    THttpProxyFtp();
    ~THttpProxyFtp() override;

    // The current folder on the FTP server ("/" separated, ending in "/");
    // GetCurDir gives it without the final "/".
    std::string directory;

    // Seconds a silent proxy is waited for (default: [General] httptimeout).
    void SetResponseTimeout(int seconds) { responseTimeout_ = seconds; }
    void SetListingClock(std::function<ListingToday()> clock) { listingClock_ = std::move(clock); }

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
    void ForgetCached(const std::string &remoteDir) override;

  private:
    std::unique_ptr<THttpGet> NewHttpRequest();
    // Runs `operation` on the request until it is neither moved nor refused
    // for credentials the user then gives; five rounds at most.
    int RunRequest(THttpGet &request, const std::function<int()> &operation);
    int HttpGetFile(const std::string &remotePath, const std::string &localName, uint64_t size,
                    bool resume, bool replace);
    // The listing page of `dir` into a listing file: true with its name.
    bool FetchListing(const std::string &dir, std::string &file);
    std::string RemotePath(const std::string &name) const;
    // The current folder as the engine sees it: without a final "/" (but "/").
    std::string CurDir() const;

    THttpGet *running_ = nullptr;
    bool noCacheNext_ = false;
    bool socketsAvailable_ = false;
    int responseTimeout_ = 0; // 0: the setting's
    std::function<ListingToday()> listingClock_ = ListingTodayNow;
    int serverType_ = 0;
};

// The proxy's page as listing lines: text outside <pre> and <tt> and inside
// tags loses its line breaks; <p>, <br>, <tr> and headings begin new lines.
std::string ConvertHtmlListing(const std::string &page);
// True when the page links to something other than web pages (a directory
// page); false for the proxy's error pages.
bool IsProxyDirectoryPage(const std::string &page);
// The text of an HTML page: tags dropped, <p> as a blank.
std::string StripHtmlText(const std::string &page);
