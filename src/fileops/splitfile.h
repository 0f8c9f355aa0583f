// Splitting a file into numbered parts and joining them again.
//
// TSplitFile cuts one file into parts "name.001" to "name.999" of a chosen
// size in a target folder and writes the checksum file "name.crc" beside
// them (three lines: "filename=", "size=" and "crc32=" with the CRC-32 in
// eight upper-case hexadecimal digits, each ended by CR LF). TCombineFile
// joins such parts, following their numbering, and checks the result
// against the checksum file.
//
// Both components write only staged files: a part, the checksum file and
// the joined file get their final names when they are complete, so a
// cancel, an error, a full disk or a kill leaves every name either as it was
// or complete. Neither asks the user itself: questions go to the handlers the
// caller binds (the commands bind them to the dialogs), progress and state
// to the progress handlers. Paths are in the program's form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// "No limit" for a part size: one part holds everything.
constexpr int64_t UnknownSize = 4611686014132420609LL;

// Results of a run (SplitResult). 7 and 8 differ between split and combine.
constexpr int SplitNoCrc = -1; // combine only: joined, no checksum file found
constexpr int SplitDone = 0;
constexpr int SplitCannotOpen = 1;
constexpr int SplitCannotCreate = 2;
constexpr int SplitReadError = 3;
constexpr int SplitWriteError = 4;
constexpr int SplitBadTarget = 5;
constexpr int SplitAborted = 6;
constexpr int SplitTooManyParts = 7;   // split
constexpr int SplitCannotErase = 8;    // split
constexpr int CombineCrcMismatch = 7;  // combine
constexpr int CombineSizeMismatch = 8; // combine
// Refused: the output would replace one of the files the run reads.
constexpr int SplitOutputIsInput = 9;

// Percent 0-100 in; a negative value set by the handler cancels the run
// after the current block.
using ProgressEvent = std::function<void(int16_t &progress)>;
// State 1 with the file read and the file written; 0 (idle) with empty names.
using ToolStatusEvent =
    std::function<void(int state, const std::string &input, const std::string &output)>;
// Split's questions. msgtype 0: the part exists, true = overwrite; 1: no
// room or it cannot be created, the handler may give another name or
// folder, true = go on; 2: the target could not be emptied, as 1.
using AskToOverwriteEvent = std::function<bool(std::string &filename, int msgtype)>;
// Combine's questions. target true: the output exists, the handler may
// rename it, true = go on (an unchanged name overwrites); false: the next
// part was not found, the handler may give another folder, true = look again.
using AskForNameEvent = std::function<bool(std::string &filename, bool target)>;

class TSplitFile {
  public:
    std::string InputName;
    std::string OutputPath;
    int64_t BytesPerFile = UnknownSize;
    ProgressEvent OnProgressMessage;
    ToolStatusEvent OnStatusMessage;
    AskToOverwriteEvent AskToOverwrite;

    int Split();

  private:
    int Run();
    int OpenNextPart(int64_t &length, bool first);
    int CopyPart(int64_t length);
    int CommitPart();
    // Closes a part that was not committed: its name never appears.
    void DropPart();
    // No room for the part (or the checksum file) where it was to go: the
    // question for another name or folder, whose answer becomes OutputPath.
    // 0 to try again there, else the run's result.
    int AskForRoom();
    void Progress(int64_t done);
    void Finish();

    int part_ = 1;
    std::string partName_;
    int32_t in_ = -1, out_ = -1;
    int64_t inputSize_ = 0;
    int64_t done_ = 0;
    uint32_t crc_ = 0xFFFFFFFF;
    int lastPercent_ = -1;
    bool aborted_ = false;
    // The error number of the last failed write or commit of a part.
    int writeErr_ = 0;
};

class TCombineFile {

  public:
    std::string InputName;
    std::string OutputPath;
    ProgressEvent OnProgressMessage;
    ToolStatusEvent OnStatusMessage;
    AskForNameEvent AskForName;

    // The name of the file made, without folder.
    const std::string &FinalName() const { return finalName_; }
    int Combine();

  private:
    int Run();
    void ReadCrcFile();
    int CreateOutput();
    int CopyPart();
    bool OpenNextPartFile();
    bool OutputIsInput(const std::string &part) const;
    void Finish(int &result);

    std::string finalName_;
    std::string outName_; // the output's full name
    std::string storedName_;
    bool storedAtCreate_ = false;
    int64_t expectedSize_ = UnknownSize;
    int64_t expectedCrc_ = -1;
    int partCounter_ = 0;
    int32_t in_ = -1, out_ = -1;
    int64_t total_ = 0;
    uint32_t crc_ = 0xFFFFFFFF;
    int lastPercent_ = -1;
    bool aborted_ = false;
};

// ---- Names ----

// Counts the character at `pos` of `name` up: digits, upper-case and
// lower-case letters within their range, carrying into the character to the
// left when one wraps ("x.009" -> "x.010", "a9z" -> "b0a" at the end). The
// count stays inside its field of letters and digits: a carry that would
// reach another character or the start, or a count of a character that is
// not a letter or digit, leaves `name` unchanged and answers false, so
// "x.999" never becomes "x/000".
bool IncrementNameChars(std::string &name, size_t pos);
// The name of part `part` (1-999) of the file `fileName`: its last extension
// replaced by the number in three digits ("setup.exe" -> "setup.001").
std::string SplitPartName(const std::string &fileName, int part);
// The checksum file's name: "CRC" when the name before the extension holds
// no lower-case letter, else "crc".
std::string SplitCrcName(const std::string &fileName);
// A file name from outside (a checksum file, a mail header): its last
// component after any "/" or "\", or empty when that is no plain name
// ("", ".", "..", a drive prefix, control characters).
std::string PlainNameFromOutside(const std::string &name);
// The part size a text of the options dialog names ("100K", "1.5 M", a
// number of bytes; `decimal` is the decimal separator), or 0 when the
// text is no number.
int64_t ParsePartSize(const std::string &text, char decimal);
