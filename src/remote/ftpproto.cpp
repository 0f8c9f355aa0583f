// What every transport shares of the remote file system base: its lifetime
// with the listing cache, and the two operations that have a behaviour of
// their own.
#include "remote/ftpproto.h"

#include "platform/core/settings.h"
#include "platform/core/winsock.h"
#include "shared/masks.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"

#include <algorithm>

namespace {
// Put in front of an entry's file name to mark it as forgotten; the rest of the string is still
// the path, so the file can be found and erased later.
constexpr char ForgottenMark = '\r';
int gSocketsStarted = 0;

TextSetting WinsockLibrary(ConfigKey("Winsock"), "", 259);

bool Forgotten(const std::string &file) {
    return !file.empty() && file[0] == ForgottenMark;
}

// Takes a name as the cache stores it, marked or not: one mark is stripped before the file is
// erased. An empty name, or a mark with nothing after it, erases nothing.
void EraseCachedFile(const std::string &file) {
    const size_t skip = Forgotten(file) ? 1 : 0;
    if (file.size() > skip)
        EraseFile(file.substr(skip), false);
}
} // namespace

std::string ConfiguredSocketsLibrary() {
    return WinsockLibrary.Read();
}

// Only the first caller reaches WsStartup; later ones just raise the count, so each successful
// call needs its own StopSockets. After a failed start the count is still 0 and the next call
// tries again.
bool StartSockets() {
    if (gSocketsStarted > 0) {
        ++gSocketsStarted;
        return true;
    }
    if (WsStartup() != 0)
        return false;
    gSocketsStarted = 1;
    return true;
}

void StopSockets() {
    // A surplus call is ignored, so the count never drops below 0 and WsCleanup runs only on the
    // step from 1 to 0.
    if (gSocketsStarted <= 0)
        return;
    if (--gSocketsStarted == 0)
        WsCleanup();
}

int SocketsStartCount() {
    return gSocketsStarted;
}

bool IsAbsoluteRemotePath(const std::string &path) {
    return !path.empty() && (path[0] == '/' || path[0] == '\\');
}

TProtoFtp::TProtoFtp() = default;

TProtoFtp::~TProtoFtp() {
    ClearListingCache();
}

bool TProtoFtp::SetTransferMode(char) {
    return true;
}

void TProtoFtp::ForgetCached(const std::string &remoteDir) {
    for (size_t i = 0; i < listingCache.paths.size() && i < listingCache.files.size(); ++i) {
        std::string &file = listingCache.files[i];
        // An entry already marked is passed over because EraseCachedFile strips a single mark; a
        // second one would stay in the path.
        if (CompareNoCase(listingCache.paths[i], remoteDir) == 0 && !file.empty() &&
            file[0] != ForgottenMark)
            file.insert(file.begin(), ForgottenMark);
    }
}

void TProtoFtp::DoStatusMessage(const std::string &message) {
    if (!OnStatusMessage || message.empty())
        return;
    std::string line = message;
    // At most one line end goes: "abc\r\n" becomes "abc", and a lone "\n" reaches the handler as
    // an empty line.
    if (line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    OnStatusMessage(*this, line);
}

void TProtoFtp::DoFileTransferMessage(const std::string &source, const std::string &target) {
    if (OnFileTransferMessage)
        OnFileTransferMessage(*this, source, target);
}

void TProtoFtp::DoProgress(int percent) {
    int16_t p = static_cast<int16_t>(std::clamp(percent, 0, 100));
    if (!OnProgressMessage)
        return;
    OnProgressMessage(*this, p);
    // After the clamp p cannot be negative, so a negative value here was written by the handler
    // through the reference. The flag is only ever set here; the next outermost Operation clears
    // it.
    if (p < 0)
        aborted_ = true;
}

void TProtoFtp::DoProgressUnknown() {
    if (!OnProgressMessage)
        return;
    int16_t p = PROGRESS_UNKNOWN_TOTAL;
    OnProgressMessage(*this, p);
    if (p < 0)
        aborted_ = true;
}

char TProtoFtp::ResolveTransferMode(char mode, const std::string &remoteName) const {
    if (mode == TRANSFER_BINARY || mode == TRANSFER_TEXT)
        return mode;
    std::string name = remoteName;
    const size_t slash = name.rfind('/');
    const size_t partStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // The version is looked for after the last dot of the last path part, or from the start of
    // that part if it has no dot. "/pub/readme.txt;3" is cut to "/pub/readme.txt", while "a;1.txt"
    // stays whole because its ";" comes before the dot.
    const size_t from = dot == std::string::npos || dot < partStart ? partStart : dot + 1;
    for (size_t i = from; i + 1 < name.size(); ++i)
        if (name[i] == ';' && name[i + 1] >= '0' && name[i + 1] <= '9') {
            name.resize(i);
            break;
        }
    return MatchMaskList(textMasks_, name) ? TRANSFER_TEXT : TRANSFER_BINARY;
}

void TProtoFtp::NoteSkippedName(const std::string &name) {
    if (skippedNames_.size() < kMaxNotedNames)
        skippedNames_.push_back(name);
    // Counts names past the limit too: after 25 skipped names TakeSkippedNames hands over 20 and
    // returns 25.
    ++skippedCount_;
}

uint32_t TProtoFtp::TakeSkippedNames(std::vector<std::string> &names) {
    names = std::move(skippedNames_);
    // A moved-from vector has no specified content, so it is emptied explicitly for the next
    // command.
    skippedNames_.clear();
    const uint32_t count = skippedCount_;
    skippedCount_ = 0;
    return count;
}

// Loops until a name is accepted or refused. A name that does not exist but can be created passes
// without a question; an existing one always needs a yes from the handler, and having no handler
// counts as a no.
bool TProtoFtp::ConfirmLocalTarget(uint16_t &autoFlags, std::string &localName) {
    for (;;) {
        int16_t kind;
        const FileHandle h = OpenFileHandle(localName, 0);
        if (h != INVALID_FILE_HANDLE) {
            CloseFileHandle(h);
            kind = (autoFlags & AF_RESUME) != 0 ? RK_PARTIAL_EXISTS : RK_RESUMABLE;
        } else {
            // Nothing exists under this name, so there is nothing to resume.
            autoFlags &= ~AF_RESUME;
            // The probe gets no name: closed without a commit it leaves nothing.
            const FileHandle probe = StageNewFile(localName);
            if (probe != INVALID_FILE_HANDLE) {
                CloseFileHandle(probe);
                return true;
            }
            kind = RK_CANNOT_CREATE;
        }
        const std::string before = localName;
        const bool yes = OnRequeststring && OnRequeststring(*this, kind, localName, autoFlags);
        if (!yes) {
            if (kind == RK_CANNOT_CREATE)
                autoFlags = AF_CANCELLED;
            return false;
        }
        if (kind == RK_CANNOT_CREATE)
            continue;
        // The new name may exist as well or be impossible to create, so it goes through all the
        // checks again.
        if (localName != before) {
            // Replaces the whole flag word, so if the new name exists too it is again asked about
            // as a partial download; if it does not, the flag is cleared above.
            if (kind == RK_PARTIAL_EXISTS)
                autoFlags = AF_RESUME;
            continue;
        }
        SetFileAttr(localName, FA_ARCHIVE);
        return true;
    }
}

bool TProtoFtp::FindCachedListing(const std::string &remoteDir, std::string &localFile) {
    if (remoteDir.empty() || remoteDir == ".")
        return false;
    auto &paths = listingCache.paths;
    auto &files = listingCache.files;
    for (size_t i = 0; i < paths.size() && i < files.size(); ++i) {
        if (paths[i] != remoteDir)
            continue;
        // A forgotten entry counts as a miss, so FindFirst lists the directory again and
        // AddCachedListing then replaces the entry and its file.
        if (files[i].empty() || Forgotten(files[i]))
            return false;
        // The file has gone from disk, so only the entry is removed. Erasing inside the loop is
        // fine because the function returns at once.
        if (GetPathKind(files[i]) != 1) {
            paths.erase(paths.begin() + static_cast<ptrdiff_t>(i));
            files.erase(files.begin() + static_cast<ptrdiff_t>(i));
            return false;
        }
        localFile = files[i];
        return true;
    }
    return false;
}

void TProtoFtp::AddCachedListing(const std::string &remoteDir, const std::string &localFile) {
    // Removing the old entry first keeps one entry per directory and erases its file, so localFile
    // must not be the file that entry already holds. FindFirst stores broken-off listings under
    // ".", so each of them replaces the one before.
    DropCachedListing(remoteDir);
    auto &paths = listingCache.paths;
    auto &files = listingCache.files;
    // With 16 entries the oldest goes, leaving 15 before the new one is added.
    while (!paths.empty() && paths.size() >= kMaxCachedListings && files.size() == paths.size()) {
        EraseCachedFile(files.front());
        paths.erase(paths.begin());
        files.erase(files.begin());
    }
    listingCache.paths.push_back(remoteDir);
    listingCache.files.push_back(localFile);
}

void TProtoFtp::DropCachedListing(const std::string &remoteDir) {
    auto &paths = listingCache.paths;
    auto &files = listingCache.files;
    // Runs from the back so that erasing an entry does not shift those still to be visited; paths
    // and files are erased at the same index to stay paired.
    for (size_t i = std::min(paths.size(), files.size()); i-- > 0;)
        if (CompareNoCase(paths[i], remoteDir) == 0) {
            EraseCachedFile(files[i]);
            paths.erase(paths.begin() + static_cast<ptrdiff_t>(i));
            files.erase(files.begin() + static_cast<ptrdiff_t>(i));
        }
}

void TProtoFtp::PurgeForgottenListings() {
    auto &paths = listingCache.paths;
    auto &files = listingCache.files;
    for (size_t i = std::min(paths.size(), files.size()); i-- > 0;)
        if (Forgotten(files[i])) {
            EraseCachedFile(files[i]);
            paths.erase(paths.begin() + static_cast<ptrdiff_t>(i));
            files.erase(files.begin() + static_cast<ptrdiff_t>(i));
        }
}

void TProtoFtp::ClearListingCache() {
    // Errors are of no interest here: a file that cannot be deleted stays.
    for (const std::string &file : listingCache.files)
        EraseCachedFile(file);
    listingCache.paths.clear();
    listingCache.files.clear();
}

void TProtoFtp::SetServerTypeInfo(const std::string &name, const std::string &template1,
                                  const std::string &template2) {
    serverTypeName_ = name;
    template1_ = template1;
    template2_ = template2;
    // A backslash in a template means an entry spans two lines, which makes NextListingEntry read
    // a second line for it. With an empty template1 the built-in parsers are used, whatever
    // template2 holds.
    template1TwoLines_ = template1_.find('\\') != std::string::npos;
    template2TwoLines_ = template2_.find('\\') != std::string::npos;
}
