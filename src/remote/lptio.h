// lptio: the port primitives of the cable link. One port at a time in the
// whole program: the cable transport selects it (a ppdev port, or one side
// of the virtual cable in tests) and every primitive works on it. Without a
// selected port writes do nothing and the status reads as all ones.
#pragma once

#include "platform/core/parport.h"
#include "platform/core/waits.h"

#include <cstdint>
#include <memory>
#include <string>

// The base address of the selected port, by the classic addresses of LPT1
// to LPT4 (0x378, 0x278, 0x3BC, 0x2BC); 0 when none.
extern uint16_t PortBase;

void SelectCablePort(std::unique_ptr<ParPort> port);
void ReleaseCablePort();
ParPort *CablePort();

void WriteData(uint8_t value);
uint8_t ReadStatus();
void ClearData();
// Control 4: only INIT high.
void SetControlIdle();
// The base of LPTn (1 to 4) when its port device exists, else 0.
uint16_t GetBiosLptBase(int n);
// Waits until status bit 7 equals `level`: first a tight run of reads, then
// rounds that serve window messages between them, for at most 3000 ms.
bool WaitBusy(int level);
// Puts an ECP port into byte mode; `text` is what to log (empty when there
// is nothing to say: no extended modes, or the port at 0x3BC).
void ProbeEcp(std::string &text);
// Data 0x0E, 0x1E, 0x0E, 0x1E with 50 ms between.
void PulseAttention();
// Data 0x1E, then 0x0E, 100 ms each.
void SignalAbort();
// The usable ports among LPT1 to LPT3: "LPT1;LPT3".
void ListCablePorts(std::string &text);
