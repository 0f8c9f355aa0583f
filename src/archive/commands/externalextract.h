// Unpacking and testing through the external packers: what the unpackers
// inside the program cannot do (RAR, ACE, UC2, encrypted ARJ and LZH
// entries, a missing unpacker library). The packer unpacks into a private
// work folder of its own, never into the target: only plain files found
// there under the names that were asked for are moved into the target, each
// through the copy road's questions and under its final name only when
// complete. Whatever the packer made besides (names climbing out, links,
// devices) stays in the work folder, which is removed afterwards.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/archiveentry.h"

#include <cstdint>
#include <string>
#include <vector>

// Unpacks `entries` of `archive` (program form, names as listed, folders
// with a trailing "\") into `targetDir`, with their paths from
// `prefixLength` on when `keepPaths`, else each under its last name.
// `flags` are the run's ConfirmFlags. An encrypted entry asks for the
// password, which reaches the packer through its environment only.
// 0 done, 2 failed or stopped (reported).
int ExtractWithPacker(const std::string &archive, const std::vector<ArchiveEntry> &entries,
                      size_t prefixLength, const std::string &targetDir, bool keepPaths,
                      uint32_t &flags, HWND owner);

// Tests the whole archive with the packer. True when it found no fault; a
// fault is shown with the packer's message.
bool TestWithPacker(const std::string &archive, HWND owner);

// Asks for the password of encrypted entries (shown as asterisks); false
// when the user cancelled.
bool AskArchivePassword(HWND owner, std::string &password);

// Puts the changed copy `copyPath` (program form) back into `archive` as
// the entry `innerPath` ("\\"-separated) with the external packer, which
// works on a copy of the archive (RunPackerJobOnCopy): a failed, killed or
// cancelled packer or a full disk leave the old archive as it was. A
// non-empty `password` encrypts the entry where the packer can. True when
// the archive holds the new content.
bool RepackWithPacker(const std::string &copyPath, const std::string &archive,
                      const std::string &innerPath, const std::string &password, HWND owner);
