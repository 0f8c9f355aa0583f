// Binding the ARJ/LZH unpacker library by ordinal (see arjlzhbind.h).
#include "archive/arjlzhbind.h"

#include "libs/arjlzh/arjlzh.h"
#include "shared/call32.h"

#include <dlfcn.h>

namespace {

uint32_t ArjMethodsStub();
uint32_t LzhMethodsStub();
UnpackResult UnarjStub(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);
UnpackResult UnlzhStub(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);

struct ArjLzhBinding {
    void *handle = nullptr;
    bool tried = false;
    int attempts = 0;
    std::string library;
    MethodsFunc arjMethods = ArjMethodsStub;
    MethodsFunc lzhMethods = LzhMethodsStub;
    UnpackEntryFunc unarj = UnarjStub;
    UnpackEntryFunc unlzh = UnlzhStub;
};

ArjLzhBinding &Binding() {
    static ArjLzhBinding binding;
    return binding;
}

void UseStubs(ArjLzhBinding &b) {
    b.arjMethods = ArjMethodsStub;
    b.lzhMethods = LzhMethodsStub;
    b.unarj = UnarjStub;
    b.unlzh = UnlzhStub;
}

uint32_t ArjMethodsStub() {
    return BindArjLzhLibrary() ? Binding().arjMethods() : 0;
}
uint32_t LzhMethodsStub() {
    return BindArjLzhLibrary() ? Binding().lzhMethods() : 0;
}
UnpackResult UnarjStub(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    return Binding().unarj(archive, destination, attributes, headerOffset, dialog, controlId);
}
UnpackResult UnlzhStub(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    return Binding().unlzh(archive, destination, attributes, headerOffset, dialog, controlId);
}

} // namespace

bool BindArjLzhLibrary() {
    ArjLzhBinding &b = Binding();
    if (b.tried)
        return b.handle != nullptr;
    b.tried = true;
    ++b.attempts;
    void *lib = LoadLibraryByName(b.library.empty() ? std::string(kArjLzhLibrary) : b.library);
    if (lib == nullptr)
        return false;
    MethodsFunc arjMethods = nullptr, lzhMethods = nullptr;
    UnpackEntryFunc unarj = nullptr, unlzh = nullptr;
    const auto *table = static_cast<const QvOrdinal *>(::dlsym(lib, kOrdinalTableSymbol));
    for (; table != nullptr && table->ordinal != 0; ++table) {
        if (table->ordinal == kOrdArjMethods)
            arjMethods = reinterpret_cast<MethodsFunc>(table->function);
        else if (table->ordinal == kOrdLzhMethods)
            lzhMethods = reinterpret_cast<MethodsFunc>(table->function);
        else if (table->ordinal == kOrdUnarj)
            unarj = reinterpret_cast<UnpackEntryFunc>(table->function);
        else if (table->ordinal == kOrdUnlzh)
            unlzh = reinterpret_cast<UnpackEntryFunc>(table->function);
    }
    if (arjMethods == nullptr || lzhMethods == nullptr || unarj == nullptr || unlzh == nullptr) {
        UseStubs(b);
        ::dlclose(lib);
        return false;
    }
    b.handle = lib;
    b.arjMethods = arjMethods;
    b.lzhMethods = lzhMethods;
    b.unarj = unarj;
    b.unlzh = unlzh;
    return true;
}

void FreeArjLzhLibrary() {
    ArjLzhBinding &b = Binding();
    UseStubs(b);
    if (b.handle != nullptr)
        ::dlclose(b.handle);
    b.handle = nullptr;
}

int ArjLzhLoadAttempts() {
    return Binding().attempts;
}

void ResetArjLzhBinding(const std::string &library) {
    FreeArjLzhLibrary();
    ArjLzhBinding &b = Binding();
    b.tried = false;
    b.attempts = 0;
    b.library = library;
}

uint32_t GetArjMethods() {
    return Binding().arjMethods();
}
uint32_t GetLzhMethods() {
    return Binding().lzhMethods();
}
UnpackResult UnarjEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    return Binding().unarj(archive, destination, attributes, headerOffset, dialog, controlId);
}
UnpackResult UnlzhEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    return Binding().unlzh(archive, destination, attributes, headerOffset, dialog, controlId);
}
