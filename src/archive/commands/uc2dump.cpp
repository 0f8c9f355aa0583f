// Listing UC2 archives through the UC2 program (see uc2dump.h).
#include "archive/commands/uc2dump.h"

#include "archive/commands/packerrun.h"
#include "archive/packersettings.h"
#include "archive/tempdirs.h"
#include "archive/uc2/uc2reader.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "shared/archiveentry.h"

namespace {

// What the system shell gives when the program cannot be run or found.
constexpr int kShellCannotRun = 126;
constexpr int kShellNotFound = 127;

} // namespace

bool RunUc2Dump(const std::string &archive, std::string &text) {
    text.clear();
    const std::vector<std::string> command = SplitCommandWords(Uc2PackerCommand.Value());
    const std::string work = MakeNumberedWorkDir();
    std::string workLinux;
    if (command.empty() || work.empty() || !ProgramToLinux(work, workLinux))
        return false;
    // The shell only sends the program's output into the list file; the
    // program and the archive reach it as arguments, never as shell text.
    PackerCommand run;
    run.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > UC.LST"};
    run.argv.insert(run.argv.end(), command.begin(), command.end());
    run.argv.push_back("~D");
    run.argv.push_back(archive[0] == '-' ? "./" + archive : archive);
    run.workDir = workLinux;
    const PackerOutcome out = RunPacker(run, PACKER_UC2, 0, 0);
    bool ok = out.spawnResult == SPAWN_STARTED && out.exitCode != kPackerCancelled &&
              out.exitCode != kShellCannotRun && out.exitCode != kShellNotFound;
    if (ok) {
        ok = FsReadFile(workLinux + "/UC.LST", text) == 0;
    }
    RemoveDirectoryTree(work);
    return ok;
}

void InstallUc2Dump() {
    SetUc2DumpRunner(RunUc2Dump);
}
