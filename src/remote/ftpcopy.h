// ftpcopy: copying files and whole folders from one FTP server to another
// without the data passing through this machine. One server is told PASV,
// the other PORT with the first one's address, then the target STOR and
// the source RETR run against each other.
#pragma once

#include "remote/ftpproto.h"

#include <cstdint>
#include <string>

enum ServerCopyResult : int {
    SERVER_COPY_DONE = 0,
    SERVER_COPY_PORT_REFUSED = 1,
    SERVER_COPY_PASV_REFUSED = 2,    // or a PASV reply without an address
    SERVER_COPY_ACTIVE_REFUSED = 3,  // the side told PORT refused its command
    SERVER_COPY_PASSIVE_REFUSED = 4, // the side told PASV refused its command
    SERVER_COPY_FAILED = 5,
    SERVER_COPY_ABORTED = 6,
};

// Copies `sourceName` of the source's current folder to `targetName` of the
// target's. The source is the passive side unless `targetPassive`. Both
// must be FTP transports (else SERVER_COPY_FAILED). A copy that does not
// end leaves no file under `targetName` unless `targetExisted`.
int CopyBetweenServers(TProtoFtp &source, TProtoFtp &target, const std::string &sourceName,
                       const std::string &targetName, uint64_t size, char mode, bool targetPassive,
                       bool targetExisted = true);
// Copies the folder `sourceDir` with everything below it into `targetDir`
// (made when missing): SERVER_COPY_DONE, FAILED, ABORTED, or the result of
// the last file copy that failed. Names already there are asked about
// through the source's OnRequeststring; only plain names are followed, and
// links never.
int CopyTreeBetweenServers(TProtoFtp &source, TProtoFtp &target, const std::string &sourceDir,
                           const std::string &targetDir, char mode, uint16_t &autoFlags,
                           bool targetPassive);
