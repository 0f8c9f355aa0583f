// Where the program's files live on Linux.
#pragma once

#include <string>

// $QUORVANE_CONFIG_DIR, else $XDG_CONFIG_HOME/quorvane, else ~/.config/quorvane;
// created on first use. No trailing slash.
std::string ConfigDir();
// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry, else "/" (Linux path, no trailing slash).
std::string HomeDir();
// The login name of the process's user from the password database, else
// the user id as a number.
std::string CurrentUserName();
// Folder of the running executable (Linux path, no trailing slash).
std::string ExecutableDir();
// File name of the running executable ("qorvan16"); empty when unknown.
std::string ExecutableFileName();
// Finds a file "beside the program": the config directory first, then the
// executable's folder, or <prefix>/share/quorvane when it lies in <prefix>/bin.
// Returns the Linux path of the first that exists, else the config-directory path.
// Backslashes in `name` separate folders ("language\qvrn_de.lng").
std::string FindBesideProgram(const std::string &name);
// Where files the program writes "beside the program" go: the config directory.
std::string WritableBesideProgram(const std::string &name);
// The private temporary folder quorvane-<uid> (mode 0700, owner checked) inside
// TEMP, TMP, TMPDIR or /tmp (the first that is an existing folder). An existing
// folder must be a real folder (no link) owned by this user; its mode is
// narrowed to 0700. Empty when it cannot be made safe.
std::string PrivateTempDir();
// $XDG_CACHE_HOME/quorvane (created on demand).
std::string CacheDir();
// $XDG_RUNTIME_DIR/quorvane, else quorvane-<uid>-run in the temporary folder
// (0700, checked like PrivateTempDir). Empty when it cannot be made safe.
std::string RuntimeDir();
// Clears cached answers (tests change the environment between cases).
void ResetLocationsForTests();
