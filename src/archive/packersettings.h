// Archive handling's options from [Packer] of the main settings file.
#pragma once

#include "platform/core/settings.h"

// Opening a file inside an archive skips the properties dialog.
extern SwitchSetting ExpertMode;
// On only when exactly 1: archives open like folders when entered.
extern SwitchSetting ZipLikeDirectory;
// The external packers' commands: the program, optionally followed by
// switches of its own (words as SplitCommandWords reads them).
extern TextSetting ZipPackerCommand;
extern TextSetting ZipUnpackerCommand;
extern TextSetting ArjPackerCommand;
extern TextSetting LhaPackerCommand;
extern TextSetting RarPackerCommand;
extern TextSetting Uc2PackerCommand;
extern TextSetting AcePackerCommand;
// Unpacking and testing inside the program, per format; off: the
// external unpacker of the format (archiveformat.h, FormatUnpacksInside).
extern SwitchSetting InternalUnzip;
extern SwitchSetting InternalUnarj;
extern SwitchSetting InternalUnlzh;
// Packing into ZIP archives and deleting from them with the program's own
// writer; off: the external ZIP packer.
extern SwitchSetting InternalZip;
// The kind of the external ZIP packer the user confirmed: 0 a PKZIP-like
// packer, 1 and 3 ZIP-NT 2.0.1, 2 a later ZIP-NT. The packer gets its names
// as arguments, so the kinds need no different lines here.
extern IntSetting ZipNtVariant;
