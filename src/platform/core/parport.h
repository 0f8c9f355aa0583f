// parport: a parallel port's registers. The real ports go through the
// kernel's ppdev driver (/dev/parportN: claimed while open, data, status and
// control registers, the mode); the virtual cable joins two port objects as
// the two-PC transfer cable does (each side's data lines D0-D4 reach the
// other side's status inputs), across processes through a shared file, so
// the cable protocol can be tested without hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ParPort {
  public:
    virtual ~ParPort();
    virtual void WriteData(uint8_t value) = 0;
    virtual uint8_t ReadStatus() = 0;
    virtual void WriteControl(uint8_t value) = 0;
    virtual uint8_t ReadControl() = 0;
    // Switches an ECP port to byte (bidirectional) mode: the text to log,
    // empty when the port has no extended modes to set.
    virtual std::string SetByteMode() = 0;
};

// The port device of LPTn (1 to 4): /dev/parport0 for LPT1 and so on (tests
// may move the folder with QUORVANE_PARPORT_DIR).
std::string ParportDevicePath(int lptNumber);
// Opens and claims a ppdev port; null with the error number in `err`
// (a file that is no ppdev device is refused with EINVAL or ENOTTY).
std::unique_ptr<ParPort> OpenPpdevPort(const std::string &devicePath, int &err);

// One side (0 or 1) of a virtual cable whose state lives in the file `path`
// (made when missing). Both sides may be in different processes.
std::unique_ptr<ParPort> OpenVirtualCable(const std::string &path, int side, int &err);

// Tests: cuts wires of the virtual cable in `path` (made when missing). Bits
// 0-4 are side 0's D0-D4 on their way to side 1, bits 8-12 side 1's on their
// way to side 0; a cut input floats high, as a port's pull-ups make it. 0
// mends them all. False with the error number in `err`.
bool CutVirtualCableWires(const std::string &path, uint16_t wires, int &err);
