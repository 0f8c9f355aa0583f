// One member of a TAR archive as its chain of 512-byte headers describes it:
// the ustar (or old Unix) header and in front of it any GNU long-name and
// long-link headers ("L", "K") and pax extended headers ("x"; global "g"
// headers are stepped over). The listing and the unpacker read members with
// the same function, so both agree on names, sizes and where data lies.
//
// Header layout (offsets in the 512-byte block):
//   0 name[100]  100 mode[8]  124 size[12]  136 mtime[12]  148 chksum[8]
//   156 typeflag  157 linkname[100]  257 magic[6] ("ustar\0" POSIX,
//   "ustar " GNU)  345 prefix[155] (POSIX only)
// Numbers are octal text, or with the top bit of the first byte set a
// big-endian binary number (GNU base-256) in the rest of the field.
#pragma once

#include "shared/filesys.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A sparse member: stretches of data at offsets of the real file, the rest
// of which is holes. Old GNU members ("S") and pax members of GNU's formats
// 0.0 and 0.1 carry the map in their headers; format 1.0 puts it in front
// of the data, as decimal lines padded to a block (`mapInData`).
struct TarSparse {
    bool present = false;
    bool mapInData = false;
    uint64_t realSize = 0;
    std::vector<std::pair<uint64_t, uint64_t>> map; // offset, length
};

struct TarMember {
    int64_t start = 0;  // the first header of the member's chain
    int64_t header = 0; // its ustar header
    char type = '0';    // typeflag ('\0' counts as '0')
    std::string name;   // as stored, "/"-separated, long names and pax paths applied
    std::string link;   // the link target of types 1 and 2
    uint64_t size = 0;  // bytes of data behind the header
    int64_t mtime = 0;  // Unix time
    bool modeValid = false;
    int64_t data = 0;    // where the data begins
    int64_t next = 0;    // the next member's chain
    uint64_t stored = 0; // bytes of data in the archive (`size` is the real size)
    TarSparse sparse;
};

// Stretches in one sparse map, at most: more is taken for damage.
constexpr size_t kTarSparseMax = 1 << 20;

enum class TarRead {
    Member,  // `m` is filled
    End,     // no header here (end blocks, end of file, not a TAR header)
    Damaged, // a header chain that cannot be right (sizes past the file, loops)
};

// Reads the member whose chain begins at `at` of a file of `length` bytes.
// Only members the program lists come back: regular files (sparse ones
// too, with their real name and size), links, directories, FIFOs and
// contiguous files; other members (devices, volume labels and multi-volume
// pieces) are stepped over.
TarRead ReadTarMember(FileHandle h, int64_t length, int64_t at, TarMember &m);

// A TAR number field: octal text or GNU base-256. False when it holds a
// negative or oversized binary number.
bool ParseTarNumber(const char *field, size_t width, uint64_t &value);

// Reads the map that a format 1.0 sparse member keeps in front of its data
// and moves `m.data` behind it (`m.stored` shrinks by as much). False when
// the map is damaged.
bool ReadTarSparseMap(FileHandle h, TarMember &m);
