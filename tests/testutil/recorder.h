// A recording program for start tests: a tiny shell script that writes its
// working folder and then each argument it got, NUL-terminated, to a file,
// so tests see exactly what arrived and how it was split.
#pragma once

#include "testutil/sandbox.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvtest {

// Writes the script `path` that records into `outFile` and makes it
// executable.
inline void MakeRecorder(const std::string &path, const std::string &outFile) {
    WriteFile(path,
              "#!/bin/sh\n"
              "out='" +
                  outFile +
                  "'\n"
                  "{ pwd; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.part\" &&\n"
                  "mv \"$out.part\" \"$out\"\n");
    ::chmod(path.c_str(), 0755);
}

// A recorder that appends one line to `outFile`: `name` and its arguments
// joined by blanks (several programs share one record).
inline void MakeLineRecorder(const std::string &path, const std::string &name,
                             const std::string &outFile) {
    WriteFile(path, "#!/bin/sh\necho \"" + name + " $*\" >> '" + outFile + "'\n");
    ::chmod(path.c_str(), 0755);
}

struct Recorded {
    bool ran = false;
    std::string cwd;
    std::vector<std::string> args;
};

// Waits up to 10 s for the recording (the script renames it complete).
inline Recorded ReadRecording(const std::string &outFile, int waitMs = 10000) {
    Recorded r;
    for (int waited = 0; ::access(outFile.c_str(), F_OK) != 0; waited += 10) {
        if (waited >= waitMs)
            return r;
        ::usleep(10000);
    }
    std::string data = ReadFile(outFile);
    r.ran = true;
    size_t nl = data.find('\n');
    r.cwd = data.substr(0, nl);
    data.erase(0, nl + 1);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\0', pos);
        if (end == std::string::npos)
            end = data.size();
        r.args.push_back(data.substr(pos, end - pos));
        pos = end + 1;
    }
    return r;
}

// Names that a shell would split, expand or run something for, or that a
// program would take for an option.
inline const std::vector<std::string> &HostileNames() {
    static const std::vector<std::string> names = {
        "with blank.txt", "it's.txt", "say \"hi\".txt",        "$(touch canary)", "`touch canary`",
        "a;touch canary", "-rf",      "semi; colon",           "star*?.txt",      "back\\slash",
        "tab\there",      "$HOME",    "amp & and | pipe > out"};
    return names;
}

} // namespace qvtest
