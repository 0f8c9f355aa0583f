// The connection bar (connbar.cpp): while a remote connection is open the
// main window shows, below the button bar, the label "FTP", the transfer-mode
// box, the Disconnect button and the last lines of the connection log. The
// log list keeps the lines the connections send (UM_FTPLOG, at most
// FtpLogMaxLines); a double click shows the whole log in the viewer.
#pragma once

#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

// The bar's controls; the main window holds one while the bar exists.
struct ConnectionBarWidgets {
    QFrame *panel = nullptr;
    QLabel *ftpLabel = nullptr;
    QLabel *modeLabel = nullptr;
    QComboBox *modeBox = nullptr;
    QPushButton *disconnect = nullptr;
};

// The bar's height in pixels.
constexpr int ConnectionBarHeight = 29;

// A log line as the list shows it: cut to 255 bytes, every control
// character a "?", so nothing in a server's text acts on the list or the
// log file.
std::string PlainLogLine(const std::string &text);
