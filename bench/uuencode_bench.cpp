// Encodes a file as UUE into a folder, or decodes a UUE file into a folder,
// with the engines of the encode and decode commands.
#include "fileops/decode.h"
#include "fileops/encode.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[1], "encode") != 0 && std::strcmp(argv[1], "decode") != 0)) {
        std::fprintf(stderr, "usage: uuencode_bench encode|decode FILE TARGET-FOLDER\n");
        return 2;
    }
    DeclareWin32Functions();
    if (std::strcmp(argv[1], "encode") == 0) {
        TEncode e;
        e.InputName = LinuxToProgram(argv[2]);
        e.OutputPath = LinuxToProgram(argv[3]);
        e.EncodeType = TEncodeType::UuEncode;
        return e.Encode();
    }
    TDecode d;
    d.InputName = LinuxToProgram(argv[2]);
    d.OutputPath = LinuxToProgram(argv[3]);
    return d.Decode();
}
