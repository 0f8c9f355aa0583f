// Downloads of "http://" addresses typed where a connection address may be
// typed (quick connect, the command line, the start-up arguments): the file
// goes into a local folder under a name the user confirms, with progress,
// Cancel, Resume of an existing file, and the server's or the proxy's
// credentials asked for when needed. The local file is replaced only by a
// complete download; a failed or cancelled one leaves it as it was.
#pragma once

#include "platform/core/winmsg.h"

#include <functional>
#include <string>

// Results of DownloadUrl.
constexpr int kUrlDownloadDone = 2, kUrlDownloadFailed = 5, kUrlDownloadAborted = 6;

// The window a download shows: `open` over `owner` with Cancel (which calls
// `cancel` from inside the download's waits), `show` the source and target,
// `percent` the progress, `close` takes it away. Without them the download
// runs without a window.
struct DownloadWindowHooks {
    std::function<HWND(HWND owner, std::function<void()> cancel)> open;
    std::function<void(HWND wnd, const std::string &from, const std::string &to)> show;
    std::function<void(HWND wnd, int percent)> percent;
    std::function<void(HWND wnd)> close;
    // The window's title and action line (a transfer of a connection).
    std::function<void(HWND wnd, const std::string &caption, const std::string &action)> label;
};
DownloadWindowHooks &DownloadWindowHooksRef();

// Downloads `url` ("http://user:password@host:port/path"); `firewallNr`
// above 0 names the proxy definition of the FTP settings file. Asks for the
// local name (a plain file name made from the URL, in the source panel's
// folder), then about an existing file (Overwrite, Resume, Abort).
int DownloadUrl(HWND owner, const std::string &url, int firewallNr);

// The message for an HttpResult (nothing for 0): written to the connection
// log file and shown in a box captioned "Http".
void ShowDownloadError(HWND owner, int result, const std::string &url);

// The local file name a URL gives: its last path part (one trailing "/"
// ignored), percent-decoded, ".htm" added for a folder or a host's root;
// every character that cannot stand in a plain file name becomes "_", and
// "." or ".." become "_".
std::string UrlFileName(const std::string &url);
