// What a folder holds after an unpacking run: every regular file below it
// with its content, by path relative to it ("sub/name"); with `withDirs`
// also every folder ("sub/", empty content).
#pragma once

#include "testutil/sandbox.h"

#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace qvunpack {

inline void CollectTree(const std::string &dir, const std::string &rel, bool withDirs,
                        std::map<std::string, std::string> &out) {
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        return;
    while (dirent *ent = ::readdir(d)) {
        const std::string n = ent->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st {};
        const std::string path = dir + "/" + n;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (withDirs)
                out[rel + n + "/"] = "";
            CollectTree(path, rel + n + "/", withDirs, out);
        } else {
            out[rel + n] = qvtest::ReadFile(path);
        }
    }
    ::closedir(d);
}

inline std::map<std::string, std::string> FolderTree(const std::string &dir, bool withDirs) {
    std::map<std::string, std::string> out;
    CollectTree(dir, "", withDirs, out);
    return out;
}

} // namespace qvunpack
