#!/usr/bin/python3
"""A local FTP server for the transport's tests (pyftpdlib, 127.0.0.1 only).

Writes its port into --port-file once it listens (on --port when given);
--log-lists adds the LIST commands to its log. Switches make it refuse
PASV, refuse uploads, refuse SIZE, name another address in its PASV replies, cut the
first download after some bytes, send slowly, or list folders in a form of its own
(--odd-listing: two heading lines, then "#d" or "#-", the size, "YYYY MM DD" and the
name) that no common server writes.
"""
import argparse
import os
import socket
import stat
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

ap = argparse.ArgumentParser()
ap.add_argument("--root", required=True)
ap.add_argument("--port-file", required=True)
ap.add_argument("--user", default="alice")
ap.add_argument("--password", default="secret")
ap.add_argument("--read-only", action="store_true")
ap.add_argument("--no-pasv", action="store_true")
ap.add_argument("--masquerade")
ap.add_argument("--cut-after", type=int, default=0)
ap.add_argument("--rate", type=int, default=0)
ap.add_argument("--port", type=int, default=0)
ap.add_argument("--log-lists", action="store_true")
ap.add_argument("--no-size", action="store_true")
ap.add_argument("--odd-listing", action="store_true")
args = ap.parse_args()

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root,
                    perm="elr" if args.read_only else "elradfmwMT")
authorizer.add_anonymous(args.root)

base_dtp = ThrottledDTPHandler if args.rate else DTPHandler
cuts_left = [1 if args.cut_after else 0]


class Dtp(base_dtp):
    if args.rate:
        read_limit = args.rate
        write_limit = args.rate

    def send(self, data):
        if cuts_left[0] and self.tot_bytes_sent + len(data) >= args.cut_after:
            cuts_left[0] = 0
            data = data[:max(0, args.cut_after - self.tot_bytes_sent)]
            sent = base_dtp.send(self, data) if data else 0
            # The connection breaks off in the middle of the file.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
            self.close()
            return sent
        return base_dtp.send(self, data)


class OddListingFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        yield b"Volume listing\r\n"
        yield b"Entries of this volume:\r\n"
        for basename in listing:
            try:
                st = self.lstat(os.path.join(basedir, basename))
            except OSError:
                continue
            kind = "d" if stat.S_ISDIR(st.st_mode) else "-"
            day = time.strftime("%Y %m %d", time.gmtime(st.st_mtime))
            line = "#%s %6d %s %s\r\n" % (kind, st.st_size, day, basename)
            yield line.encode("utf8", self.cmd_channel.unicode_errors)


class Handler(FTPHandler):
    dtp_handler = Dtp
    use_sendfile = False
    permit_foreign_addresses = False
    banner = "quorvane test server ready"

    def ftp_PASV(self, line):
        if args.no_pasv:
            self.respond("500 PASV not understood.")
            return
        return FTPHandler.ftp_PASV(self, line)

    def ftp_SIZE(self, path):
        if args.no_size:
            self.respond("500 SIZE not understood.")
            return
        return FTPHandler.ftp_SIZE(self, path)


Handler.authorizer = authorizer
if args.odd_listing:
    Handler.abstracted_fs = OddListingFS
if args.log_lists:
    Handler.log_cmds_list = Handler.log_cmds_list + ["LIST"]
if args.masquerade:
    Handler.masquerade_address = args.masquerade
server = FTPServer(("127.0.0.1", args.port), Handler)
port = server.socket.getsockname()[1]
tmp = args.port_file + ".tmp"
with open(tmp, "w") as f:
    f.write(str(port))
os.rename(tmp, args.port_file)
server.serve_forever()
