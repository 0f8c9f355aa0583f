// The switches the pack and unpack dialogs start with and write back, from
// [Packer] of the main settings file. The commands read them afresh (Read)
// each time and write a switch only when the user changed it.
#pragma once

#include "archive/commands/archivecommands.h"
#include "platform/core/settings.h"

// The packer type last chosen in the pack dialog (2, 3, 4, 5 or 11; anything
// else means ZIP).
extern IntSetting LastUsedPacker;
// Packing: keep path names; recurse into subdirectories.
extern SwitchSetting PackPathNames;
extern SwitchSetting PackRecurse;
// Unpacking: UnpackPathNames and UnpackOverwrite (archive/commands/archivecommands.h).

// Writes `setting` when `now` differs from `before`.
void WriteSwitchIfChanged(const SwitchSetting &setting, bool before, bool now);
