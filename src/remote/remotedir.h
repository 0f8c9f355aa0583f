// Reading a connection slot's current remote directory into a file list.
// The list is the caller's to show or compare; the engine knows nothing of
// panels.
#pragma once

#include "remote/connections.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class tfilecollection;

// Results of ReadRemoteDirectory.
enum RemoteReadResult : int {
    REMOTE_READ_OK = 0,
    REMOTE_READ_ABORTED = 1,   // the user stopped the listing
    REMOTE_READ_NOT_READY = 2, // free slot, not connected, or busy
};

// Reads the slot's current directory into a new `list` (limit 50, delta 50,
// sorted by `sortMode`, `reverse` and `dirsByName`, no archive prefix).
// Directories are always taken; files when they match `mask`: "*.*", a mask
// list (";" or blanks between masks) or ">" and a search template (whose
// text condition no remote file can meet: the content is not here to read).
// Entries with attributes beyond directory, link and `searchAttributes` are
// left out. A link becomes flag 0x10, a listing line without a time of day
// (time word 0x0780) time 0 and flag 0x20. `list` stays empty unless the
// result is REMOTE_READ_OK.
// A listing of the FTP client that was not understood (more than four lines
// and fewer than two entries, the "..") asks once, over `window`, whether
// to define the server as a new type: Yes opens the server-type dialog on
// the listing (see SetServerTypeDefiner) and reads it again with the type
// defined there; No reads it as it is and stops the question until
// OfferServerTypes turns it on again.
RemoteReadResult ReadRemoteDirectory(HWND window, ConnectionSlot slot, const std::string &mask,
                                     uint8_t searchAttributes,
                                     std::unique_ptr<tfilecollection> &list, int sortMode,
                                     bool reverse, bool dirsByName);

// Whether a listing that was not understood offers to define a server type:
// on at start and after every connect to an address, off once the user
// declined.
void OfferServerTypes(bool on);

// Defines the server type of a connection whose type is still to be defined
// ("$$def", chosen in the session details): `name` in and out, the raw
// listing file of the current folder, the folder, the templates in and out,
// and whether the listing came through an HTTP proxy. True for OK. The user
// interface fills it at start; without it such a connection detects its
// type itself.
using ServerTypeDefiner =
    std::function<bool(std::string &name, const std::string &rawFile, const std::string &dir,
                       std::string &template1, std::string &template2, bool httpProxy)>;
void SetServerTypeDefiner(ServerTypeDefiner definer);
