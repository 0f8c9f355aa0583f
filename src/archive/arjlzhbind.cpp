// Binding the ARJ/LZH unpacker library by ordinal (see arjlzhbind.h).
#include "archive/arjlzhbind.h"

#include "archive/unixtime.h"
#include "archive/unpackoutput.h"
#include "libs/arjlzh/arjlzh.h"
#include "shared/call32.h"

#include <dlfcn.h>

// Runs ARJ and LZH unpacking through a library loaded on demand. Calls go through the function
// pointers of one shared ArjLzhBinding, which start at stubs; a stub binds the library and then
// calls again through the pointer that binding has replaced. Unpacking and testing meet in
// RunArjLzhEntry, which opens the archive and lends the library a HostCall as the context of its
// callbacks. The library must therefore be bound before RunArjLzhEntry gets one of its procs.
// Results cross the border as plain integers and are cast, so both sets of codes must have equal
// values, which is asserted here.
static_assert(QV_UNPACK_BUSY == UNPACK_BUSY && QV_UNPACK_OK == UNPACK_OK &&
              QV_UNPACK_CRC_ERROR == UNPACK_CRC_ERROR &&
              QV_UNPACK_CANNOT_CREATE == UNPACK_CANNOT_CREATE &&
              QV_UNPACK_CANNOT_READ == UNPACK_CANNOT_READ &&
              QV_UNPACK_BAD_HEADER == UNPACK_BAD_HEADER && QV_UNPACK_ABORTED == UNPACK_ABORTED &&
              QV_UNPACK_METHOD == UNPACK_METHOD && QV_UNPACK_ENCRYPTED == UNPACK_ENCRYPTED);

namespace {

// What the library reaches of the program during one call: the open
// archive, the staged output and the progress window.
struct HostCall {
    // Borrowed: RunArjLzhEntry owns the handle and closes it after this struct is gone.
    FileHandle archive;
    const std::string *destination; // none: a test, nothing is written
    UnpackOutput out;
    UnpackProgress progress;
};

// Seeks before each read, so the library may ask for blocks in any order. A negative offset or
// length, or a seek that ends elsewhere, gives -1.
int64_t HostRead(void *context, int64_t at, void *data, int64_t n) {
    auto *call = static_cast<HostCall *>(context);
    if (at < 0 || n < 0 || SeekFile64(call->archive, at, 0) != at)
        return -1;
    return ReadFileBlockLong(call->archive, data, n);
}

// A test has no output to ask, so the folder answer comes from attribute bit 0x10 alone; otherwise
// the opened output decides.
int32_t HostCreate(void *context, uint8_t attributes, int32_t *folder) {
    auto *call = static_cast<HostCall *>(context);
    if (call->destination == nullptr) {
        *folder = (attributes & 0x10) != 0 ? 1 : 0;
        return UNPACK_OK;
    }
    const UnpackResult r = call->out.Open(*call->destination, attributes);
    *folder = call->out.IsFolder() ? 1 : 0;
    return r;
}

int32_t HostWrite(void *context, const void *data, int64_t n) {
    auto *call = static_cast<HostCall *>(context);
    if (call->destination == nullptr)
        return n >= 0 ? 1 : 0;
    // The sign is checked before the cast, since -1 as a size_t would be a huge length.
    return n >= 0 && call->out.Write(data, size_t(n)) ? 1 : 0;
}

int32_t HostProgress(void *context, int32_t percent) {
    return static_cast<HostCall *>(context)->progress.Report(percent) ? 1 : 0;
}

// Commit gets a DOS stamp in either case; a Unix time is converted first. A test has nothing to
// commit and succeeds.
int32_t HostCommit(void *context, uint32_t stamp, int32_t unixTime) {
    auto *call = static_cast<HostCall *>(context);
    if (call->destination == nullptr)
        return UNPACK_OK;
    return call->out.Commit(unixTime != 0 ? UnixTimeToDosTime(stamp, true) : stamp);
}

// Declared ahead because the initializers of ArjLzhBinding name them, while their bodies need
// Binding().
uint32_t ArjMethodsStub();
uint32_t LzhMethodsStub();
UnpackResult UnarjStub(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);
UnpackResult UnlzhStub(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);

struct ArjLzhBinding {
    void *handle = nullptr;
    // Set with a null handle, this means that loading failed or the library was freed; either way
    // the stubs do not load again.
    bool tried = false;
    int attempts = 0;
    std::string library;
    MethodsFunc arjMethods = ArjMethodsStub;
    MethodsFunc lzhMethods = LzhMethodsStub;
    UnpackEntryFunc unarj = UnarjStub;
    UnpackEntryFunc unlzh = UnlzhStub;
    // Null unless the library is bound. UnarjBound and UnlzhBound pass them on unchecked, so they
    // are installed only together with them.
    QvUnpackEntryProc unarjProc = nullptr, unlzhProc = nullptr;
};

ArjLzhBinding &Binding() {
    static ArjLzhBinding binding;
    return binding;
}

// Leaves handle and tried alone; the callers settle those.
void UseStubs(ArjLzhBinding &b) {
    b.arjMethods = ArjMethodsStub;
    b.lzhMethods = LzhMethodsStub;
    b.unarj = UnarjStub;
    b.unlzh = UnlzhStub;
    b.unarjProc = b.unlzhProc = nullptr;
}

uint32_t ArjMethodsStub() {
    // No endless recursion: a successful bind has already replaced arjMethods, so the second call
    // reaches the library. Without it the mask is 0, no methods.
    return BindArjLzhLibrary() ? Binding().arjMethods() : 0;
}
uint32_t LzhMethodsStub() {
    return BindArjLzhLibrary() ? Binding().lzhMethods() : 0;
}
UnpackResult UnarjStub(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    // Reads the pointer anew after binding, when it is UnarjBound and no longer this stub.
    return Binding().unarj(archive, destination, attributes, headerOffset, dialog, controlId);
}
UnpackResult UnlzhStub(const std::string &archive, const std::string &destination,
                       uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    return Binding().unlzh(archive, destination, attributes, headerOffset, dialog, controlId);
}

UnpackResult UnarjBound(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    // The address of destination marks a real unpacking; the test functions pass null here
    // instead.
    return RunArjLzhEntry(Binding().unarjProc, archive, &destination, attributes, headerOffset,
                          dialog, controlId);
}
UnpackResult UnlzhBound(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    return RunArjLzhEntry(Binding().unlzhProc, archive, &destination, attributes, headerOffset,
                          dialog, controlId);
}

} // namespace

UnpackResult RunArjLzhEntry(QvUnpackEntryProc proc, const std::string &archive,
                            const std::string *destination, uint8_t attributes,
                            uint64_t headerOffset, HWND dialog, unsigned controlId) {
    const FileHandle h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_READ;
    OwnedFileHandle closer(h);
    // The output, when the call leaves it uncommitted, goes before the
    // archive is closed.
    HostCall call{h, destination, {}, UnpackProgress(dialog, controlId)};
    // The host table and its context live on this stack frame, so they are valid only until proc
    // returns.
    const QvUnpackHost host{&call,     GetFileLength64(h), HostRead,  HostCreate,
                            HostWrite, HostProgress,       HostCommit};
    return UnpackResult(proc(&host, headerOffset, attributes));
}

bool BindArjLzhLibrary() {
    ArjLzhBinding &b = Binding();
    if (b.tried)
        return b.handle != nullptr;
    // Set before loading, so that a failure is remembered as well and later calls return at once.
    b.tried = true;
    ++b.attempts;
    void *lib = LoadLibraryByName(b.library.empty() ? std::string(kArjLzhLibrary) : b.library);
    if (lib == nullptr)
        return false;
    MethodsFunc arjMethods = nullptr, lzhMethods = nullptr;
    QvUnpackEntryProc unarj = nullptr, unlzh = nullptr;
    const auto *table = static_cast<const QvOrdinal *>(::dlsym(lib, kOrdinalTableSymbol));
    // An entry with ordinal 0 ends the table. A library without the table skips the loop and fails
    // the check below.
    for (; table != nullptr && table->ordinal != 0; ++table) {
        if (table->ordinal == kOrdArjMethods)
            arjMethods = reinterpret_cast<MethodsFunc>(table->function);
        else if (table->ordinal == kOrdLzhMethods)
            lzhMethods = reinterpret_cast<MethodsFunc>(table->function);
        else if (table->ordinal == kOrdUnarj)
            unarj = reinterpret_cast<QvUnpackEntryProc>(table->function);
        else if (table->ordinal == kOrdUnlzh)
            unlzh = reinterpret_cast<QvUnpackEntryProc>(table->function);
    }
    // All four or nothing: one missing function gives up the whole library, so ARJ and LZH are
    // always bound together.
    if (arjMethods == nullptr || lzhMethods == nullptr || unarj == nullptr || unlzh == nullptr) {
        UseStubs(b);
        ::dlclose(lib);
        return false;
    }
    // The binding changes only from here on, when nothing can fail any more.
    b.handle = lib;
    b.arjMethods = arjMethods;
    b.lzhMethods = lzhMethods;
    b.unarjProc = unarj;
    b.unlzhProc = unlzh;
    b.unarj = UnarjBound;
    b.unlzh = UnlzhBound;
    return true;
}

void FreeArjLzhLibrary() {
    ArjLzhBinding &b = Binding();
    // The stubs go back before dlclose, so no pointer is left into unloaded code. With nothing
    // bound this does no harm.
    UseStubs(b);
    if (b.handle != nullptr)
        ::dlclose(b.handle);
    b.handle = nullptr;
}

int ArjLzhLoadAttempts() {
    return Binding().attempts;
}

void ResetArjLzhBinding(const std::string &library) {
    // Frees first, while the old handle is still known; clearing tried then lets the next call
    // load again.
    FreeArjLzhLibrary();
    ArjLzhBinding &b = Binding();
    b.tried = false;
    b.attempts = 0;
    b.library = library;
}

uint32_t GetArjMethods() {
    // The first call may load the library, through the stub.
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

UnpackResult TestArjEntry(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                          HWND dialog, unsigned controlId) {
    // Tests bypass the switched pointers and use the proc directly, so they must bind for
    // themselves.
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    // The offset and the attributes change places here: RunArjLzhEntry takes the attributes first,
    // and swapped integers would still compile.
    return RunArjLzhEntry(Binding().unarjProc, archive, nullptr, attributes, headerOffset, dialog,
                          controlId);
}
UnpackResult TestLzhEntry(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                          HWND dialog, unsigned controlId) {
    if (!BindArjLzhLibrary())
        return UNPACK_LIBRARY_MISSING;
    return RunArjLzhEntry(Binding().unlzhProc, archive, nullptr, attributes, headerOffset, dialog,
                          controlId);
}
