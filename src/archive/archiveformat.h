// One descriptor per archive format: everything the rest of the program
// asks about a format in one place, beside the format's reader in its own
// folder. The commands, the dialogs and the external packers' path consult
// it instead of switching on the packer type:
//   - what the format can do here (list, unpack and test inside the
//     program, pack, delete, passwords, volumes, self-extractors),
//   - its names (the packer's short name, the extension of new archives,
//     the [Packer] key of the program that unpacks it whole),
//   - the external packer's command lines and the meaning of its exit codes.
// The entries themselves are unpacked and tested through the reader
// (archivereader.h), the one route for every format.
//
// A new format adds its folder (reader, descriptor, packer lines) and one
// line in the list of builtinreaders.cpp.
#pragma once

#include "archive/packerjob.h"
#include "archive/packersettings.h"
#include "shared/archiveentry.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ArchiveReader;

// What a format can do in this program (ArchiveFormat::abilities).
enum FormatAbility : unsigned {
    FORMAT_LIST = 1u << 0,              // its directory is listed
    FORMAT_UNPACK = 1u << 1,            // entries are unpacked inside the program
    FORMAT_TEST = 1u << 2,              // entries are tested inside the program
    FORMAT_PACK = 1u << 3,              // archives are made (own writer or external packer)
    FORMAT_DELETE = 1u << 4,            // entries are deleted from archives
    FORMAT_PASSWORD = 1u << 5,          // the packer encrypts and decrypts with a password
    FORMAT_DECRYPT = 1u << 6,           // encrypted entries are unpacked inside the program
    FORMAT_VOLUMES = 1u << 7,           // archives are made on several volumes
    FORMAT_SFX = 1u << 8,               // self-extracting archives are made
    FORMAT_UNPACK_WHOLE = 1u << 9,      // whole archives are unpacked by the external packer
    FORMAT_PACK_INTO_FOLDER = 1u << 10, // files are packed into a folder of the archive
};

// The text of a range of a packer's exit codes.
struct ExitCodeText {
    int from, to;
    int text; // string id
};

// A packer's exit codes for one direction: the caption of its messages and
// the texts of the codes it documents. No caption: the packer's codes are
// not known, every failure says "Packer" and the general text.
struct ExitCodeTable {
    const char *caption = nullptr;
    std::span<const ExitCodeText> codes;
};

// The external packer's argument list (and list file) for a job of this
// format, appended to the words of its [Packer] command that the line's
// argv holds already. 0, or the id of the text that says why the job
// cannot run.
using PackerLineFunc = int (*)(const PackerJob &job, const std::string &listFile, PackerLine &line);

// The switches of the external packer that unpacks a whole archive: with
// the stored paths or flat, overwriting existing files or keeping them.
using WholeUnpackSwitchesFunc = std::vector<std::string> (*)(bool pathNames, bool overwrite);

struct ArchiveFormat {
    PackerType type = PACKER_NONE;
    const char *name = "";      // the packer's short name: "zip", "lha", "gz"
    const char *extension = ""; // of new archives, and the one the name ends in
    unsigned abilities = 0;     // FormatAbility bits
    const ArchiveReader *reader = nullptr;
    // Exit codes of the external packer when packing and deleting, and when
    // unpacking and testing (the same table for most packers).
    ExitCodeTable packExits, unpackExits;
    // The external packer's lines; null when no external packer is run. The
    // [Packer] command of packing and deleting, and of unpacking and
    // testing; whether the names go into a list file (one name a line); an
    // exit code other than 0 that still means success (0 none).
    PackerLineFunc packerLine = nullptr;
    const TextSetting *packerCommand = nullptr;
    const TextSetting *unpackerCommand = nullptr;
    bool namesInListFile = false;
    int successExit = 0;
    // [Packer] key of the program that unpacks whole archives, its name in
    // messages, and its switches (FORMAT_UNPACK_WHOLE only).
    const char *wholeUnpackKey = nullptr;
    WholeUnpackSwitchesFunc wholeUnpackSwitches = nullptr;
    // The switch that makes the archive self-extracting (FORMAT_SFX with an
    // external packer), and those of volumes: on removable disks (`size`
    // empty, the packer asks for each) or of `size` KB.
    const char *sfxSwitch = nullptr;
    std::string (*volumeSwitches)(const std::string &size) = nullptr;
    // The user's switch for unpacking and testing inside the program
    // (FORMAT_UNPACK); null: always inside.
    const SwitchSetting *unpackInside = nullptr;

    bool Can(unsigned ability) const { return (abilities & ability) == ability; }
};

// Every format the program knows, in registration order.
std::span<const ArchiveFormat *const> ArchiveFormats();
// The descriptor of a type, or null (PACKER_NONE, the ZIP aliases 6 and 7,
// CAB and unknown numbers).
const ArchiveFormat *FindArchiveFormat(int packerType);
// Whether the type's format can do `ability`; false without a descriptor.
bool FormatCan(int packerType, unsigned ability);
// Whether the type's entries are unpacked and tested inside the program now:
// the format can, and the user's switch for it is on.
bool FormatUnpacksInside(int packerType);
