// Binding the deflate library (deflatecalls.h) at run time.
#pragma once

#include "archive/zip/deflatecalls.h"

struct DeflateCalls {
    StartDeflateFunc start = nullptr;
    DeflateChunkFunc chunk = nullptr;
    DoneDeflateFunc done = nullptr;
    UpdateOnlyCrcFunc updateCrc = nullptr;
    FileCompressFunc fileCompress = nullptr;
};

// Loads the library once and finds its calls; null when it or one of the
// four stream calls is missing (a later call tries again). The library stays
// loaded until the program ends.
const DeflateCalls *BindDeflateLibrary();
