// The drives a panel's drive box may list: the [Configuration] Allowed
// filter applied to the box's "[-c-]" entries, the table of listed letters
// and the default root moved onto an allowed drive.
#pragma once

#include <cstdint>
#include <string>

class QComboBox;

// Deletes every entry whose letter (third character of "[-c-]") is not allowed.
void RemoveDisallowedDrives(QComboBox *combo);
// One bit per letter a..z that the box lists.
uint32_t MarkListedDrives(const QComboBox *combo);
// `root` ("c:\") with its letter replaced by the first allowed letter when
// its own drive is not allowed (unchanged when none of Allowed is a letter).
std::string AllowedDefaultRoot(const std::string &root);
