/*
 * Reads and writes parallel port registers through one interface with two back ends. For a real
 * port, OpenPpdevPort opens and claims the device and hands the descriptor to an object that turns
 * register calls into ioctls and releases the port when destroyed. For the virtual cable, MapCable
 * maps a shared file; each port stores into its own side's slots and builds its status from the
 * other side's data. CutVirtualCableWires changes a mask in that same state, which ports load on
 * every status read.
 */
#include "platform/core/parport.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

ParPort::~ParPort() = default;

std::string ParportDevicePath(int lptNumber) {
    const char *dir = getenv("QUORVANE_PARPORT_DIR");
    // An empty variable counts as unset. The device numbers start at 0, so LPT2 gives
    // "/dev/parport1".
    return std::string(dir && *dir ? dir : "/dev") + "/parport" + std::to_string(lptNumber - 1);
}

namespace {

class PpdevPort final : public ParPort {
  public:
    explicit PpdevPort(int fd) : fd_(fd) {}
    ~PpdevPort() override {
        ioctl(fd_, PPRELEASE);
        close(fd_);
    }
    void WriteData(uint8_t value) override {
        unsigned char v = value;
        ioctl(fd_, PPWDATA, &v);
    }
    uint8_t ReadStatus() override {
        unsigned char v = 0;
        return ioctl(fd_, PPRSTATUS, &v) == 0 ? v : 0xFF;
    }
    void WriteControl(uint8_t value) override {
        unsigned char v = value;
        ioctl(fd_, PPWCONTROL, &v);
    }
    uint8_t ReadControl() override {
        unsigned char v = 0;
        return ioctl(fd_, PPRCONTROL, &v) == 0 ? v : 0xFF;
    }
    std::string SetByteMode() override {
        unsigned int modes = 0;
        if (ioctl(fd_, PPGETMODES, &modes) != 0 || (modes & PARPORT_MODE_ECP) == 0)
            return {};
        int mode = IEEE1284_MODE_BYTE;
        // The second call overwrites mode with what the driver reports, so the text shows the mode
        // in force rather than the one asked for.
        if (ioctl(fd_, PPSETMODE, &mode) != 0 || ioctl(fd_, PPGETMODE, &mode) != 0)
            return {};
        // The driver owns the extended control register; its mode is what it reports.
        return "Setting ECR ... ECR=" + std::to_string(mode);
    }

  private:
    int fd_;
};

// The shared state: the data register of each side, and each side's control.
struct CableState {
    std::atomic<uint8_t> data[2];
    std::atomic<uint8_t> control[2];
    std::atomic<uint16_t> cut; // see CutVirtualCableWires
};

CableState *MapCable(const std::string &path, int &err) {
    err = 0;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    // A new file is extended with zero bytes, so all registers start at 0 and no wire is cut. A
    // file already of this size keeps its content, so the second side can join without resetting
    // the first.
    if (ftruncate(fd, sizeof(CableState)) != 0) {
        err = errno;
        close(fd);
        return nullptr;
    }
    void *map = mmap(nullptr, sizeof(CableState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without the descriptor; whoever gets the pointer must munmap it.
    close(fd);
    if (map == MAP_FAILED) {
        err = errno;
        return nullptr;
    }
    return static_cast<CableState *>(map);
}

class VirtualCablePort final : public ParPort {
  public:
    VirtualCablePort(CableState *state, int side) : state_(state), side_(side) {}
    ~VirtualCablePort() override { munmap(state_, sizeof(CableState)); }
    void WriteData(uint8_t value) override { state_->data[side_].store(value); }
    // Status bits 3 to 6 are the other side's D0 to D3; bit 7 is its D4,
    // inverted as the port inverts BUSY.
    uint8_t ReadStatus() override {
        // Both sides poll: a side that keeps reading the same lines lets the
        // other one run now and then, so that the pair also moves on a busy
        // machine with fewer free cores than waiting sides.
        if (++sameReads_ % 64 == 0)
            sched_yield();
        // Side 0 takes the high byte and side 1 the low one, each the wires leading to it. A cut
        // wire is ORed in as 1.
        const uint8_t cut = uint8_t(state_->cut.load() >> (side_ == 0 ? 8 : 0)) & 0x1F;
        const uint8_t other = state_->data[1 - side_].load() | cut;
        // If the other side wrote 0x15, the low four bits give 0x28, D4 is set so bit 7 stays
        // clear, and the result is 0x2F. Data 0 gives 0x87.
        uint8_t status = static_cast<uint8_t>((other & 0x0F) << 3);
        if ((other & 0x10) == 0)
            status |= 0x80;
        return status | 0x07;
    }
    void WriteControl(uint8_t value) override { state_->control[side_].store(value); }
    uint8_t ReadControl() override { return state_->control[side_].load(); }
    std::string SetByteMode() override { return {}; }

  private:
    CableState *state_;
    int side_;
    unsigned sameReads_ = 0;
};

} // namespace

std::unique_ptr<ParPort> OpenPpdevPort(const std::string &devicePath, int &err) {
    err = 0;
    const int fd = open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    if (ioctl(fd, PPCLAIM) != 0) {
        // errno is saved before close, which may change it.
        err = errno;
        close(fd);
        return nullptr;
    }
    return std::make_unique<PpdevPort>(fd);
}

std::unique_ptr<ParPort> OpenVirtualCable(const std::string &path, int side, int &err) {
    err = 0;
    // Checked before mapping, because side indexes the two-element arrays and a refused call
    // should create no file.
    if (side != 0 && side != 1) {
        err = EINVAL;
        return nullptr;
    }
    CableState *state = MapCable(path, err);
    if (state == nullptr)
        return nullptr;
    return std::make_unique<VirtualCablePort>(state, side);
}

bool CutVirtualCableWires(const std::string &path, uint16_t wires, int &err) {
    CableState *state = MapCable(path, err);
    if (state == nullptr)
        return false;
    // The store replaces the whole mask, so each call must name every wire to be cut. With 0x0010,
    // side 1 sees D4 high and reads bit 7 as 0.
    state->cut.store(wires & 0x1F1F);
    munmap(state, sizeof(CableState));
    return true;
}
