// FTP through an HTTP proxy (see httpproxyftp.h).
#include "remote/httpproxyftp.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/winsock.h"
#include "remote/httpget.h"
#include "remote/listtemplate.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {

// RunRequest gives one operation this many rounds, and each refused login, proxy login or
// redirection uses one up. A round that only asks for a missing password counts too. When the
// rounds run out, the last result goes back to the caller, so a fifth HTTP_MOVED ends as a
// failure.
constexpr int kMaxRounds = 5;
// The most of a proxy's page that is read.
constexpr int64_t kMaxPage = 16 * 1024 * 1024;

// The length check comes first, so a prefix that would run past the end gives false and substr
// never gets a position beyond the string.
bool StartsNoCaseAt(const std::string &s, size_t pos, const char *prefix) {
    const std::string p(prefix);
    return s.size() >= pos + p.size() && CompareNoCaseN(s.substr(pos, p.size()), p, p.size()) == 0;
}

// Changes ASCII letters in place and keeps the length, so a position found in the copy also holds
// in the original. StripHtmlText depends on that.
std::string Upper(std::string s) {
    for (char &c : s)
        c = UpperAsciiChar(c);
    return s;
}

// A path of the FTP server as it goes into an "ftp://" address: every byte
// that is not plainly part of a path is escaped, "%", "#", "?" and ";"
// included, so that a name arrives as it is.
std::string EncodeFtpPath(const std::string &path) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // "%" is not in the list, so a name that looks escaped is escaped again: "a b%20" becomes
        // "a%20b%2520". Slashes stay, because the whole path is passed in.
        if (IsAsciiLetter(char(c)) || IsAsciiDigit(char(c)) ||
            std::string_view("-._~/!$&'()*+,=:@").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool ReadWholeFile(const std::string &name, std::string &text) {
    const FileHandle h = OpenFileHandle(name, 0);
    if (h == INVALID_FILE_HANDLE)
        return false;
    const int64_t length = GetFileLength64(h);
    // The size is checked before the resize, so neither a failed length query nor an oversized
    // page leads to an allocation.
    bool ok = length >= 0 && length <= kMaxPage;
    if (ok) {
        text.resize(static_cast<size_t>(length));
        ok = ReadFileBlockLong(h, text.data(), length) == length;
    }
    CloseFileHandle(h);
    return ok;
}

bool WriteWholeFile(const std::string &name, const std::string &text) {
    const FileHandle h = OpenFileHandle(name, 1);
    if (h == INVALID_FILE_HANDLE)
        return false;
    const bool ok =
        WriteFileBlockLong(h, text.data(), int64_t(text.size())) == int64_t(text.size());
    // The converted text can be shorter than the page it overwrites; without the cut, the old
    // page's tail would be read as further listing lines.
    if (ok)
        TruncateFileHere(h);
    CloseFileHandle(h);
    return ok;
}

// The lines of a converted listing and the next one to read.
struct ProxyListing {
    // Pieces between line ends, without the empty ones; FindFirst fills them once.
    std::vector<std::string> lines;
    size_t next = 0;
};

} // namespace

// ---- Pages ----

std::string ConvertHtmlListing(const std::string &page) {
    // One pass that brings the page to one entry per line for ParseHtmlListing. Tags are kept,
    // because the links in them carry the names; only the line structure changes.
    std::string out;
    out.reserve(page.size());
    bool inTag = false, inQuote = false;
    int pre = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        // Inside a quoted attribute everything is copied as it is, so a ">" in a link does not end
        // the tag.
        if (inQuote) {
            out += c;
            inQuote = c != '"';
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Line breaks count only in preformatted text and outside tags. Elsewhere a run of
            // them becomes one blank: in "a\r\nb" the CR adds the blank, the LF finds it there and
            // adds nothing, giving "a b". A tag split over two lines thus stays on one.
            if (pre > 0 && !inTag) {
                out += c;
            } else if (!out.empty() && out.back() != '\r' && out.back() != '\n' &&
                       out.back() != ' ') {
                out += ' ';
            }
            continue;
        }
        // A quote opens a quoted part only within a tag; in plain text it is an ordinary
        // character.
        if (inTag && c == '"') {
            inQuote = true;
            out += c;
            continue;
        }
        if (c == '<' && !inTag) {
            // Matching without the closing ">" also accepts tags with attributes. Both kinds share
            // one counter, so nested blocks keep their line breaks until the last one closes.
            if (StartsNoCaseAt(page, i, "<pre") || StartsNoCaseAt(page, i, "<tt")) {
                ++pre;
            } else if (StartsNoCaseAt(page, i, "</pre") || StartsNoCaseAt(page, i, "</tt")) {
                // A stray closing tag must not take the counter below zero, or the next opening
                // tag would only bring it back to zero and its line breaks would be lost.
                pre = std::max(0, pre - 1);
            } else if (StartsNoCaseAt(page, i, "<p>") || StartsNoCaseAt(page, i, "<br>")) {
                out += "\r\n";
                // The loop adds one more, so 2 skips the three characters of "<p>" and 3 the four
                // of "<br>". These tags are replaced by the line break, not copied.
                i += StartsNoCaseAt(page, i, "<p>") ? 2 : 3;
                continue;
            } else if (StartsNoCaseAt(page, i, "</p>")) {
                i += 3;
                continue;
            } else if ((StartsNoCaseAt(page, i, "<h") && i + 2 < page.size() &&
                        IsAsciiDigit(page[i + 2])) ||
                       StartsNoCaseAt(page, i, "<tr") || StartsNoCaseAt(page, i, "<br")) {
                // Headings and table rows begin lines of their own.
                out += "\r\n";
            }
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        }
        out += c;
    }
    return out;
}

bool IsProxyDirectoryPage(const std::string &page) {
    const std::string upper = Upper(page);
    for (size_t at = upper.find("A HREF=\""); at != std::string::npos;
         at = upper.find("A HREF=\"", at + 1))
        if (!StartsNoCaseAt(upper, at + 8, "HTTP://"))
            return true;
    return false;
}

std::string StripHtmlText(const std::string &page) {
    const std::string upper = Upper(page);
    // Text starts after the body tag, else after the head, else at the beginning. A body tag that
    // never closes leaves nothing to show.
    size_t start = 0;
    if (const size_t body = upper.find("<BODY"); body != std::string::npos)
        start = page.find('>', body) == std::string::npos ? page.size() : page.find('>', body) + 1;
    else if (const size_t head = upper.find("</HEAD>"); head != std::string::npos)
        start = head + 7;
    while (start < page.size() &&
           (page[start] == '\r' || page[start] == '\n' || page[start] == ' '))
        ++start;
    std::string out;
    // Counts open "<", so text returns only when each has its ">". A ">" outside any tag is kept
    // as text. Line feeds survive, because FetchListing splits the message at them.
    int depth = 0;
    for (size_t i = start; i < page.size(); ++i) {
        const char c = page[i];
        if (c == '<') {
            if (depth == 0 && StartsNoCaseAt(page, i, "<p>"))
                out += ' ';
            ++depth;
        } else if (c == '>' && depth > 0) {
            --depth;
        } else if (depth == 0 && c != '\r') {
            out += c;
        }
    }
    return out;
}

// ---- Lifetime ----

THttpProxyFtp::THttpProxyFtp() {
    socketsAvailable_ = LoadSockets(ConfiguredSocketsLibrary());
    // If starting fails, the library is released here and the flag cleared, so the destructor does
    // not undo it a second time.
    if (socketsAvailable_ && !StartSockets()) {
        FreeSockets();
        socketsAvailable_ = false;
    }
    success_ = true;
    resumeUploadSupported_ = false;
}

THttpProxyFtp::~THttpProxyFtp() {
    if (socketsAvailable_) {
        StopSockets();
        FreeSockets();
    }
}

// ---- Requests ----

std::unique_ptr<THttpGet> THttpProxyFtp::NewHttpRequest() {
    auto h = std::make_unique<THttpGet>();
    h->protocol = "ftp";
    h->hostname = hostname;
    h->FirewallHost = FirewallHost;
    h->proxyusername = FirewallUser;
    h->proxypassword = FirewallPass;
    // Without a configured value the client keeps its own default.
    if (responseTimeout_ > 0)
        h->ResponseTimeout = responseTimeout_;
    // For an anonymous login the request's name and password stay empty.
    if (CompareNoCase(username, "anonymous") != 0) {
        h->username = username;
        h->password = password;
    }
    // Both handlers hold this object's pointer, so a request must not outlive it; the callers here
    // keep theirs as a local variable.
    h->OnStatusMessage = [this](THttpGet &, const std::string &text) { DoStatusMessage(text); };
    // The percentage is passed on by reference, so a handler that sets it negative still aborts
    // the transfer.
    h->OnProgressMessage = [this](THttpGet &, int16_t &percent) {
        if (OnProgressMessage)
            OnProgressMessage(*this, percent);
    };
    return h;
}

// Repeats the operation until it gives a final result. Refused logins are answered by asking the
// user, and redirections by going round again with the same request, which already points to the
// new place.
int THttpProxyFtp::RunRequest(THttpGet &request, const std::function<int()> &operation) {
    const bool anonymous = CompareNoCase(username, "anonymous") == 0;
    int result = HTTP_UNAUTHORIZED;
    // Without a handler this is false, which the loop treats like a cancelled question and ends
    // with HTTP_FORBIDDEN.
    auto ask = [this](int16_t kind, std::string &value) {
        uint16_t flags = AF_ASK;
        return OnRequeststring && OnRequeststring(*this, kind, value, flags);
    };
    // Lets AbortTransfer reach the request while its waits serve window messages.
    running_ = &request;
    for (int round = 0; round < kMaxRounds; ++round) {
        DoFileTransferMessage(request.hostname + request.remotename(), request.localname);
        // A named user without a password is asked before anything is sent: with "bob" and an
        // empty password, the first round only asks and the second sends.
        if (anonymous || (!username.empty() && !password.empty()))
            result = operation();
        else
            result = HTTP_UNAUTHORIZED;
        // Joins a Cancel that came through AbortTransfer with one the request noticed itself, and
        // is tested before the result so that no question appears after a Cancel.
        aborted_ = aborted_ || request.Aborted();
        if (aborted_)
            break;
        if (result == HTTP_UNAUTHORIZED) {
            // The old name is offered for editing, but the password starts empty.
            std::string user = request.username, pass;
            if (!ask(RK_USER_NAME, user) || !ask(RK_PASSWORD, pass)) {
                result = HTTP_FORBIDDEN;
                break;
            }
            // Stored twice: in the request for the next round, and in this object for later
            // requests.
            username = request.username = user;
            password = request.password = pass;
        } else if (result == HTTP_PROXY_AUTH) {
            std::string user = request.proxyusername, pass;
            if (!ask(RK_FIREWALL_USER, user) || !ask(RK_FIREWALL_PASSWORD, pass)) {
                result = HTTP_FORBIDDEN;
                break;
            }
            FirewallUser = request.proxyusername = user;
            FirewallPass = request.proxypassword = pass;
        } else if (result != HTTP_MOVED) {
            break;
        }
    }
    // The caller destroys the request soon after, so a later AbortTransfer must not find it here.
    running_ = nullptr;
    return result;
}

std::string THttpProxyFtp::RemotePath(const std::string &name) const {
    // Joins without adding a slash, relying on the one ChangeDir leaves at the end: "/pub/" and
    // "a.txt" give "/pub/a.txt".
    return IsAbsoluteRemotePath(name) ? name : directory + name;
}

int THttpProxyFtp::HttpGetFile(const std::string &remotePath, const std::string &localName,
                               uint64_t size, bool resume, bool replace) {
    auto request = NewHttpRequest();
    // Must come before DataSize is set, because setting the name clears it.
    request->SetRemoteName(EncodeFtpPath(remotePath));
    request->localname = localName;
    request->Resume = resume;
    request->Replace = replace;
    request->DataSize = static_cast<int64_t>(size);
    request->NoCache = noCacheNext_;
    // The mark serves one download, whether a listing or a file, and is then used up.
    noCacheNext_ = false;
    THttpGet *r = request.get();
    return RunRequest(*request, [r] { return r->HttpDownload(); });
}

// ---- Folders ----

std::string THttpProxyFtp::GetCurDir() {
    success_ = true;
    return CurDir();
}

std::string THttpProxyFtp::CurDir() const {
    // The form without the closing slash is the key of the listing cache; "/pub/" gives "/pub",
    // while "/" stays.
    return directory.size() > 1 && directory.back() == '/'
               ? directory.substr(0, directory.size() - 1)
               : directory;
}

void THttpProxyFtp::ChangeDir(const std::string &path) {
    Operation operation(*this);
    std::string target;
    // A path with a slash anywhere is taken from the root, not joined to the current folder: "a/b"
    // becomes "/a/b/".
    if (path.find('/') != std::string::npos) {
        target = path;
    } else if (path == "..") {
        // The closing slash goes first, so that the search finds the one before the last name:
        // "/pub/linux/" gives "/pub/", and both "/pub/" and "/" give "/".
        std::string d = directory;
        if (!d.empty() && d.back() == '/')
            d.pop_back();
        const size_t slash = d.rfind('/');
        target = slash == std::string::npos || slash == 0 ? "/" : d.substr(0, slash + 1);
    } else {
        target = directory + (directory.empty() || directory.back() == '/' ? "" : "/") + path;
    }
    if (target.empty() || target[0] != '/')
        target.insert(0, "/");
    if (target.back() != '/')
        target += '/';
    const std::string previous = directory;
    directory = target;
    success_ = true;
    // There is no change-folder command to send, so a folder is accepted when it can be listed.
    // Before connecting, the path is just stored.
    if (connected_) {
        TFindEntry e;
        const bool listed = FindFirst(0, e) == FS_OK;
        // FindClose sets success_ to true, so the outcome is taken before it and the failure is
        // recorded after it.
        FindClose(e);
        if (!listed) {
            directory = previous;
            success_ = false;
        }
    }
}

bool THttpProxyFtp::ChangeDirUp() {
    ChangeDir("..");
    return success_;
}

void THttpProxyFtp::SetShowHiddenFiles(bool) {}

// Folder changes are not offered on this route; these methods send nothing and report failure both
// as the result and in success_.
bool THttpProxyFtp::RemoveDir(const std::string &) {
    return success_ = false;
}
bool THttpProxyFtp::DeleteTree(const std::string &) {
    return success_ = false;
}
bool THttpProxyFtp::MakeDir(const std::string &) {
    return success_ = false;
}

bool THttpProxyFtp::DeleteFile(const std::string &name) {
    Operation operation(*this);
    auto request = NewHttpRequest();
    request->SetRemoteName(EncodeFtpPath(RemotePath(name)));
    THttpGet *r = request.get();
    success_ = RunRequest(*request, [r] { return r->HttpDelete(); }) == HTTP_DONE;
    // The cached listing still shows the deleted file, so the next FindFirst has to fetch a new
    // one.
    if (success_)
        DropCachedListing(CurDir());
    return success_;
}

ConnectResult THttpProxyFtp::Connect() {
    Operation operation(*this);
    if (!socketsAvailable_)
        return CONNECT_NO_SOCKETS;
    const std::string start = directory.empty() ? "/" : directory;
    // Set early so that ChangeDir really fetches the listing; the true state is stored at the end.
    connected_ = true;
    // A start folder without a slash would otherwise be joined to itself: "pub" would become
    // "/pub/pub/" instead of "/pub/".
    directory.clear();
    ChangeDir(start);
    // A missing start folder falls back to the root, but not after a Cancel, which would otherwise
    // begin another request.
    if (!success_ && start != "/" && !aborted_)
        ChangeDir("/");
    connected_ = success_;
    return connected_ ? CONNECT_OK : CONNECT_FAILED;
}

DisconnectResult THttpProxyFtp::Disconnect() {
    success_ = true;
    // Every request has a connection of its own, so there is nothing to close.
    connected_ = false;
    DoStatusMessage("OFFLINE");
    return DISCONNECT_DONE;
}

void THttpProxyFtp::AbortTransfer() {
    // Set even when no request runs, so that a Cancel during a password question ends RunRequest
    // after its next round at the latest.
    aborted_ = true;
    if (running_ != nullptr)
        running_->AbortRequest();
}

// Downloads the folder's page, converts it in place and enters the file in the cache. On each
// failure after the download the temporary file is erased; on success it stays, as the cache
// refers to it.
bool THttpProxyFtp::FetchListing(const std::string &dir, std::string &file) {
    const std::string tempDir = PrivateTempDir();
    if (tempDir.empty())
        return false;
    file = LinuxToProgram(FsTempNameIn(tempDir));
    busy_ = true;
    const int r = HttpGetFile(dir, file, 0, false, false);
    busy_ = false;
    std::string page;
    if (r != HTTP_DONE || !ReadWholeFile(file, page)) {
        EraseFile(file, false);
        return false;
    }
    if (!IsProxyDirectoryPage(page)) {
        // The proxy's message: short ones go to the log.
        const std::string text = StripHtmlText(page);
        // Longer texts are dropped without a message.
        if (text.size() <= 254) {
            size_t from = 0;
            while (from < text.size()) {
                size_t end = text.find('\n', from);
                if (end == std::string::npos)
                    end = text.size();
                if (end > from)
                    DoStatusMessage(text.substr(from, end - from));
                from = end + 1;
            }
        }
        EraseFile(file, false);
        return false;
    }
    if (!WriteWholeFile(file, ConvertHtmlListing(page))) {
        EraseFile(file, false);
        return false;
    }
    // Filed under CurDir, so the dir passed in must be the current folder, as FindFirst does. The
    // file already holds converted text and later reads need no conversion.
    AddCachedListing(CurDir(), file);
    return true;
}

int THttpProxyFtp::FindFirst(HWND, TFindEntry &entry) {
    entry = TFindEntry{};
    // Stays false through the early returns and turns true once the listing is ready.
    success_ = false;
    Operation operation(*this);
    std::string file;
    if (!FindCachedListing(CurDir(), file)) {
        DoStatusMessage(TextById(texts::kGetDirectory));
        if (!FetchListing(directory, file))
            return FS_INVALID_HANDLE;
    }
    std::string text;
    if (!ReadWholeFile(file, text))
        return FS_INVALID_HANDLE;
    auto listing = std::make_shared<ProxyListing>();
    size_t from = 0;
    while (from < text.size()) {
        // Splits at either character; the empty piece between CR and LF is skipped, so "a\r\nb"
        // gives two lines.
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos)
            end = text.size();
        if (end > from)
            listing->lines.push_back(text.substr(from, std::min<size_t>(end - from, 1024 * 1024)));
        from = end + 1;
    }
    // The position lives in the entry, so several searches can run side by side without disturbing
    // each other.
    entry.RemoteSearch = listing;
    // The first entry is made up here, so even an empty folder offers the way up; FindNext drops
    // the page's own "..".
    entry.Name = "..";
    entry.Attr = LISTING_DIRECTORY;
    success_ = true;
    return FS_OK;
}

int THttpProxyFtp::FindNext(TFindEntry &entry) {
    auto *listing = static_cast<ProxyListing *>(entry.RemoteSearch.get());
    // Covers an entry that was closed or never opened by FindFirst.
    if (listing == nullptr)
        return FS_NO_MORE_FILES;
    const ListingToday today = listingClock_();
    while (listing->next < listing->lines.size()) {
        // Moves on before parsing, so a skipped line is not read again.
        std::string line = listing->lines[listing->next++];
        for (char &c : line)
            if (c == '\0')
                c = ' ';
        std::string name;
        bool isDirectory = false;
        const std::optional<std::string> rest =
            ParseHtmlListing(line, directory, name, isDirectory);
        if (!rest)
            continue;
        // Skips links to the folder itself and its parent, which FindFirst has covered, and names
        // beginning with "?".
        if (name.empty() || name == "." || name == ".." || name[0] == '?')
            continue;
        ListingEntry e;
        if (!template1_.empty()) {
            const std::string joined = *rest + " " + name;
            int score = ParseTemplateLine(joined, "", template1_, e, today);
            // A lower score is the better match. The second template is tried only if the first
            // scored above 0 and wins only with a lower score: 3 and 1 take the second, 2 and 2
            // keep the first.
            if (score > 0 && !template2_.empty()) {
                ListingEntry e2;
                const int score2 = ParseTemplateLine(joined, "", template2_, e2, today);
                if (score2 < score) {
                    e = e2;
                    score = score2;
                }
            }
            // With templates set, a line whose best score is 3 or more is not shown at all.
            if (score > 2)
                continue;
        }
        // The link names the entry the proxy fetches: its name is the one.
        e.name = name;
        int64_t date = -1, size = -1;
        uint8_t attr = 0;
        // A second reading that fills gaps: a date from the template is kept, the larger size
        // wins, and a folder mark from either reading counts.
        ParseHtmlEntryDetails(Upper(*rest), date, size, attr, today);
        if (e.dateTime < 0)
            e.dateTime = date;
        if (size > e.size)
            e.size = size;
        e.attr |= attr & LISTING_DIRECTORY;
        // The target of a link is not known, so the name decides: "latest" is shown as a folder,
        // "readme.txt" as a file.
        if ((attr & LISTING_LINK) != 0 && name.find('.') == std::string::npos)
            e.attr |= LISTING_DIRECTORY;
        if (isDirectory)
            e.attr |= LISTING_DIRECTORY;
        entry.Name = e.name;
        entry.Attr = e.attr;
        entry.IsLink = false;
        // Folders and unknown sizes are reported as 0, since the field cannot hold the -1 used
        // above.
        entry.Size = (e.attr & LISTING_DIRECTORY) == 0 && e.size > 0 ? uint64_t(e.size) : 0;
        entry.Time = e.dateTime >= 0 ? static_cast<uint32_t>(e.dateTime) : 0;
        entry.Rights = e.rights;
        return FS_OK;
    }
    return FS_NO_MORE_FILES;
}

void THttpProxyFtp::FindClose(TFindEntry &entry) {
    entry.RemoteSearch.reset();
    entry.Search.reset();
    // Overwrites the outcome of the search, so callers read success_ before closing.
    success_ = true;
}

bool THttpProxyFtp::CheckReady() {
    return true;
}

// ---- Transfers ----

TransferResult THttpProxyFtp::GetFile(bool resume, char, uint64_t expectedSize,
                                      const std::string &localName, const std::string &remoteName) {
    Operation operation(*this);
    canResume_ = false;
    // An existing file is replaced only by a complete download (the client
    // stages it), so no backup is needed.
    const bool exists = GetPathKind(localName) == 1;
    // At most one of the two flags is on: an existing file is either continued or replaced, and a
    // missing one is downloaded with both off, even if resume was asked for.
    const int r = HttpGetFile(RemotePath(remoteName), localName, expectedSize, resume && exists,
                              exists && !resume);
    TransferResult result = TRANSFER_FAILED;
    // Success is tested first, so a Cancel that comes after the last byte does not spoil a
    // complete file.
    if (r == HTTP_DONE)
        result = TRANSFER_DONE;
    else if (r == HTTP_ABORTED || aborted_)
        result = TRANSFER_ABORTED;
    else if (r == HTTP_RESUME_REFUSED)
        result = TRANSFER_RESUME_REFUSED;
    success_ = result == TRANSFER_DONE;
    return result;
}

TransferResult THttpProxyFtp::PutFile(const std::string &localName, const std::string &remoteName,
                                      char, bool resume, uint64_t startPosition) {
    Operation operation(*this);
    auto request = NewHttpRequest();
    request->SetRemoteName(EncodeFtpPath(RemotePath(remoteName)));
    request->localname = localName;
    // A resume from position 0 is the same as a full upload and is sent as one.
    const int64_t offset = resume ? static_cast<int64_t>(startPosition) : 0;
    request->Resume = offset != 0;
    THttpGet *r = request.get();
    const int got = RunRequest(*request, [r, offset] { return r->HttpUpload(offset); });
    success_ = got == HTTP_DONE;
    if (success_)
        DropCachedListing(CurDir());
    // A failure counts as aborted only if aborted_ is set.
    return success_ ? TRANSFER_DONE : aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
}

TransferResult THttpProxyFtp::PutTree(const std::string &, const std::string &, char, uint16_t,
                                      uint16_t &, bool) {
    success_ = false;
    return TRANSFER_FAILED;
}

bool THttpProxyFtp::QuoteCommand(const std::string &) {
    return success_ = false;
}

bool THttpProxyFtp::RenameFile(const std::string &, const std::string &) {
    return success_ = false;
}

bool THttpProxyFtp::SetTransferMode(char) {
    // Accepted without effect, so callers can set a mode without special treatment.
    return true;
}

void THttpProxyFtp::SetTextMasks(const std::string &) {
    // The masks given are discarded and the list stays empty.
    textMasks_.clear();
}

void THttpProxyFtp::ForgetCached(const std::string &remoteDir) {
    std::string dir = remoteDir;
    // Brought to the form CurDir gives, or "/pub/" would miss the listing stored as "/pub".
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    TProtoFtp::ForgetCached(dir);
    // Dropping the local copy is not enough, as the proxy may hold one too; the next download is
    // therefore sent with NoCache.
    noCacheNext_ = true;
}
