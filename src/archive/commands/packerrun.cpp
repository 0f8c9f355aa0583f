// Running external packers and their exit codes (see packerrun.h).
#include "archive/commands/packerrun.h"

#include "archive/tempdirs.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/archiveentry.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <climits>
#include <unistd.h>

namespace {

// What the packer's exit codes mean: the text of each range of codes, by
// direction (ZIP has one table each way, the others one for both).
const struct ExitCodeText {
    int direction, from, to;
    int text;
} kExitTexts[] = {
    {1, 1, 1, texts::kInvalidFileName},
    {1, 2, 3, texts::kArchiveError},
    {1, 4, 11, texts::kPackerNoMemory},
    {1, 12, 12, texts::kNoFilesFoundInArchive},
    {1, 13, 13, texts::kPackerFileNotFound},
    {1, 14, 14, texts::kWriteErrorDiskFull},
    {1, 15, 15, texts::kArchiveReadOnly},
    {1, 16, 16, texts::kWrongParameters},
    {1, 17, 17, texts::kTooManyFilesOpen},
    {1, 18, 18, texts::kCannotOpenFile},
    {1, 255, 255, texts::kPackerUserAbort},
    {1001, 1, 1, texts::kPossibleCrcError},
    {1001, 2, 3, texts::kArchiveError},
    {1001, 51, 51, texts::kArchiveError},
    {1001, 4, 8, texts::kPackerNoMemory},
    {1001, 9, 9, texts::kPackerFileNotFound},
    {1001, 10, 10, texts::kWrongParameters},
    {1001, 11, 11, texts::kNoFilesFoundInArchive},
    {1001, 50, 50, texts::kWriteErrorDiskFull},
    {1001, 255, 255, texts::kPackerUserAbort},
    {PACKER_ARJ, 1, 1, texts::kPackerFileNotFound},
    {PACKER_ARJ, 3, 3, texts::kCrcArchiveCorrupted},
    {PACKER_ARJ, 4, 4, texts::kSecurityEnvelopeError},
    {PACKER_ARJ, 5, 5, texts::kWriteErrorDiskFull},
    {PACKER_ARJ, 6, 6, texts::kCannotOpenFile},
    {PACKER_ARJ, 7, 7, texts::kWrongParameters},
    {PACKER_ARJ, 8, 8, texts::kPackerNoMemory},
    {PACKER_LZH, 2, 2, texts::kPackerUserAbort},
    {PACKER_LZH, 3, 3, texts::kWriteErrorDiskFull},
    {PACKER_RAR, 3, 3, texts::kCrcArchiveCorrupted},
    {PACKER_RAR, 4, 4, texts::kCannotOpenFile},
    {PACKER_RAR, 6, 6, texts::kCannotOpenFile},
    {PACKER_RAR, 5, 5, texts::kWriteErrorDiskFull},
    {PACKER_RAR, 7, 7, texts::kWrongParameters},
    {PACKER_RAR, 8, 8, texts::kPackerNoMemory},
    {PACKER_RAR, 255, 255, texts::kPackerUserAbort},
    {PACKER_UC2, 20, 20, texts::kNoFilesFoundInArchive},
    {PACKER_UC2, 25, 25, texts::kPackerUserAbort},
    {PACKER_UC2, 100, 100, texts::kPackerUserAbort},
    {PACKER_UC2, 170, 170, texts::kPackerUserAbort},
    {PACKER_UC2, 80, 80, texts::kPackerFileNotFound},
    {PACKER_UC2, 130, 130, texts::kPackerFileNotFound},
    {PACKER_UC2, 120, 120, texts::kWrongParameters},
    {PACKER_UC2, 123, 123, texts::kWrongParameters},
    {PACKER_UC2, 140, 140, texts::kWrongParameters},
    {PACKER_UC2, 135, 135, texts::kCannotOpenFile},
    {PACKER_UC2, 175, 175, texts::kCannotOpenFile},
    {PACKER_UC2, 160, 160, texts::kPackerNoMemory},
    {PACKER_UC2, 163, 163, texts::kPackerNoMemory},
    {PACKER_UC2, 165, 165, texts::kPackerNoMemory},
    {PACKER_UC2, 200, 200, texts::kArchiveError},
    {PACKER_ACE, 1, 1, texts::kPackerNoMemory},
    {PACKER_ACE, 2, 2, texts::kWrongParameters},
    {PACKER_ACE, 8, 8, texts::kWrongParameters},
    {PACKER_ACE, 3, 3, texts::kPackerFileNotFound},
    {PACKER_ACE, 4, 4, texts::kWriteErrorDiskFull},
    {PACKER_ACE, 5, 5, texts::kCannotOpenFile},
    {PACKER_ACE, 6, 6, texts::kCannotReadFile},
    {PACKER_ACE, 9, 9, texts::kCrcArchiveCorrupted},
    {PACKER_ACE, 255, 255, texts::kPackerUserAbort},
};

struct ExitTable {
    int direction;
    const char *caption;
};

constexpr ExitTable kExitTables[] = {
    {1, "zip"},          {1001, "UNZIP"},     {PACKER_ARJ, "arj"}, {PACKER_LZH, "lha"},
    {PACKER_RAR, "rar"}, {PACKER_UC2, "uc2"}, {PACKER_ACE, "ace"},
};

// The table of a direction: ZIP has one each way, the others one for both.
const ExitTable *FindTable(int direction) {
    for (const ExitTable &t : kExitTables)
        if (t.direction == direction)
            return &t;
    if (direction > 1000 && direction != 1001)
        return FindTable(direction - 1000);
    return nullptr;
}

// Whether the arguments fit what the system passes to a new program: each
// one below its own limit, all together below the whole list's.
bool ArgumentsFit(const std::vector<std::string> &argv) {
    constexpr size_t kMaxOneArgument = 32 * 4096; // MAX_ARG_STRLEN
    const long limit = ::sysconf(_SC_ARG_MAX);
    size_t total = 0;
    for (const std::string &a : argv) {
        if (a.size() + 1 > kMaxOneArgument)
            return false;
        total += a.size() + 1 + sizeof(char *);
    }
    // Leave room for the environment the program inherits.
    return limit <= 0 || total < size_t(limit) / 2;
}

} // namespace

int PackerErrorTextId(int direction, int exitCode) {
    if (exitCode == 0)
        return 0;
    if (exitCode == kPackerCancelled)
        return texts::kPackerUserAbort;
    const ExitTable *t = FindTable(direction);
    if (t != nullptr)
        for (const ExitCodeText &c : kExitTexts)
            if (c.direction == t->direction && exitCode >= c.from && exitCode <= c.to)
                return c.text;
    return direction >= 1000 && t != nullptr ? 620 : 621;
}

std::string PackerErrorCaption(int direction) {
    const ExitTable *t = FindTable(direction);
    std::string caption = t != nullptr ? t->caption : "Packer";
    return LongNamesOn ? caption : UpperCase(caption);
}

void ShowPackerError(HWND owner, int direction, int &exitCode) {
    if (exitCode == 0)
        return;
    const int text = PackerErrorTextId(direction, exitCode);
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(owner, TextById(text), PackerErrorCaption(direction), MB_OK | MB_ICONEXCLAMATION);
    if (text == texts::kPossibleCrcError)
        exitCode = 0;
}

int WaitForPacker(ProcessHandle handle, HWND progress) {
    while (ProcessRunning(handle)) {
        ProcessMessages();
        if (AskProgressCancelled(progress)) {
            StopProcess(handle);
            CloseProcessHandle(handle);
            return kPackerCancelled;
        }
        ::usleep(5000);
    }
    const int code = ProcessExitCode(handle);
    CloseProcessHandle(handle);
    return code;
}

PackerOutcome RunPacker(const PackerCommand &command, int packerType, HWND owner, HWND progress) {
    PackerOutcome out;
    if (command.argv.empty() || !ArgumentsFit(command.argv)) {
        const std::string program = command.argv.empty() ? std::string() : command.argv[0];
        MessageBox(owner, FormatTextArgs(TextById(texts::kCommandTooLong), program),
                   PackerErrorCaption(packerType), MB_OK | MB_ICONEXCLAMATION);
        out.spawnResult = SPAWN_OTHER_ERROR;
        return out;
    }
    out.workDir = command.workDir;
    if (out.workDir.empty()) {
        const std::string dir = MakeNumberedWorkDir();
        if (dir.empty() || !ProgramToLinux(dir, out.workDir)) {
            out.spawnResult = SPAWN_PATH_NOT_FOUND;
            return out;
        }
        while (out.workDir.size() > 1 && out.workDir.back() == '/')
            out.workDir.pop_back();
    }
    ProcessHandle handle = 0;
    out.spawnResult = SpawnProgram(command.argv, out.workDir, true, handle, nullptr,
                                   command.secretEnv.empty() ? nullptr : &command.secretEnv);
    if (out.spawnResult != SPAWN_STARTED)
        return out;
    out.exitCode = WaitForPacker(handle, progress);
    if (packerType == PACKER_LZH && out.exitCode == 1)
        out.exitCode = 0;
    return out;
}
