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
} // namespace

bool TMorvaFtp::ControlPeerIpv4(uint32_t &addressNet) const {
    WsAddress peer;
    return ctrl_ != INVALID_SOCKET && WsGetPeerName(ctrl_, peer) == 0 && peer.Ipv4(addressNet);
}

int CopyBetweenServers(TProtoFtp &source, TProtoFtp &target, const std::string &sourceName,
                       const std::string &targetName, uint64_t size, char mode,
                       bool targetPassive) {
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
        // before its STOR loses it).
        TMorvaFtp &first = targetPassive ? p : q;
        TMorvaFtp &second = targetPassive ? q : p;
        const int firstRefused =
            targetPassive ? SERVER_COPY_PASSIVE_REFUSED : SERVER_COPY_ACTIVE_REFUSED;
        const int secondRefused =
            targetPassive ? SERVER_COPY_ACTIVE_REFUSED : SERVER_COPY_PASSIVE_REFUSED;
        if (q.SendCommand(line) != 2) {
            result = SERVER_COPY_PORT_REFUSED;
        } else if (first.SendCommand(stor) != 1) {
            result = firstRefused;
        } else if (second.SendCommand(retr) != 1) {
            // The target waits for data that never comes.
            if (first.SendCommand("ABOR") == 4)
                first.ReadReply();
            result = secondRefused;
        } else {
            const int pFinal = p.Aborted() ? 0 : p.ReadTransferEndReply();
            const int qFinal = p.Aborted() ? 0 : q.ReadTransferEndReply();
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
            const int r =
                CopyBetweenServers(src, dst, e.Name, targetName, e.Size, mode, targetPassive);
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
