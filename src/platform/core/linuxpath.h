// Linux paths ("/home/me/x"): parent, last component and joining. The
// program's own path form ("c:\dir") has its helpers in shared/progpath.h;
// the two meet only in the drive table (drives.h).
#pragma once

#include <string>
#include <string_view>

// The folder that holds the last component; trailing "/" are ignored.
// "/a/b" -> "/a", "/a" -> "/", "/" -> "/", "name" -> ".".
std::string LinuxParentOf(std::string_view path);
// The last component; trailing "/" are ignored. "/a/b/" -> "b", "name" ->
// "name", "/" -> "".
std::string LinuxLeafOf(std::string_view path);
// dir + "/" + name, without doubling the "/" of the root: "/" + "x" -> "/x".
std::string LinuxJoin(std::string_view dir, std::string_view name);
// The path with "." and "name/.." taken out and repeated "/" made one, by the
// text alone (no link is looked at): "/a/./b/../c" -> "/a/c".
std::string LinuxNormalize(std::string_view path);
