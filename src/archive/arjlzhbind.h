// The program's side of the ARJ/LZH unpacker library (libs/arjlzh): four
// entry points that start at stubs and are bound by ordinal on first use;
// an unpacking call reaches the program's files and windows through the
// callbacks the program hands it (RunArjLzhEntry).
// The library is loaded at most once per run; when it is missing or lacks
// one of the four functions, ARJ and LZH report no supported methods and
// every unpack request answers UNPACK_LIBRARY_MISSING, without another load
// attempt. A bound library stays loaded until FreeArjLzhLibrary.
#pragma once

#include "archive/archivereader.h"
#include "libs/arjlzh/arjlzh.h"

#include <cstdint>
#include <string>

uint32_t GetArjMethods();
uint32_t GetLzhMethods();
UnpackResult UnarjEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);
UnpackResult UnlzhEntry(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId);

// TestEntryFunc of ARJ and LZH: the entry is decoded by the library and its
// CRC checked, the output going nowhere. UNPACK_LIBRARY_MISSING without the
// library.
UnpackResult TestArjEntry(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                          HWND dialog, unsigned controlId);
UnpackResult TestLzhEntry(const std::string &archive, uint64_t headerOffset, uint8_t attributes,
                          HWND dialog, unsigned controlId);

// One call of the library's `proc` (UNARJFILE or UNLZHFILE) for an entry:
// the program's side of it, the open archive, the staged output and the
// progress reports, through the library's callbacks. With no `destination`
// the call only tests: nothing is created and the data goes nowhere.
UnpackResult RunArjLzhEntry(QvUnpackEntryProc proc, const std::string &archive,
                            const std::string *destination, uint8_t attributes,
                            uint64_t headerOffset, HWND dialog, unsigned controlId);

// Loads the library (the first call only) and binds its four functions;
// false when that failed now or before.
bool BindArjLzhLibrary();
// Frees a bound library; the entry points go back to their stubs. The
// binding is not tried again.
void FreeArjLzhLibrary();
// How many times loading the library was attempted in this run (0 or 1).
int ArjLzhLoadAttempts();
// Test seam: frees the library, forgets that binding was tried and takes
// `library` (a path, or a name LoadLibraryByName resolves; "" the default)
// for the next attempt.
void ResetArjLzhBinding(const std::string &library = {});
