// Recognising an archive by its contents: the signatures at the start of a
// file, in a fixed order, and archives inside self-extracting executables.
// The readers bid with the one answer this gives (ArchiveProbe::Signature),
// so detection stays a single pass over the file whatever reader asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ArchiveProbe;

// What the contents say: the type (PACKER_NONE for nothing), the
// DetectionFlag, where the archive begins (an executable's image end, the
// header behind an LZH "-com-" comment; 0 otherwise) and whether the match
// was made inside an executable or by the name alone.
struct SignatureMatch {
    int type = 0;
    uint8_t detection = 0;
    int64_t offset = 0;
    bool embedded = false;
    bool byName = false;
};

// The tests in their order; the first that matches decides.
SignatureMatch MatchSignatures(const ArchiveProbe &probe);

// An LZH header at the start of `b` (at least 22 bytes are looked at; fewer
// never match).
bool IsLzhHeader(std::string_view b);
// A TAR header: `b` holds at least 512 bytes and its checksum field is right.
bool IsTarHeader(std::string_view b);
// An octal number as TAR writes it: leading spaces skipped, digits up to the
// first other character, at most `width` characters.
uint64_t ParseTarOctal(std::string_view field);
