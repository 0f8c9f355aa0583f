// What every transport shares of the remote file system base: its lifetime
// with the listing cache, and the two operations that have a behaviour of
// their own.
#include "remote/ftpproto.h"

#include "shared/strutil.h"

namespace {
constexpr char ForgottenMark = '\r';
} // namespace

TProtoFtp::TProtoFtp() = default;

TProtoFtp::~TProtoFtp() {
    // Errors are of no interest here: a file that cannot be deleted stays.
    for (const std::string &file : listingCache.files) {
        const size_t skip = !file.empty() && file[0] == ForgottenMark ? 1 : 0;
        if (file.size() > skip)
            EraseFile(file.substr(skip), false);
    }
}

bool TProtoFtp::SetTransferMode(char) {
    return true;
}

void TProtoFtp::ForgetCached(const std::string &remoteDir) {
    for (size_t i = 0; i < listingCache.paths.size() && i < listingCache.files.size(); ++i) {
        std::string &file = listingCache.files[i];
        if (CompareNoCase(listingCache.paths[i], remoteDir) == 0 && !file.empty() &&
            file[0] != ForgottenMark)
            file.insert(file.begin(), ForgottenMark);
    }
}
