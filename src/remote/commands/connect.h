// Connecting and disconnecting: a URL opened into a panel's connection slot,
// a slot connected again with another slot's settings, a lost connection
// offered for reconnecting, and the closing of one connection or of all.
// Every transport made here sends its log lines to the connection log
// window (the main window) as UM_FTPLOG, at once and as plain text.
//
// Passwords stay in the transport: the session name of a URL connection is
// the URL without its password, and a password asked for while logging on is
// handed to the transport only.
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"
#include "remote/urlparts.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CableShare;

// One connection log line for the log window: lParam points at the line (a
// zero-terminated text, which the window copies during the call); wParam 0.
constexpr unsigned UM_FTPLOG = WM_USER + 256;

// The window that receives the log lines of every transport made here (the
// main window); 0: the lines go straight to the log file.
void SetConnectionLogWindow(HWND window);
HWND ConnectionLogWindow();

// The window the cable's server and wiring test show while they run: its
// text and Cancel. `open` shows it over `owner` and calls `cancel` whenever
// the user presses Cancel, Esc or the close box (from inside the task's
// waits); `close` takes it away, after which `cancel` is never called. The
// main window fills both at start; without them the task runs without a
// window.
struct ConnectWindowHooks {
    std::function<HWND(HWND owner, const std::string &text, std::function<void()> cancel)> open;
    std::function<void(HWND wnd)> close;
};
ConnectWindowHooks &ConnectWindowHooksRef();

// The connection log window: while it is open it shows every line the
// transports made here send. `open` shows it over `owner` with `caption`,
// its button aborting `t`, and gives its handle; `line` adds a line (nothing
// while it is closed); `keep` turns its button into Close and leaves it up
// for reading; `close` takes it away. A connect runs in it ("Connect"): the
// dialogue with the server shows as it goes, and its Abort stops the
// connect. The main window fills the hooks at start; without them no log
// window shows.
struct LogWindowHooks {
    std::function<HWND(HWND owner, TProtoFtp *t, const std::string &caption)> open;
    std::function<void(const std::string &line)> line;
    std::function<void()> keep;
    std::function<void()> close;
};
LogWindowHooks &LogWindowHooksRef();

// For connect results 1 to 10 the matching message in a box over `owner`
// (caption "ftp"); gives the result back.
int ShowConnectError(HWND owner, int result);

// Connects the free `slot` to an "ftp://" URL. Without a user (and with
// `anonymous`) the log-on is anonymous with the stored e-mail address as
// password (asked for once when none is stored). After the log-on the URL's
// path is entered; a path naming a file enters its folder and gives the
// file's name in `fileName`. A failed connect leaves the slot occupied for
// the caller to free. False for a taken slot or another scheme; an "http://"
// URL is downloaded into a local file (DownloadUrl) and gives false too.
bool ConnectToUrl(HWND owner, ConnectionSlot slot, const std::string &url, bool anonymous,
                  int firewallNr, std::string &fileName);

// Connects the free `slot` with the stored session `name`: its host, user,
// password (asked for while logging on when none is stored), start folder,
// commands, passive mode, firewall and server type. `localDir` receives the
// session's local folder. False for a taken slot, a session without a host
// and a failed connect (the slot then stays occupied for the caller).
bool ConnectStoredSession(HWND owner, ConnectionSlot slot, const std::string &name,
                          std::string &localDir);

// Connects slot `to` with the host, user, password and log-on settings of
// slot `from`; with `from` == `to` the slot is connected again. Both slots
// must hold transports. True when connected.
bool DuplicateConnection(HWND owner, ConnectionSlot from, ConnectionSlot to);

// A transport of its own (in no slot, for one operation) connected with
// the host, user, password and log-on settings of slot `from`, or of the
// stored session `sessionName` when one is named; its log lines go where
// the slots' go. Null when it could not connect (said in a box).
std::unique_ptr<TProtoFtp> ConnectSecondTransport(HWND owner, ConnectionSlot from,
                                                  const std::string &sessionName);

// 0 when the slot is connected. Otherwise asks "Connection lost, reconnect?"
// (Yes/No, caption "ftp"): No gives -2; a reconnect of the slot gives 1 when
// it succeeds and -1 when it fails. A free slot gives -1 without a question.
int EnsureConnected(HWND owner, ConnectionSlot slot);

// Disconnects the slot: false for a free slot, a transport that is busy or
// not connected (it says so itself; a running transfer is aborted) and a
// disconnect that failed (with its message).
bool DisconnectSlot(HWND owner, ConnectionSlot slot);

// Marks the slot's connection as one typed into the quick-connect box (its
// session name is then empty): closing it offers to store it as a session.
void OfferSavingOnClose(ConnectionSlot slot);

// Closes the slot's connection: a connected slot is disconnected; every
// panel showing its drive returns to its last local folder and the slot is
// freed once it is no longer connected. True when a panel went back.
bool CloseConnection(HWND owner, ConnectionSlot slot);
// CloseConnection of the slot the panel shows; false when it shows none.
bool ClosePanelConnection(HWND owner, int side);
// Disconnects every connected slot until one disconnect fails (later ones
// are then left alone), returns every connection panel to its local folder
// and frees every slot. True when every disconnect succeeded.
bool DisconnectAll(HWND owner);

// A log line the log window kept: appended to the log file that [General]
// LogFile of the FTP settings names (read once per run; nothing when empty;
// logging stops for the run after an error).
void LogConnectionLine(const std::string &text);
// Tests: read the log file's name again on the next line.
void ResetConnectionLogFile();

// The cable link's prompt (Commands, PORT connection): client, server or
// wiring test, and the port when there are several. The client connects a
// free slot to "port://" and the port into the panel on `side` (true when
// it did); the server first asks which folder to offer as drive C: (the
// panel's folder proposed) and whether read-only, then serves until its
// window's Cancel. A second cable connection is refused with a beep.
bool CableConnectPrompt(HWND owner, int side);
// The server loop on the URL's port ("port://LPT1"), offering `shares`.
bool RunCableServer(HWND owner, const std::string &url, const std::vector<CableShare> &shares,
                    bool readOnly);
// The wiring test on the URL's port until its window's Cancel.
bool RunCableTest(HWND owner, const std::string &url);

// Asks for the masks of the files transferred as text (one line, "ftp"),
// prefilled with [General] ASCII of the FTP settings; OK stores them and
// hands them to every open connection. True on OK.
bool AskTextModeMasks(HWND owner);
