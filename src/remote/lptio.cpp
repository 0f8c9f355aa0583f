/*
 * Drives the parallel port of the cable link through one ParPort object held in a function-local
 * static. SelectCablePort takes over ownership, ReleaseCablePort destroys the port, and the
 * primitives look it up through CablePort on each call. PortBase is separate state: ListCablePorts
 * leaves the base of the last port it found there, and ProbeEcp reads it to decide whether to
 * touch the mode.
 */
#include "remote/lptio.h"

#include "platform/core/fsposix.h"
#include "platform/core/winmsg.h"

uint16_t PortBase = 0;

namespace {
std::unique_ptr<ParPort> &Selected() {
    static std::unique_ptr<ParPort> port;
    return port;
}

constexpr uint16_t kClassicBases[4] = {0x378, 0x278, 0x3BC, 0x2BC};
constexpr int kTightReads = 10000;
constexpr uint32_t kWaitBusyMs = 3000;
} // namespace

void SelectCablePort(std::unique_ptr<ParPort> port) {
    Selected() = std::move(port);
}

void ReleaseCablePort() {
    Selected().reset();
}

ParPort *CablePort() {
    return Selected().get();
}

void WriteData(uint8_t value) {
    if (ParPort *p = CablePort())
        p->WriteData(value);
}

uint8_t ReadStatus() {
    ParPort *p = CablePort();
    return p ? p->ReadStatus() : 0xFF;
}

void ClearData() {
    WriteData(0);
}

void SetControlIdle() {
    if (ParPort *p = CablePort())
        p->WriteControl(4);
}

uint16_t GetBiosLptBase(int n) {
    if (n < 1 || n > 4)
        return 0;
    // The base is looked up by number, not read from the hardware: an existing device for n = 3
    // gives 0x3BC.
    return FsCheckAccess(ParportDevicePath(n), FsAccess::Exists) == 0 ? kClassicBases[n - 1] : 0;
}

// Without a selected port the status reads 0xFF, so a nonzero level succeeds on the first read and
// level 0 runs into the timeout. The unsigned tick subtraction stays right when the counter wraps.
bool WaitBusy(int level) {
    const uint8_t want = level ? 0x80 : 0;
    for (int i = 0; i < kTightReads; ++i)
        if ((ReadStatus() & 0x80) == want)
            return true;
    const uint32_t start = GetTickCount();
    for (;;) {
        for (int i = 0; i < kTightReads; ++i)
            if ((ReadStatus() & 0x80) == want)
                return true;
        CallWaitHook();
        if (GetTickCount() - start > kWaitBusyMs)
            return false;
    }
}

void ProbeEcp(std::string &text) {
    text.clear();
    SetControlIdle();
    if (PortBase == 0x3BC)
        return;
    if (ParPort *p = CablePort())
        text = p->SetByteMode();
}

void PulseAttention() {
    for (uint8_t v : {0x0E, 0x1E, 0x0E, 0x1E}) {
        WriteData(v);
        WaitMs(50);
    }
}

void SignalAbort() {
    WriteData(0x1E);
    WaitMs(100);
    WriteData(0x0E);
    WaitMs(100);
}

void ListCablePorts(std::string &text) {
    text.clear();
    for (int n = 1; n <= 3; ++n) {
        const uint16_t base = GetBiosLptBase(n);
        if (base == 0)
            continue;
        PortBase = base;
        if (!text.empty())
            text += ';';
        text += "LPT" + std::to_string(n);
    }
}
