// The file system layer's own state, for its two halves (filesys.cpp and
// filesysops.cpp) only: the error number of the last call, which every call
// also hands back as its result or through its `err` parameter. Code outside
// the layer takes errors from those and never reads this.
#pragma once

extern int FsError;

// Hands the last call's error number to the caller's `err` (when given) and
// returns `value` unchanged.
template <class T> T Reported(T value, int *err) {
    if (err != nullptr)
        *err = FsError;
    return value;
}
