// Mounts that only the test sees: the calling thread moves into a mount
// namespace of its own (unshare -m), where nothing it mounts reaches the rest
// of the machine; the processes it starts from there see the same tree.
#pragma once

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace qvtest {

// Moves the calling thread into a private mount namespace. False, with the
// reason in `why`, when the kernel refuses (no privilege).
inline bool UsePrivateMounts(std::string *why = nullptr) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (why)
            *why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace qvtest
