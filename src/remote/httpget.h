// httpget: the HTTP client. One request per call over a connection of its
// own: a download into a local file (GET, with resume), an upload (PUT,
// optionally from a byte offset) or a delete (DELETE), to the server directly
// or through an HTTP proxy, which can also fetch "ftp://" addresses. It talks
// through the sockets layer on the one thread: every wait serves window
// messages, so Cancel reaches AbortRequest at any time.
//
// A download reaches its final name only when the whole body has come (a
// body shorter than its Content-Length is an error, whatever the amount); an
// older file of that name keeps its content until then. Server answers are
// bounded (line length, header count, chunk sizes) and every wait has a
// time-out. Passwords and Authorization values never reach the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class THttpGet;

// The result of every operation.
enum HttpResult : int16_t {
    HTTP_DONE = 0,
    HTTP_NOT_STARTED = 1,    // the sockets layer is not started
    HTTP_HOST_NOT_FOUND = 2, // also an invalid host name, or aborted during the look-up
    HTTP_NO_ADDRESS = 3,
    HTTP_NO_SOCKET = 4,
    HTTP_CONNECT_FAILED = 5,
    HTTP_CONNECT_ABORTED = 6,
    HTTP_NO_LIBRARY = 7,
    HTTP_FILE_EXISTS = 11, // the local file exists and neither Resume nor Replace is on
    HTTP_WRITE_ERROR = 12,
    HTTP_ABORTED = 13, // also a connection broken while the body moved
    HTTP_ERROR = 14,   // no usable response, socket error, a hostile header
    HTTP_NOT_FOUND = 15,
    HTTP_RESUME_REFUSED = 16, // a ranged request answered without a matching Content-Range
    HTTP_UNAUTHORIZED = 17,
    HTTP_FORBIDDEN = 18,
    HTTP_SERVER_ERROR = 19, // 400, 500, 502, or a redirection that is not followed
    HTTP_MOVED = 20,        // hostname and remotename already point to the new place
    HTTP_RESUME_MISMATCH = 21,
    HTTP_LOCAL_NAME = 22, // the local file cannot be opened or created
    HTTP_PROXY_AUTH = 23,
    HTTP_INCOMPLETE = 24, // the body ended before its Content-Length
};

// The limits on what a server may send before the body.
constexpr size_t kHttpMaxHeaderLine = 1000;
constexpr int kHttpMaxHeaderLines = 100;
// Redirections one object follows before it takes the next as an error.
constexpr int kHttpMaxRedirects = 5;

using THttpStatusEvent = std::function<void(THttpGet &sender, const std::string &text)>;
// A handler that sets the percentage negative aborts.
using THttpProgressEvent = std::function<void(THttpGet &sender, int16_t &percent)>;

class THttpGet {
  public:
    THttpGet();
    ~THttpGet();
    THttpGet(const THttpGet &) = delete;
    THttpGet &operator=(const THttpGet &) = delete;

    // ---- Properties ----
    std::string protocol = "http"; // scheme of proxied requests: "http" or "ftp"
    std::string hostname;          // host or address, optionally ":port"
    std::string username, password;
    std::string proxyusername, proxypassword;
    std::string FirewallHost; // the proxy, optionally ":port"; empty: direct
    std::string localname;    // program path of the local file
    bool NoCache = false;
    bool Resume = false;  // a download continues an existing local file
    bool Replace = false; // a download replaces an existing local file when complete
    // The body's size: Content-Length plus the resume offset, or the local
    // file's size for an upload.
    int64_t DataSize = 0;
    THttpStatusEvent OnStatusMessage;
    THttpProgressEvent OnProgressMessage;

    // The path on the server (in URL form: escapes stay as they are); setting
    // it clears DataSize.
    void SetRemoteName(const std::string &name);
    const std::string &remotename() const { return remotename_; }

    // ---- Operations ----
    HttpResult HttpDownload();
    HttpResult HttpUpload(int64_t offset);
    HttpResult HttpDelete();
    // Cancel: ends the running wait; the operation returns 13 (or 6 while
    // connecting).
    void AbortRequest();

    bool Aborted() const { return aborted_; }
    const std::string &ContentType() const { return contentType_; }
    int64_t ResumeOffset() const { return resumeOffset_; }
    // Seconds a silent server is waited for ([General] httptimeout).
    int ResponseTimeout = 30;
    std::string HttpVersion = "1.0";

    // The request target as it goes on the request line; exposed for tests.
    std::string RequestTarget() const;

  private:
    HttpResult Start(bool download);
    HttpResult Connect();
    void Disconnect();
    HttpResult SendRequest(const char *method);
    HttpResult ReadResponseHeader();
    HttpResult ApplyLocation(const std::string &value);
    HttpResult ReceiveBody(int file, int verify);
    HttpResult SendBody(int file);
    void DrainResponse();
    // Fills the read buffer; false at the end, on an error or on abort.
    bool Fill(int &error);
    void Log(const std::string &text);
    void Progress(int percent);
    void ReportTransfer(const char *label, int64_t total, bool force);
    int64_t CurrentRate(int64_t total);
    void ResetRateSamples();

    std::string remotename_;
    bool socketsAvailable_ = false;
    bool aborted_ = false;
    int socket_ = -1;
    std::string contentType_;
    int64_t resumeOffset_ = 0;
    int redirects_ = 0;
    // Response state.
    std::string buffer_;
    size_t bufferPos_ = 0;
    bool chunked_ = false;
    bool rangeSeen_ = false;
    int64_t rangeStart_ = -1;
    bool lengthKnown_ = false;
    bool getting_ = false;
    // Rate samples and the last report.
    int64_t rateBytes_[10] = {};
    uint32_t rateTimes_[10] = {};
    int rateCount_ = 0, rateIndex_ = 0;
    int64_t remainingEstimate_ = 0;
    uint32_t lastReport_ = 0;
};

// Encodes what may not stand in a request target as it is: control
// characters, blanks, DEL and every byte above 127 become "%XX".
std::string EncodeRequestTarget(const std::string &path);
// A host name or address, optionally with ":port", that may go into a
// request: letters, digits, ".", "-", "_", a bracketed IPv6 address, and a
// port of digits only.
bool IsValidHttpHost(const std::string &host);
