// Binding the deflate library (see deflatebind.h).
#include "archive/zip/deflatebind.h"

#include "shared/call32.h"

#include <dlfcn.h>

namespace {

// Resolves the library's exports once and shares one table of them: calls holds it, and bound
// tells that it is filled.
DeflateCalls calls;
bool bound = false;

} // namespace

const DeflateCalls *BindDeflateLibrary() {
    if (bound)
        return &calls;
    void *lib = LoadLibraryByName(kDeflateLibrary);
    if (lib == nullptr)
        return nullptr;
    DeflateCalls found;
    found.start = reinterpret_cast<StartDeflateFunc>(::dlsym(lib, "STARTDEFLATE"));
    found.chunk = reinterpret_cast<DeflateChunkFunc>(::dlsym(lib, "DEFLATECHUNK"));
    found.done = reinterpret_cast<DoneDeflateFunc>(::dlsym(lib, "DONEDEFLATE"));
    found.updateCrc = reinterpret_cast<UpdateOnlyCrcFunc>(::dlsym(lib, "UPDATEONLYCRC"));
    found.fileCompress = reinterpret_cast<FileCompressFunc>(::dlsym(lib, "FILE_COMPRESS"));
    // fileCompress is not required here, so it can be null in the returned table and has to be
    // checked before use. The table is published only after this test.
    if (found.start == nullptr || found.chunk == nullptr || found.done == nullptr ||
        found.updateCrc == nullptr) {
        ::dlclose(lib);
        return nullptr;
    }
    calls = found;
    bound = true;
    return &calls;
}
