// The name under which an archive panel shows an entry, and whether a name
// can be unpacked as a path below a folder.
#pragma once

#include <string>

// The entry's name as the panel lists it: leading ".\", "..\" and "\" are
// dropped, and a trailing "\" (a directory) is cut off and reported in
// `isDir`.
std::string ListedEntryName(const std::string &raw, bool &isDir);

// True when every "\"-separated component of `name` is a plain name: not
// empty, not "." or "..", no "/" and no drive prefix. Only such names are
// unpacked below a folder as they are.
bool IsPlainEntryPath(const std::string &name);
