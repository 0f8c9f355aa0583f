// The archive side of synchronising a folder with a ZIP archive: unpacking
// the listed entries, adding files and deleting entries, handed to the
// synchronisation run at the start of the program.
#pragma once

// Fills the synchronisation run's archive hooks.
void InstallSyncArchiveHooks();
