// One entry of an archive directory as every part of the program sees it:
// the archive readers fill it, the panels turn it into file-list entries,
// the search templates look into it, the unpackers take its header offset.
// The numbers that travel with it live here too: the archive types, the
// entry flags and the results of unpacking one entry.
//
// The record holds nothing of a reader's state: an open listing is an object
// of its own (ArchiveListing, archive/archive.h), so a copy of an entry is
// just data and two listings never share anything.
#pragma once

#include <cstdint>
#include <string>

// Archive type numbers as every archive function passes them.
enum PackerType : int {
    PACKER_NONE = 0,
    PACKER_ZIP = 1,
    PACKER_ARJ = 2,
    PACKER_LZH = 3, // extension lzh or lha
    PACKER_RAR = 4,
    PACKER_UC2 = 5,
    PACKER_INTZIP = 6, // ZIP through the internal packer (name prefix "INT:"); never detected
    PACKER_EXTZIP = 7, // ZIP through the external packer (name prefix "EXT:"); never detected
    PACKER_GZIP = 8,
    PACKER_TAR = 9,
    PACKER_CAB = 10, // reserved, never detected
    PACKER_ACE = 11,
};

// What detection learnt beyond the type (DetectionFlag).
enum DetectionFlag : uint8_t {
    DETECT_PLAIN = 0,
    DETECT_MULTIVOLUME = 1, // one volume of a multi-volume set
    DETECT_BY_NAME = 2,     // a ZIP known only by its extension, or read from a later disk
};

// ArchiveEntry::flags
constexpr unsigned ARCF_ENCRYPTED = 1, ARCF_MULTIVOLUME = 2, ARCF_CONTINUED = 4, ARCF_RAR = 8;
// A symbolic link, FIFO, socket or device of a Unix archive: not unpacked.
constexpr unsigned ARCF_NOT_A_FILE = 16;

struct ArchiveEntry {
    int type = PACKER_NONE; // PackerType of the archive
    std::string name;       // "\"-separated; a trailing "\" marks a directory
    uint64_t size = 0;      // unpacked
    uint64_t packedSize = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    uint64_t headerOffset = 0; // where the entry's header starts; the unpackers take it
    int method = 0;            // the format's own method number
    uint8_t attributes = 0;    // DOS attribute byte
    unsigned flags = 0;        // ARCF_*
    int disk = 0;              // volume that holds the entry
    uint32_t crc = 0;          // CRC-32 of the unpacked data, where the format keeps one
};

// Result of unpacking one entry, and what is left of the output file.
enum UnpackResult : int {
    UNPACK_LIBRARY_MISSING = -2, // the unpacker library cannot be loaded; nothing created
    UNPACK_BUSY = -1,            // another unpacking is running; nothing created
    UNPACK_OK = 0,               // complete, with date, time and attributes
    UNPACK_CRC_ERROR = 1,        // the output was deleted
    UNPACK_CANNOT_CREATE = 2,    // output deleted when it had been created
    UNPACK_CANNOT_READ = 3,      // the archive (or its next disk); output deleted
    UNPACK_BAD_HEADER = 4,       // bad header or corrupt data; output deleted
    UNPACK_ABORTED = 5,          // by the user; output deleted
    UNPACK_METHOD = 6,           // method (or archive type) not unpacked here; nothing created
    UNPACK_ENCRYPTED = 7,        // cannot be decrypted; nothing created
    UNPACK_NOT_A_FILE = 8,       // a symbolic link or a FIFO: skipped, nothing created
};
