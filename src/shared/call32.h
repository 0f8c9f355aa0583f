// The call bridge to functions of shared libraries loaded at run time.
// A function is declared once by name, library and a letter string that
// describes its arguments; the declaration lives in a table that only grows,
// and callers keep the table index as the handle. A failed declaration gives a
// negative handle (-1 - number of letters); calling through it asks the user
// whether to go on instead of crashing.
//
// Libraries are this program's own shared libraries ("qvscut32" is found as
// libqvscut32.so beside the executable, else through the system's search);
// what used to be system libraries is reached through the platform layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One declared function. Bit i of a mask (bit 0 = the last argument) marks
// argument i counted from the end.
struct TCall32Entry {
    void *library = nullptr;   // dlopen handle; each entry owns one reference
    void *procedure = nullptr; // dlsym address
    uint32_t pointerMask = 0;  // "p" arguments
    uint32_t windowMask = 0;   // "w" arguments
    uint32_t argCount = 0;
};

// Set at unit start: the bridge works on this platform.
extern bool Call32Enabled;
// Set by every failed declaration; a successful one puts back the value it
// had before. The file system layer reads it to learn whether its core
// functions exist.
extern bool Call32Failed;

// Unit start and exit procedure (exit frees every library reference, last first).
void InitCall32();
void ExitCall32();

// Declares `name` in `library` with the argument letters `types`:
// "p" pointer, "i" integer passed as it is, "w" window handle. At most 32
// letters. Looks the name up as given, then decorated as "_name@N" (N = 4 bytes
// per argument), then with the suffix "A". Returns the handle (>= 0) or
// -1 - strlen(types) on any failure.
int32_t Declare32(const std::string &name, const std::string &library, const std::string &types);

// Calls a declared function with its arguments (pointers and integers as
// uintptr_t, in declaration order). A negative handle asks
// "Error calling 32 bit function, continue?": No ends the program with exit
// code 1, Yes returns 0. A call with the wrong number of arguments returns 0
// without calling.
intptr_t Invoke32(int32_t handle, std::initializer_list<uintptr_t> args);
intptr_t Invoke32(int32_t handle, const std::vector<uintptr_t> &args);

// Opens one of this program's libraries by name: "name" becomes
// libname.so, looked for beside the executable first, then through the
// system's search; a name with "/" is opened as it is. Null on failure.
void *LoadLibraryByName(const std::string &library);

// Flat address of a pointer handed inside structures (memory is flat here).
uintptr_t MapToFlatPointer(const void *pointer, uint32_t size);

// Table state for tests: number of entries and capacity.
size_t Call32Count();
size_t Call32Capacity();
