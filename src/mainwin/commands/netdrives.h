// Network drives: connecting asks for the address of a share and mounts it
// with `gio mount`; disconnecting unmounts the network file system that holds
// the source panel's folder with `gio mount -u`. Sharing folders has no
// counterpart here and says so. Every failure is said in a box: gio missing,
// gio failing (with its exit code), or a folder that is no network drive.
#pragma once

#include <string>
#include <vector>

class TQORVANMAIN;

// Runs gio with `arguments`, serving the window's messages until it ends.
// Returns its exit code; -1 when gio is not installed, -2 when it could not
// be started.
int RunGio(const std::vector<std::string> &arguments);

// cm_NetConnect, cm_NetDisconnect, cm_NetShareDir and cm_NetUnshareDir.
void ConnectNetDrive(TQORVANMAIN &w);
void DisconnectNetDrive(TQORVANMAIN &w);
void ShareDirectory(TQORVANMAIN &w, bool share);
