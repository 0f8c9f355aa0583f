// A plain cable peer for the tests: one side of the virtual cable driven
// byte by byte in a child process, independent of the program's frame code,
// so that what goes over the wires can be recorded and scripted.
#pragma once

#include "platform/core/parport.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cabletest {

using Bytes = std::vector<uint8_t>;

// Waits up to 5 s for status bit 7 to equal `level`.
inline bool PeerWait(ParPort &p, int level) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const uint8_t want = level ? 0x80 : 0;
    while ((p.ReadStatus() & 0x80) != want)
        if (std::chrono::steady_clock::now() > until)
            return false;
    return true;
}

// One byte as a sender; `reply` gets status AND 0x78 after it.
inline bool PeerSendByte(ParPort &p, uint8_t b, uint8_t &reply) {
    p.WriteData(static_cast<uint8_t>((b & 0x0F) | 0x10));
    if (!PeerWait(p, 0))
        return false;
    p.WriteData(static_cast<uint8_t>(b >> 4));
    if (!PeerWait(p, 1))
        return false;
    reply = p.ReadStatus() & 0x78;
    return true;
}

// One byte as a receiver; the caller writes the reply (D4 clear).
inline bool PeerReceiveByte(ParPort &p, uint8_t &b) {
    if (!PeerWait(p, 0))
        return false;
    const uint8_t low = (p.ReadStatus() >> 3) & 0x0F;
    p.WriteData(0x10);
    if (!PeerWait(p, 1))
        return false;
    b = static_cast<uint8_t>(((p.ReadStatus() << 1) & 0xF0) | low);
    return true;
}

inline void PutLe32(Bytes &out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// A whole frame as it goes on the cable; `badSums` spoils sum1.
inline Bytes MakeFrame(int32_t length, int32_t block, const Bytes &data, bool badSums = false) {
    Bytes out = {0x18, 0x24, 0x42, 0x81};
    PutLe32(out, length);
    PutLe32(out, block);
    out.insert(out.end(), data.begin(), data.end());
    uint16_t s1 = 1, s2 = 0;
    for (uint8_t b : data) {
        s1 = static_cast<uint16_t>(s1 + b);
        s2 = static_cast<uint16_t>(s2 + s1);
    }
    if (badSums)
        s1 = static_cast<uint16_t>(s1 + 1);
    out.push_back(uint8_t(s1));
    out.push_back(uint8_t(s1 >> 8));
    out.push_back(uint8_t(s2));
    out.push_back(uint8_t(s2 >> 8));
    return out;
}

// A child process that runs `body` on side 1 of the cable `cablePath` and
// writes what it reports to a pipe; Finish() collects it and the exit code.
class Peer {
  public:
    Peer(const std::string &cablePath, std::function<Bytes(ParPort &)> body) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int err = 0;
            auto port = OpenVirtualCable(cablePath, 1, err);
            if (!port)
                _exit(3);
            const Bytes out = body(*port);
            size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
                if (n <= 0)
                    _exit(4);
                done += size_t(n);
            }
            port->WriteData(0);
            _exit(0);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Peer() {
        if (fd_ >= 0)
            Finish();
    }
    // What the child reported; `ok` false when it did not end well.
    Bytes Finish(bool *ok = nullptr) {
        Bytes out;
        uint8_t buf[4096];
        ssize_t n;
        while (fd_ >= 0 && (n = read(fd_, buf, sizeof buf)) > 0)
            out.insert(out.end(), buf, buf + n);
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
        pid_ = -1;
        if (ok)
            *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return out;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// A peer body that receives one frame (reply 0 to every byte) and reports
// its bytes.
inline Bytes RecordOneFrame(ParPort &p) {
    Bytes got;
    size_t total = 16;
    while (got.size() < total) {
        uint8_t b = 0;
        if (!PeerReceiveByte(p, b))
            break;
        got.push_back(b);
        if (got.size() == 8) {
            const int32_t len = int32_t(uint32_t(got[4]) | uint32_t(got[5]) << 8 |
                                        uint32_t(got[6]) << 16 | uint32_t(got[7]) << 24);
            total = 16 + size_t(len < 0 ? 0 : len);
        }
        p.WriteData(0);
    }
    return got;
}

// A peer body that sends `frames` one after another and reports each
// reply; a reply of 0x78 (resend) moves on to the next frame of the list,
// any other non-zero reply or a time-out stops it (a time-out reports 0xFF).
inline std::function<Bytes(ParPort &)> SendScript(std::vector<Bytes> frames) {
    return [frames](ParPort &p) {
        Bytes replies;
        for (const Bytes &frame : frames) {
            uint8_t reply = 0;
            bool stop = false;
            for (uint8_t b : frame) {
                if (!PeerSendByte(p, b, reply)) {
                    replies.push_back(0xFF);
                    return replies;
                }
                replies.push_back(reply);
                if (reply != 0) {
                    stop = reply != 0x78;
                    break;
                }
            }
            if (stop)
                break;
            p.WriteData(0);
        }
        return replies;
    };
}

} // namespace cabletest
