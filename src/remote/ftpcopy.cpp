// Copies between two FTP servers.
#include "remote/ftpcopy.h"

#include "platform/core/winmsg.h"
#include "platform/core/winsock.h"
#include "remote/morvaftp.h"
#include "remote/remotetree.h"

#include <cstdio>

namespace {
constexpr uint8_t kDirectory = 0x10, kLink = 0x40;

std::string FullName(TProtoFtp &t, const std::string &name) {
    std::string dir = t.GetCurDir();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return t.hostname + dir + name;
}

// Not a result: both transfer commands were accepted.
constexpr int kStarted = -1;
// How long a passive target's first answer to STOR is waited for before the
// source is told to connect.
constexpr int kStorProbeMs = 3000;

// Reads replies up to the final one of the command at hand.
void ReadFinalReply(TMorvaFtp &t) {
    for (int i = 0; i < 3 && t.ReadReply() == 1; ++i) {
    }
}

// The start of a copy to a passive target: STOR and RETR sent, then the
// source's reply read (it does not wait for the target), then the target's.
// A source that refuses leaves the target waiting for a connection: its
// passive port is connected and closed, which ends the STOR at once.
int StartFromPassiveTarget(TMorvaFtp &src, TMorvaFtp &dst, const std::string &stor,
                           const std::string &retr, uint16_t port) {
    if (!dst.PostCommand(stor))
        return SERVER_COPY_PASSIVE_REFUSED;
    // Most servers answer a STOR at once, and one that has not taken it yet
    // loses data that comes first (pyftpdlib): the source waits for that
    // answer. The first copy to a server finds out whether it answers only
    // once the data connection has come.
    if (dst.PassiveStorAnswer != 0 &&
        (dst.PassiveStorAnswer == 1 || dst.ReplyArrives(kStorProbeMs))) {
        dst.PassiveStorAnswer = 1;
        if (dst.ReadReply() != 1)
            return SERVER_COPY_PASSIVE_REFUSED;
        if (src.SendCommand(retr) != 1) {
            // The target waits for data that never comes.
            dst.CloseUnusedPassivePort(port);
            ReadFinalReply(dst);
            return SERVER_COPY_ACTIVE_REFUSED;
        }
        return kStarted;
    }
    dst.PassiveStorAnswer = 0;
    if (!src.PostCommand(retr) || src.ReadReply() != 1) {
        dst.CloseUnusedPassivePort(port);
        ReadFinalReply(dst);
        return SERVER_COPY_ACTIVE_REFUSED;
    }
    if (dst.ReadReply() != 1) {
        if (src.SendCommand("ABOR") == 4)
            src.ReadReply();
        return SERVER_COPY_PASSIVE_REFUSED;
    }
    return kStarted;
}
} // namespace

bool TMorvaFtp::ControlPeerIpv4(uint32_t &addressNet) const {
    WsAddress peer;
    return ctrl_ != INVALID_SOCKET && WsGetPeerName(ctrl_, peer) == 0 && peer.Ipv4(addressNet);
}

void TMorvaFtp::CloseUnusedPassivePort(uint16_t port) {
    WsAddress to;
    if (ctrl_ == INVALID_SOCKET || WsGetPeerName(ctrl_, to) != 0)
        return;
    to.SetPort(port);
    const SOCKET s = WsSocket(to.Family());
    if (s == INVALID_SOCKET)
        return;
    WsConnect(s, to, connectTimeoutMs_);
    WsCloseSocket(s);
}

int CopyBetweenServers(TProtoFtp &source, TProtoFtp &target, const std::string &sourceName,
                       const std::string &targetName, uint64_t size, char mode, bool targetPassive,
                       bool targetExisted) {
    auto *src = dynamic_cast<TMorvaFtp *>(&source);
    auto *dst = dynamic_cast<TMorvaFtp *>(&target);
    if (src == nullptr || dst == nullptr)
        return SERVER_COPY_FAILED;
    TMorvaFtp &p = targetPassive ? *dst : *src; // told PASV
    TMorvaFtp &q = targetPassive ? *src : *dst; // told PORT
    const std::string retr = "RETR " + sourceName;
    const std::string stor = "STOR " + targetName;
    p.DoFileTransferMessage(FullName(*src, sourceName), FullName(*dst, targetName));
    const char type = p.ResolveTransferMode(mode, sourceName);
    p.SetTransferMode(type);
    q.SetTransferMode(type);
    int result = SERVER_COPY_FAILED;
    uint32_t named = 0, peer = 0;
    uint16_t port = 0;
    const uint32_t t0 = GetTickCount();
    if (p.SendCommand("PASV") != 2 || !ParsePasvReply(p.LastReplyText(), named, port) ||
        port == 0 || !p.ControlPeerIpv4(peer)) {
        result = SERVER_COPY_PASV_REFUSED;
    } else {
        // The other server is sent where the passive one's control
        // connection goes, whatever address its reply names: a reply never
        // points it at a third host.
        const auto *b = reinterpret_cast<const uint8_t *>(&peer);
        char line[64];
        snprintf(line, sizeof line, "PORT %u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3], port >> 8,
                 port & 0xFF);
        // The target's STOR always goes first, so that it is ready before
        // the source starts sending (a passive target that gets the data
        // before its STOR loses it). A passive target may answer its STOR
        // only once the source has connected (vsftpd does), and the source
        // connects on its RETR: then both go out before a reply is read.
        if (q.SendCommand(line) != 2) {
            result = SERVER_COPY_PORT_REFUSED;
        } else if (targetPassive) {
            result = StartFromPassiveTarget(*src, *dst, stor, retr, port);
        } else if (dst->SendCommand(stor) != 1) {
            result = SERVER_COPY_ACTIVE_REFUSED;
        } else if (src->SendCommand(retr) != 1) {
            // The target waits for data that never comes.
            if (dst->SendCommand("ABOR") == 4)
                dst->ReadReply();
            result = SERVER_COPY_PASSIVE_REFUSED;
        } else {
            result = kStarted;
        }
        if (result == kStarted) {
            const int pFinal = p.Aborted() ? 0 : p.ReadTransferEndReply();
            const int qFinal = p.Aborted() ? 0 : q.ReadTransferEndReply();
            result = SERVER_COPY_FAILED;
            if (p.Aborted()) {
                p.SendCommand("ABOR");
                result = SERVER_COPY_ABORTED;
            } else if (pFinal == 2 && qFinal == 2) {
                p.LogTransferSummary(sourceName, targetName, size, GetTickCount() - t0);
                result = SERVER_COPY_DONE;
            }
        }
    }
    if (result != SERVER_COPY_DONE && p.Aborted())
        result = SERVER_COPY_ABORTED;
    // What a copy that did not end may have left under a new name goes.
    if (result != SERVER_COPY_DONE && result != SERVER_COPY_PORT_REFUSED &&
        result != SERVER_COPY_PASV_REFUSED && !targetExisted && dst->Connected())
        dst->DeleteFile(targetName);
    const std::string targetDir = dst->GetCurDir();
    src->ForgetCached(targetDir);
    dst->ForgetCached(targetDir);
    return result;
}

namespace {

struct TreeCopy {
    TProtoFtp &src;
    TProtoFtp &dst;
    char mode;
    uint16_t &autoFlags;
    bool targetPassive;
    int result = SERVER_COPY_DONE;

    bool Ended() const { return result == SERVER_COPY_ABORTED || src.Aborted(); }

    void Level(int depth) {
        const auto names = ListRemoteNames(dst);
        if (!names) {
            result = SERVER_COPY_ABORTED;
            return;
        }
        std::vector<std::string> dirs;
        TFindEntry e;
        src.FindFirst(0, e);
        for (int searchErr = src.FindNext(e); searchErr == FS_OK && !Ended();
             searchErr = src.FindNext(e)) {

            if (!IsPlainRemoteName(e.Name)) {
                if (!e.Name.empty())
                    ReportSkippedName(src, e.Name);
                continue;
            }
            if (e.Attr & kDirectory) {
                if ((e.Attr & kLink) == 0)
                    dirs.push_back(e.Name);
                continue;
            }
            std::string targetName = e.Name;
            if (!MayPutAs(src, *names, targetName, autoFlags)) {
                if (autoFlags == AF_CANCELLED)
                    result = SERVER_COPY_ABORTED;
                continue;
            }
            const bool existed = FindRemoteName(*names, targetName) != NAME_ABSENT;
            const int r = CopyBetweenServers(src, dst, e.Name, targetName, e.Size, mode,
                                             targetPassive, existed);
            if (r != SERVER_COPY_DONE)
                result = r;
        }
        src.FindClose(e);
        for (const std::string &name : dirs) {
            if (Ended())
                break;
            if (depth >= kMaxRemoteTreeDepth) {
                ReportTooDeep(src, name);
                continue;
            }
            const std::string srcBack = src.GetCurDir();
            const std::string dstBack = dst.GetCurDir();
            dst.ChangeDir(name);
            if (!dst.Success()) {
                dst.MakeDir(name);
                dst.ChangeDir(name);
            }
            if (!dst.Success())
                continue;
            src.ChangeDir(name);
            if (!src.Success()) {
                if (!ReturnToRemoteDir(dst, dstBack))
                    break;
                continue;
            }
            Level(depth + 1);
            if (!ReturnToRemoteDir(src, srcBack) || !ReturnToRemoteDir(dst, dstBack)) {
                result = SERVER_COPY_FAILED;
                break;
            }
        }
        if (src.Aborted())
            result = SERVER_COPY_ABORTED;
    }
};

} // namespace

int CopyTreeBetweenServers(TProtoFtp &source, TProtoFtp &target, const std::string &sourceDir,
                           const std::string &targetDir, char mode, uint16_t &autoFlags,
                           bool targetPassive) {
    if (dynamic_cast<TMorvaFtp *>(&source) == nullptr ||
        dynamic_cast<TMorvaFtp *>(&target) == nullptr || !source.CheckReady())
        return SERVER_COPY_FAILED;
    TreeCopy run{source, target, mode, autoFlags, targetPassive};
    const std::string srcBack = source.GetCurDir();
    source.ChangeDir(sourceDir);
    if (source.Success()) {
        const std::string dstBack = target.GetCurDir();
        target.ChangeDir(targetDir);
        if (!target.Success()) {
            target.MakeDir(targetDir);
            target.ChangeDir(targetDir);
        }
        if (target.Success()) {
            run.Level(1);
            if (!ReturnToRemoteDir(target, dstBack))
                run.result = SERVER_COPY_FAILED;
        } else {
            run.result = SERVER_COPY_FAILED;
        }
        if (!ReturnToRemoteDir(source, srcBack))
            run.result = SERVER_COPY_FAILED;
    }
    const std::string targetCur = target.GetCurDir();
    source.ForgetCached(targetCur);
    target.ForgetCached(targetCur);
    return run.result;
}
