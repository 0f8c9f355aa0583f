// The call bridge over dlopen and dlsym. Every argument travels as one
// machine word (pointers and integers share the argument registers and stack
// slots of the C calling convention), so one generic caller per argument count
// serves every declared function.
#include "shared/call32.h"

#include "platform/core/dialogs.h"
#include "platform/core/locations.h"

#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>

bool Call32Enabled = false;
bool Call32Failed = false;

namespace {

constexpr size_t kMaxArgs = 32;
constexpr size_t kGrowBy = 10;

std::vector<TCall32Entry> gTable; // capacity grows by 10 entries at a time
size_t gCapacity = 0;

template <size_t> using Word = uintptr_t;

template <size_t... I>
intptr_t CallWith(void *proc, const uintptr_t *a, std::index_sequence<I...>) {
    using Fn = intptr_t (*)(Word<I>...);
    return reinterpret_cast<Fn>(proc)(a[I]...);
}

template <size_t N> intptr_t CallN(void *proc, const uintptr_t *a) {
    return CallWith(proc, a, std::make_index_sequence<N>{});
}

template <size_t... N>
constexpr std::array<intptr_t (*)(void *, const uintptr_t *), sizeof...(N)>
MakeCallers(std::index_sequence<N...>) {
    return {&CallN<N>...};
}

const auto kCallers = MakeCallers(std::make_index_sequence<kMaxArgs + 1>{});

std::string LowerAscii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// ELF symbol names cannot hold "@" (the linker reads it as a version), so a
// stdcall-decorated name "Name@12" is also looked for as "Name".
void *FindSymbol(void *lib, const std::string &name) {
    if (void *p = ::dlsym(lib, name.c_str()))
        return p;
    size_t at = name.rfind('@');
    if (at != std::string::npos && at > 0 && at + 1 < name.size() &&
        name.find_first_not_of("0123456789", at + 1) == std::string::npos)
        return ::dlsym(lib, name.substr(0, at).c_str());
    return nullptr;
}

} // namespace

void *LoadLibraryByName(const std::string &library) {
    if (library.empty())
        return nullptr;
    if (library.find('/') != std::string::npos)
        return ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string file = LowerAscii(library);
    if (file.find(".so") == std::string::npos)
        file = "lib" + file + ".so";
    std::string beside = ExecutableDir() + "/" + file;
    if (void *h = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
        return h;
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void InitCall32() {
    // This platform is a 32-bit-capable one: the bridge is always on.
    Call32Enabled = true;
    Call32Failed = false;
}

void ExitCall32() {
    for (size_t i = gTable.size(); i-- > 0;)
        if (gTable[i].library)
            ::dlclose(gTable[i].library);
    gTable.clear();
    gTable.shrink_to_fit();
    gCapacity = 0;
}

int32_t Declare32(const std::string &name, const std::string &library, const std::string &types) {
    bool before = Call32Failed;
    Call32Failed = true;
    const int32_t failure = -1 - int32_t(types.size());
    if (!Call32Enabled)
        return failure;
    if (gTable.size() == gCapacity) {
        gCapacity += kGrowBy;
        gTable.reserve(gCapacity);
    }
    if (types.size() > kMaxArgs)
        return failure;
    uint32_t pointerMask = 0, windowMask = 0;
    for (char t : types) {
        pointerMask <<= 1;
        windowMask <<= 1;
        if (t == 'p')
            pointerMask |= 1;
        else if (t == 'w')
            windowMask |= 1;
        else if (t != 'i')
            return failure;
    }
    void *lib = LoadLibraryByName(library);
    if (!lib)
        return failure;
    void *proc = FindSymbol(lib, name);
    if (!proc && name.size() < 122)
        proc = FindSymbol(lib, "_" + name + "@" + std::to_string(4 * types.size()));
    if (!proc && name.size() < 126)
        proc = FindSymbol(lib, name + "A");
    if (!proc) {
        ::dlclose(lib);
        return failure;
    }
    gTable.push_back({lib, proc, pointerMask, windowMask, uint32_t(types.size())});
    Call32Failed = before;
    return int32_t(gTable.size() - 1);
}

intptr_t Invoke32(int32_t handle, const std::vector<uintptr_t> &args) {
    if (handle < 0) {
        int answer = MessageBox(0, "Error calling 32 bit function, continue?", "Call32",
                                MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            std::exit(1);
        return 0;
    }
    if (size_t(handle) >= gTable.size())
        return 0;
    const TCall32Entry &e = gTable[size_t(handle)];
    if (args.size() != e.argCount)
        return 0;
    // Window handles are the program's own numbers on both sides of the
    // bridge: they pass unconverted.
    return kCallers[e.argCount](e.procedure, args.data());
}

intptr_t Invoke32(int32_t handle, std::initializer_list<uintptr_t> args) {
    return Invoke32(handle, std::vector<uintptr_t>(args));
}

uintptr_t MapToFlatPointer(const void *pointer, uint32_t) {
    return reinterpret_cast<uintptr_t>(pointer);
}

size_t Call32Count() {
    return gTable.size();
}
size_t Call32Capacity() {
    return gCapacity;
}
