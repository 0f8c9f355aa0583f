// Remote directory reading through the transport's search operations.
#include "remote/remotedir.h"

#include "platform/core/dialogs.h"
#include "remote/ftpproto.h"
#include "remote/ftpsessions.h"
#include "remote/httpproxyftp.h"
#include "remote/morvaftp.h"
#include "shared/fileitem.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>

namespace {

constexpr uint8_t AttrDirectory = 0x10, AttrLink = 0x40;
constexpr uint8_t FlagLink = 0x10, FlagNoTime = 0x20;
// The time word of a listing line that gave only a date.
constexpr uint16_t NoTimeOfDay = 0x0780;

// Which files of the listing are taken.
class RemoteFilter {
  public:
    explicit RemoteFilter(const std::string &mask) : allFiles_(mask == "*.*") {
        if (!mask.empty() && mask[0] == '>') {
            tpl_ = std::make_unique<TMatchFile>();
            if (!LoadSearchTemplate(*tpl_, mask.substr(1))) {
                tpl_.reset();
            } else if (tpl_->findTextOn && !tpl_->findText.empty()) {
                // Matching would look for a local file of the same name.
                textCondition_ = true;
                tpl_->findTextOn = false;
            }
        }
        maskList_ = mask;
        std::replace(maskList_.begin(), maskList_.end(), ';', ' ');
    }
    bool Accepts(const TFindEntry &e) {
        if (allFiles_ || (e.Attr & AttrDirectory))
            return true;
        if (!tpl_)
            return MatchMaskList(maskList_, e.Name);
        if (textCondition_)
            return false;
        return FileMatchesTemplate(std::string(), e.Name, e.Time, e.Size, e.Attr, false, nullptr,
                                   std::string(), abort_, *tpl_);
    }

  private:
    bool allFiles_;
    bool textCondition_ = false;
    bool abort_ = false;
    std::string maskList_;
    std::unique_ptr<TMatchFile> tpl_;
};

// A listing of more lines than this with hardly an entry was not understood.
constexpr int kFewLines = 4;
// The server type name of a connection whose type is defined on its next
// listing.
constexpr const char *kTypeToDefine = "$$def";

// Whether a listing that was not understood offers to define a server type.
bool offerServerTypes = true;

ServerTypeDefiner &Definer() {
    static ServerTypeDefiner definer;
    return definer;
}

// A connection whose server type is to be defined: the dialog gets the raw
// listing just read. OK gives the transport the new type (and the slot's
// stored session keeps its name); Cancel leaves the type to detection.
// True when the listing is to be read again with the new templates.
bool DefineServerType(ConnectionSlot slot, TProtoFtp &t) {
    if (t.GetServerTypeName() != kTypeToDefine)
        return false;
    std::string raw;
    const std::string dir = t.GetCurDir();
    if (!Definer() || !LookupCachedListing(slot, dir, raw)) {
        t.SetServerTypeInfo({}, {}, {});
        return false;
    }
    std::string name = t.GetServerTypeName();
    std::string template1 = t.GetTemplate1(), template2 = t.GetTemplate2();
    const bool http = dynamic_cast<THttpProxyFtp *>(&t) != nullptr;
    if (!Definer()(name, raw, dir, template1, template2, http)) {
        t.SetServerTypeInfo({}, {}, {});
        return false;
    }
    t.SetServerTypeInfo(name, template1, template2);
    if (const std::string session = GetSlotSessionName(slot); !session.empty())
        SetSessionServerType(session, name);
    return true;
}

} // namespace

void SetServerTypeDefiner(ServerTypeDefiner definer) {
    Definer() = std::move(definer);
}

void OfferServerTypes(bool on) {
    offerServerTypes = on;
}

RemoteReadResult ReadRemoteDirectory(HWND window, ConnectionSlot slot, const std::string &mask,
                                     uint8_t searchAttributes,
                                     std::unique_ptr<tfilecollection> &list, int sortMode,
                                     bool reverse, bool dirsByName) {
    list.reset();
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !t->CheckReady())
        return REMOTE_READ_NOT_READY;
    // Only the FTP client's own parsers can fail to understand a listing.
    const auto *ftp = dynamic_cast<const TMorvaFtp *>(t);
    bool offered = false;
    for (;;) {
        const int unknownBefore = ftp != nullptr ? ftp->UnknownListingLines() : 0;
        TFindEntry e;
        int searchErr = t->FindFirst(window, e);
        if (t->Aborted()) {
            t->FindClose(e);
            return REMOTE_READ_ABORTED;
        }
        if (DefineServerType(slot, *t)) {
            t->FindClose(e);
            searchErr = t->FindFirst(window, e);
            if (t->Aborted()) {
                t->FindClose(e);
                return REMOTE_READ_ABORTED;
            }
        }
        auto read = std::make_unique<tfilecollection>(50, 50, sortMode, reverse, dirsByName, 0);
        RemoteFilter filter(mask);
        const uint8_t allowed = uint8_t(AttrDirectory | AttrLink | searchAttributes);
        int32_t number = 0;
        // Every entry of the listing counts as a line and, with a name, as
        // understood, whether the mask takes it or not.
        int lines = 0, understood = 0;
        for (; searchErr == FS_OK; searchErr = t->FindNext(e)) {
            ++lines;
            if (!e.Name.empty())
                ++understood;
            if (e.Name.empty() || !filter.Accepts(e) || (e.Attr & ~allowed) != 0)
                continue;
            uint8_t flags = 0;
            if (e.Attr & AttrLink)
                flags |= FlagLink;
            uint32_t stamp = e.Time;
            if (uint16_t(stamp) == NoTimeOfDay) {
                stamp &= 0xFFFF0000u;
                flags |= FlagNoTime;
            }
            auto item =
                std::make_unique<tfileitem>(e.Name, "", e.SizeLow(), e.SizeHigh(), stamp, number++,
                                            uint8_t(e.Attr & ~AttrLink), flags, 0);
            item->Permissions = uint16_t(e.Rights & 0777);
            if (read->Insert(item.get()))
                item.release();
        }
        t->FindClose(e);
        if (ftp != nullptr)
            lines += ftp->UnknownListingLines() - unknownBefore;
        // More than a few lines and hardly an entry (the ".." of every
        // listing aside): the server speaks a form no parser knows. It may
        // be defined as a server type of its own, once per reading.
        const bool notUnderstood = ftp != nullptr && lines > kFewLines && understood < 2;
        if (!notUnderstood || offered || !offerServerTypes) {
            list = std::move(read);
            return REMOTE_READ_OK;
        }
        offered = true;
        if (MessageBox(window, TextById(texts::kServerTypeNotRecognized), "ftp",
                       MB_YESNO | MB_ICONQUESTION) != IDYES) {
            offerServerTypes = false;
            list = std::move(read);
            return REMOTE_READ_OK;
        }
        // The next pass opens the server-type dialog on this listing.
        t->SetServerTypeInfo(kTypeToDefine, {}, {});
    }
}
