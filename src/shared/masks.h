// File-name masks: one wildcard mask ("*" any run, "?" one character), mask
// lists with quoted masks and "|" before the excluded masks, and rename masks
// applied to a name. Matching ignores case by folding per code point (ASCII
// letters only for names that are not valid UTF-8); "?" stands for one
// character, i.e. one code point of a UTF-8 name.
#pragma once

#include "platform/core/settings.h"

#include <optional>
#include <string>
#include <string_view>

// Option [Configuration] Small83Names (default off: the case of a Linux
// name is part of the name): an all-capital 8.3 name takes a lower-case body
// when a rename mask is applied to it, and lists show it so.
extern SwitchSetting Small83Names;

// True when the name matches the mask. "*.*" also matches names without a
// dot, "*." only names without one, and an empty mask only an empty name.
bool MatchMask(std::string_view mask, std::string_view name);

// Position of a mask-list tokenizer; the caller owns it.
struct NextMaskState {
    std::string text; // working copy of the part being split
    size_t pos = 0;
    bool active = false;
};

// Next mask of a list part. A non-empty `text` starts a new part; an empty one
// continues the current part. Masks are separated by ";" or a blank; a mask in
// double quotes may hold both. nullopt at the end.
std::optional<std::string> NextMask(NextMaskState &state, std::string_view text);

// True when the name matches at least one mask before the first "|" and none
// after it; a list that starts with "|" includes every name.
bool MatchMaskList(std::string_view list, std::string_view name);

// Replaces `mask` by the name that the rename mask makes of `name`, e.g.
// "*.bak" on report.txt gives report.bak and "?a*" on file.txt gives fale.
void ApplyRenameMask(std::string &mask, std::string_view name);

// Number of "." characters.
int CountDots(std::string_view text);
