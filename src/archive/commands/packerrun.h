// Running an external packer and reading its exit code. The packer starts
// from an argument list (never through a shell or a batch file) in a working
// folder of its own; a secret such as a password reaches it through its
// environment, never its command line, where other users could read it. The
// wait keeps the program's windows alive, and Cancel in the progress window
// stops the packer and counts as a failure. Nothing here deletes anything.
#pragma once

#include "archive/packerjob.h"
#include "platform/core/spawn.h"
#include "platform/core/winmsg.h"

#include <string>
#include <vector>

// The exit code a run gets when the user cancelled the wait.
constexpr int kPackerCancelled = -1;
// The exit code of a run that was not started (not found, line too long).
constexpr int kPackerNotStarted = -2;
// The exit code of a run whose changed archive could not take the old
// one's place (RunPackerJobOnCopy); the old archive stays.
constexpr int kPackerNotPlaced = -3;

struct PackerOutcome {
    int spawnResult = 0;              // SPAWN_* of the start
    int exitCode = kPackerNotStarted; // after the wait; kPackerCancelled after Cancel
    std::string workDir;              // where it ran
};

// Waits until the packer ends or the progress window is cancelled, serving
// the program's messages meanwhile. The exit code, or kPackerCancelled after
// the packer was stopped.
int WaitForPacker(ProcessHandle handle, HWND progress);

// Starts the command and waits for it. A command whose arguments would not
// fit the system's limits is not started: its message is shown over `owner`
// and nothing runs. A start failure is the caller's to show (spawnResult).
// An exit code the type's format counts as success (LHA's 1) becomes 0.
PackerOutcome RunPacker(const PackerCommand &command, int packerType, HWND owner, HWND progress);

// The message of an exit code: string id and caption for a direction
// (PackerType for packing and deleting, 1000 + PackerType for unpacking
// and testing), from the exit code tables of the type's format
// (archiveformat.h). 0 for a code that means success.
int PackerErrorTextId(int direction, int exitCode);
std::string PackerErrorCaption(int direction);
// Shows the message of a non-zero exit code (a beep and a warning box). The
// ZIP unpacker's 1 is a warning: it is shown and the code becomes 0. A
// cancelled run says "User abort!".
void ShowPackerError(HWND owner, int direction, int &exitCode);
