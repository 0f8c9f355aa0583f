// The benchmarks' FTP log-on: anonymous, no questions asked.
#pragma once

#include "remote/morvaftp.h"

#include <cstdio>

// Logs `ftp` on to HOST:PORT; says why on stderr when it cannot.
inline bool LogOnAnonymously(TMorvaFtp &ftp, const char *host) {
    ftp.hostname = host;
    ftp.username = "anonymous";
    ftp.password = "bench@";
    ftp.UnattendedMode = true;
    if (ftp.Connect() == CONNECT_OK)
        return true;
    std::fprintf(stderr, "cannot log on to %s\n", host);
    return false;
}
