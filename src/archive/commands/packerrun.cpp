// Running external packers and their exit codes (see packerrun.h).
#include "archive/commands/packerrun.h"

#include "archive/archiveformat.h"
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

// The exit code table of a direction: packing and deleting (the type), or
// unpacking and testing (1000 + the type); null when the format keeps none.
const ExitCodeTable *FindTable(int direction) {
    const bool unpacking = direction > 1000;
    const ArchiveFormat *format = FindArchiveFormat(unpacking ? direction - 1000 : direction);
    if (format == nullptr)
        return nullptr;
    // Both tables come from one format record. A table without a caption counts as absent, so
    // callers see null for it just as for an unknown type.
    const ExitCodeTable &t = unpacking ? format->unpackExits : format->packExits;
    return t.caption != nullptr ? &t : nullptr;
}

// Whether the arguments fit what the system passes to a new program: each
// one below its own limit, all together below the whole list's.
bool ArgumentsFit(const std::vector<std::string> &argv) {
    // 131072 bytes with the terminating zero counted, so 131071 characters is the longest argument
    // that passes.
    constexpr size_t kMaxOneArgument = 32 * 4096; // MAX_ARG_STRLEN
    // sysconf gives -1 when the system sets no fixed limit; then just the per-argument check
    // applies. With a limit of 2097152 bytes the list must stay below 1048576.
    const long limit = ::sysconf(_SC_ARG_MAX);
    size_t total = 0;
    for (const std::string &a : argv) {
        if (a.size() + 1 > kMaxOneArgument)
            return false;
        // An argument costs its bytes, its terminating zero and its pointer in the argv array.
        total += a.size() + 1 + sizeof(char *);
    }
    // Leave room for the environment the program inherits.
    return limit <= 0 || total < size_t(limit) / 2;
}

} // namespace

int PackerErrorTextId(int direction, int exitCode) {
    if (exitCode == 0)
        return 0;
    // Tested before the tables, so no range in them can claim the cancel code.
    if (exitCode == kPackerCancelled)
        return texts::kPackerUserAbort;
    // The ranges include both ends, and the first one holding the code wins. A range from 2 to 5
    // takes 2 and 5 but not 6, which goes on to the general text below.
    const ExitCodeTable *t = FindTable(direction);
    if (t != nullptr)
        for (const ExitCodeText &c : t->codes)
            if (exitCode >= c.from && exitCode <= c.to)
                return c.text;
    return direction >= 1000 && t != nullptr ? 620 : 621;
}

std::string PackerErrorCaption(int direction) {
    const ExitCodeTable *t = FindTable(direction);
    std::string caption = t != nullptr ? t->caption : "Packer";
    return LongNamesOn ? caption : UpperCase(caption);
}

void ShowPackerError(HWND owner, int direction, int &exitCode) {
    if (exitCode == 0)
        return;
    const int text = PackerErrorTextId(direction, exitCode);
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(owner, TextById(text), PackerErrorCaption(direction), MB_OK | MB_ICONEXCLAMATION);
    // The test is on the text, not the number: a code the table maps to this text is cleared after
    // the box, and the caller then goes on as after a success.
    if (text == texts::kPossibleCrcError)
        exitCode = 0;
}

// Takes over the handle: it is closed on both ways out, so the caller must not use it again.
int WaitForPacker(ProcessHandle handle, HWND progress) {
    // One round takes about 5 ms. Messages are served before the cancel question, so that a click
    // on Cancel has been handled when it is asked.
    while (ProcessRunning(handle)) {
        ProcessMessages();
        if (AskProgressCancelled(progress)) {
            StopProcess(handle);
            CloseProcessHandle(handle);
            return kPackerCancelled;
        }
        ::usleep(5000);
    }
    // The code has to be read while the handle is still open.
    const int code = ProcessExitCode(handle);
    CloseProcessHandle(handle);
    return code;
}

PackerOutcome RunPacker(const PackerCommand &command, int packerType, HWND owner, HWND progress) {
    PackerOutcome out;
    // An empty list shares this way out, hence the check before argv[0] is read. The exit code
    // keeps its initial kPackerNotStarted.
    if (command.argv.empty() || !ArgumentsFit(command.argv)) {
        const std::string program = command.argv.empty() ? std::string() : command.argv[0];
        MessageBox(owner, FormatTextArgs(TextById(texts::kCommandTooLong), program),
                   PackerErrorCaption(packerType), MB_OK | MB_ICONEXCLAMATION);
        out.spawnResult = SPAWN_OTHER_ERROR;
        return out;
    }
    out.workDir = command.workDir;
    // A folder made here is handed back in out.workDir, and removing it is left to the caller, as
    // RunUc2Dump does.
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
    const ArchiveFormat *format = FindArchiveFormat(packerType);
    // A successExit of 0 means the format has no second success code. With 1, an exit code of 1
    // becomes 0 and PackerErrorTextId finds no error.
    if (format != nullptr && format->successExit != 0 && out.exitCode == format->successExit)
        out.exitCode = 0;
    return out;
}
