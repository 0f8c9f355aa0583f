// The library's exports and the table of their ordinals: the only names it
// shows; everything else it holds (the decoders, the header parsers) is its
// own copy, hidden.
#include "libs/arjlzh/arjlzh.h"
#include "libs/arjlzh/unpackcall.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT uint32_t GETUNPACKDLLVERSION() {
    return 0x101;
}

QV_EXPORT uint32_t GETARJSUPPORTEDMETHODS() {
    return 0x1F;
}

QV_EXPORT uint32_t GETLZHSUPPORTEDMETHODS() {
    return 0x1B3;
}

QV_EXPORT const QvOrdinal QvOrdinals[] = {
    {kOrdGetVersion, "GETUNPACKDLLVERSION", reinterpret_cast<void *>(&GETUNPACKDLLVERSION)},
    {kOrdArjMethods, "GETARJSUPPORTEDMETHODS", reinterpret_cast<void *>(&GETARJSUPPORTEDMETHODS)},
    {kOrdUnarj, "UNARJFILE", reinterpret_cast<void *>(&UnarjEntry)},
    {kOrdLzhMethods, "GETLZHSUPPORTEDMETHODS", reinterpret_cast<void *>(&GETLZHSUPPORTEDMETHODS)},
    {kOrdUnlzh, "UNLZHFILE", reinterpret_cast<void *>(&UnlzhEntry)},
    {0, nullptr, nullptr},
};
