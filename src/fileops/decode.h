// Decoding mail, news and encoded files: MIME parts (base64,
// quoted-printable or plain; single, multipart, or split over several files
// as "message/partial"), UUE and XXE blocks (also continued over numbered
// files) and BinHex 4.0 items, written into a target folder. A line-driven
// state machine reads the input once.
//
// Every item is written into a staged file named only when the item is
// complete; a run that fails or is cancelled part way leaves no partial file
// under a final name. Names from headers, "begin" lines and BinHex headers
// become plain names in the target folder. Paths are in the program's form.
#pragma once

#include "fileops/encode.h"

#include <cstdint>
#include <string>

// Results of TDecode::Decode.
constexpr int DecodeDone = 0;
constexpr int DecodeCannotOpen = 1;
constexpr int DecodeCannotCreate = 2;
constexpr int DecodeWriteError = 4;
constexpr int DecodeBadTarget = 5;
constexpr int DecodeAborted = 6;
constexpr int DecodeNothing = 7;
constexpr int DecodeChecksumError = 8;
constexpr int DecodeMissingPart = 9;
constexpr int DecodeIllegalChars = 10;

// States reported with the input's and the output's name.
enum DecodeState : int {
    DsIdle = 0,
    DsSeeking = 1,
    DsMimeHeaders = 2,
    DsBeginSeen = 3,
    DsMimeBody = 4,
    DsUueBody = 5,
    DsXxeBody = 6,
    DsHqxBody = 7,
    DsPaused = 8,
};

class TDecode {
  public:
    std::string InputName;
    std::string OutputPath;
    ToolStatusEvent OnStatusMessage;
    ProgressEvent OnProgressMessage;
    RequestOutNameEvent OnRequestOutName;

    int Decode();
    // The output name that could not be made when Decode answered 2.
    const std::string &FailedName() const { return failedName_; }

  private:
    struct Impl;
    std::string failedName_;
};

// CRC-16 of BinHex (polynomial 0x1021, start 0) advanced over `n` bytes.
uint16_t BinHexCrc(uint16_t crc, const unsigned char *data, size_t n);
