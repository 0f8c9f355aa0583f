// Downloads one URL through the HTTP client, as a URL download does (no
// windows, no questions). Usage: http_bench HOST:PORT /PATH LOCAL-FILE
// (a Linux path; an existing file is replaced).
#include "platform/core/drives.h"
#include "remote/httpget.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: http_bench HOST:PORT /PATH LOCAL-FILE\n");
        return 2;
    }
    THttpGet h;
    h.hostname = argv[1];
    h.SetRemoteName(argv[2]);
    h.localname = LinuxToProgram(argv[3]);
    h.Replace = true;
    const HttpResult r = h.HttpDownload();
    if (r != HTTP_DONE) {
        std::fprintf(stderr, "download failed (%d)\n", r);
        return 1;
    }
    return 0;
}
