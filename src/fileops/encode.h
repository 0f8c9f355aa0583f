// Encoding a file as text for mail or news: MIME base64, UUE or XXE, in one
// output file or in several of a given number of lines (MIME then as
// "message/partial" parts with a shared id).
//
// UUE and XXE start with "begin 644 <name>", carry 45 input bytes a line
// behind a length character, end with a line of length 0, "end" and
// "sum -r/size <sum>/<size>" (the BSD checksum of `sum -r`). MIME lines carry
// 57 bytes as 76 base64 characters, followed by one empty line. Every line
// ends with CR LF.
//
// Each output file is staged and named only when complete; an existing
// output is replaced only when the handler agreed, and never when it is the
// input itself. Paths are in the program's form.
#pragma once

#include "fileops/splitfile.h"

#include <cstdint>
#include <functional>
#include <string>

enum class TEncodeType { UuEncode, XxEncode, MimeEncode };

// Results of TEncode::Encode.
constexpr int EncodeDone = 0;
constexpr int EncodeCannotOpen = 1;
constexpr int EncodeCannotCreate = 2;
constexpr int EncodeWriteError = 4;
constexpr int EncodeBadTarget = 5;
constexpr int EncodeAborted = 6;

// Called when an output file exists (exists true in) or cannot be created
// (false in); the handler may change the name. exists true out = go on,
// false = give up.
using RequestOutNameEvent = std::function<void(std::string &filename, bool &exists)>;
// State 1 MIME, 2 UUE, 3 XXE with the output file's name; 0 idle.
using EncodeStatusEvent = std::function<void(int state, const std::string &filename)>;

class TEncode {
  public:
    std::string InputName;
    std::string OutputPath;
    int32_t LinesPerFile = 2147483647;
    TEncodeType EncodeType = TEncodeType::UuEncode;
    EncodeStatusEvent OnStatusMessage;
    ProgressEvent OnProgressMessage;
    RequestOutNameEvent OnRequestOutName;

    int Encode();
    // The output name that could not be made when Encode answered 2.
    const std::string &FailedName() const { return failedName_; }

  private:
    int Run();
    int OpenFirstOutput();
    int OpenNextOutput();
    int CreateOutput(const std::string &name, bool replace);
    int CommitOutput();
    bool Flush();
    void WriteHeader(bool first);
    void Finish();

    int32_t in_ = -1, out_ = -1;
    std::string buffer_;
    std::string outName_; // full name of the current output
    std::string failedName_;
    std::string fileName_; // the input's name without folder
    std::string id_;
    int64_t size_ = 0;
    int64_t read_ = 0;
    int lines_ = 0;
    int fileNumber_ = 1;
    int64_t files_ = 1;
    uint16_t sum_ = 0;
    int lastPercent_ = -1;
    bool aborted_ = false;
};

// The "sum -r" checksum advanced over `n` bytes.
uint16_t SumR(uint16_t sum, const unsigned char *data, size_t n);
// A name as it may stand between double quotes in a mail header or behind
// "begin 644": control characters (CR and LF among them), '"' and '\'
// become '_'.
std::string HeaderSafeName(const std::string &name);
// The name of the first output file for `fileName` (no folder): the name
// without its last extension, a counter of 1 to 4 digits when there are
// several files (kept inside the first 8 characters of a short name), and
// ".uue", ".xxe" or ".b64".
std::string EncodeOutputName(const std::string &fileName, int64_t files, TEncodeType type);
