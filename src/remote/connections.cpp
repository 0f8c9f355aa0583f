// Every slot is free until the connection engine is built: the answers below
// are those of a free slot.
#include "remote/connections.h"

uint16_t GetOpenConnectionMask() {
    return 0;
}
bool IsSlotConnected(ConnectionSlot) {
    return false;
}
bool IsSlotAborted(ConnectionSlot) {
    return false;
}
bool IsSlotCable(ConnectionSlot) {
    return false;
}
bool IsPanelConnected(int) {
    return false;
}
std::string GetSlotHost(ConnectionSlot) {
    return {};
}
std::string GetConnectionHost(ConnectionSlot) {
    return {};
}
std::string GetConnectionUser(ConnectionSlot) {
    return {};
}
std::string GetConnectionUrlPrefix(ConnectionSlot slot) {
    return IsSlotCable(slot) ? "port://" : "ftp://";
}
std::string GetConnectionCaption(ConnectionSlot) {
    return {};
}
int GetConnectionFirewallNr(ConnectionSlot) {
    return 0;
}
std::string GetSlotDir(ConnectionSlot) {
    return {};
}
bool ChangeSlotDir(ConnectionSlot, const std::string &) {
    return false;
}
bool ChangePanelConnectionDir(const std::string &, int) {
    return false;
}
void FreeConnectionSlot(ConnectionSlot) {}
bool DisconnectAll(HWND) {
    return true;
}
void ClosePanelConnection(HWND, int) {}
void AbortPanelConnection(int) {}
bool OpenConnectionDialog(HWND, int) {
    return false;
}
bool OpenStoredConnection(HWND, const std::string &, int) {
    return false;
}
bool OpenConnectionUrl(HWND, const std::string &, int) {
    return false;
}
bool ReuseConnectionForUrl(HWND, const std::string &, int) {
    return false;
}
bool ListConnectionDir(HWND, const std::string &, const std::string &, int, bool) {
    return false;
}
void ForgetPanelListing(int) {}
