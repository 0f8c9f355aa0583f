// The slot table and the answers it gives.
#include "remote/connections.h"

#include "platform/core/ascii.h"
#include "remote/ftpproto.h"

#include <array>

namespace {

struct Slot {
    std::unique_ptr<TProtoFtp> transport;
    TransportKind kind = TransportKind::Ftp;
    std::string sessionName;
};

std::array<Slot, ConnectionSlotCount> &Slots() {
    static std::array<Slot, ConnectionSlotCount> slots;
    return slots;
}

bool InRange(ConnectionSlot slot) {
    return slot >= 0 && slot < ConnectionSlotCount;
}

bool IsAnonymous(const std::string &user) {
    return EqualNoCaseAscii(user, "anonymous");
}

} // namespace

bool InstallSlotTransport(ConnectionSlot slot, std::unique_ptr<TProtoFtp> transport,
                          TransportKind kind, const std::string &sessionName) {
    if (!InRange(slot) || !transport || Slots()[size_t(slot)].transport)
        return false;
    Slot &s = Slots()[size_t(slot)];
    s.transport = std::move(transport);
    s.kind = kind;
    s.sessionName = sessionName;
    return true;
}

TProtoFtp *GetSlotTransport(ConnectionSlot slot) {
    return InRange(slot) ? Slots()[size_t(slot)].transport.get() : nullptr;
}

void FreeConnectionSlot(ConnectionSlot slot) {
    if (InRange(slot))
        Slots()[size_t(slot)] = Slot{};
}

void CloseAllConnections() {
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot) {
        if (TProtoFtp *t = GetSlotTransport(slot))
            t->Disconnect();
        FreeConnectionSlot(slot);
    }
}

int FindFreeSlot() {
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        if (!Slots()[size_t(slot)].transport)
            return slot;
    return -1;
}

uint16_t GetOpenConnectionMask() {
    uint16_t mask = 0;
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        if (Slots()[size_t(slot)].transport)
            mask |= uint16_t(1u << slot);
    return mask;
}

bool IsSlotConnected(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr && t->Connected();
}

bool IsSlotAborted(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr && t->Aborted();
}

bool IsSlotCable(ConnectionSlot slot) {
    return GetSlotTransport(slot) != nullptr && Slots()[size_t(slot)].kind == TransportKind::Cable;
}

std::string GetSlotHost(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr ? t->hostname : std::string();
}

std::string GetConnectionHost(ConnectionSlot slot) {
    return GetSlotHost(slot);
}

std::string GetConnectionUser(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || IsAnonymous(t->username))
        return {};
    return t->username;
}

std::string GetConnectionUrlPrefix(ConnectionSlot slot) {
    return IsSlotCable(slot) ? "port://" : "ftp://";
}

std::string GetConnectionCaption(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr)
        return {};
    const Slot &s = Slots()[size_t(slot)];
    if (!s.sessionName.empty())
        return s.sessionName;
    if (!IsAnonymous(t->username))
        return t->username + "@" + t->hostname;
    return t->hostname;
}

std::string GetSlotSessionName(ConnectionSlot slot) {
    return GetSlotTransport(slot) != nullptr ? Slots()[size_t(slot)].sessionName : std::string();
}

void SetSlotSessionName(ConnectionSlot slot, const std::string &name) {
    if (GetSlotTransport(slot) != nullptr)
        Slots()[size_t(slot)].sessionName = name;
}

int GetConnectionFirewallNr(ConnectionSlot slot) {
    const TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr ? t->FirewallNr : 0;
}

std::string GetSlotDir(ConnectionSlot slot) {
    TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr ? t->GetCurDir() : std::string();
}

bool ChangeSlotDir(ConnectionSlot slot, const std::string &directory) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr)
        return false;
    t->ChangeDir(directory);
    return t->Success();
}

void AbortSlot(ConnectionSlot slot) {
    if (TProtoFtp *t = GetSlotTransport(slot))
        t->AbortTransfer();
}

void SetSlotShowHidden(ConnectionSlot slot, bool show) {
    if (TProtoFtp *t = GetSlotTransport(slot))
        t->SetShowHiddenFiles(show);
}

void ForgetCurrentListing(ConnectionSlot slot) {
    if (TProtoFtp *t = GetSlotTransport(slot))
        t->ForgetCached(t->GetCurDir());
}

bool LookupCachedListing(ConnectionSlot slot, const std::string &remotePath,
                         std::string &localFile) {
    TProtoFtp *t = GetSlotTransport(slot);
    return t != nullptr && t->FindCachedListing(remotePath, localFile);
}
