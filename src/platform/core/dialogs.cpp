// The dialog interface: where an answer comes from and what gets logged.
// Answers are taken first from the queue that tests fill, then from the
// answers file named by QUORVANE_DIALOG_ANSWERS (read once, on the first
// question), then from the installed provider; without any of these a
// question gets its "cancel" answer. Every question, whatever answered it, is
// appended to the file named by QUORVANE_DIALOG_LOG.
#include "platform/core/dialogs.h"

#include "platform/core/ascii.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

struct QueuedAnswer {
    int answer = 0;
    std::string text;
    bool hasText = false; // without a text, OK keeps the dialog's initial text
};

struct DialogState {
    DialogProvider *provider = nullptr;
    std::deque<QueuedAnswer> queued;   // from QueueDialogAnswer
    std::deque<QueuedAnswer> fromFile; // from QUORVANE_DIALOG_ANSWERS
    bool fileRead = false;
};

DialogState &State() {
    static DialogState state;
    return state;
}

// One line of the answers file: a decimal number, optionally followed by a
// TAB and the text an input dialog receives. A trailing CR is ignored.
bool ParseAnswerLine(std::string line, QueuedAnswer &out) {
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t tab = line.find('\t');
    std::string number = line.substr(0, tab);
    if (number.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    out.answer = static_cast<int>(value);
    out.hasText = tab != std::string::npos;
    out.text = out.hasText ? line.substr(tab + 1) : std::string();
    return true;
}

void ReadAnswersFileOnce(DialogState &s) {
    if (s.fileRead)
        return;
    s.fileRead = true;
    const char *path = std::getenv("QUORVANE_DIALOG_ANSWERS");
    if (path == nullptr || *path == '\0')
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane: cannot read dialog answers from %s\n", path);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        QueuedAnswer a;
        if (ParseAnswerLine(line, a))
            s.fromFile.push_back(std::move(a));
        else if (!line.empty() && line != "\r")
            std::fprintf(stderr, "quorvane: dialog answer line ignored: %s\n", line.c_str());
    }
}

std::string ButtonsOf(const DialogRequest &req) {
    switch (req.kind) {
    case DialogKind::MessageBox:
        switch (req.flags & 0x0F) {
        case MB_OK:
            return "OK";
        case MB_OKCANCEL:
            return "OK|Cancel";
        case MB_ABORTRETRYIGNORE:
            return "Abort|Retry|Ignore";
        case MB_YESNOCANCEL:
            return "Yes|No|Cancel";
        case MB_YESNO:
            return "Yes|No";
        case MB_RETRYCANCEL:
            return "Retry|Cancel";
        default:
            return "?";
        }
    case DialogKind::ButtonBox: {
        std::string joined;
        for (const std::string &caption : MarkedCaptions(req.buttons)) {
            if (!joined.empty())
                joined += '|';
            joined += caption;
        }
        return joined;
    }
    case DialogKind::Input:
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        return "OK|Cancel";
    }
    return {};
}

// One write with O_APPEND keeps the line whole even when several copies
// of the program log to the same file.
void AppendLogLine(const char *path, std::string line) {
    line += '\n';
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "quorvane: cannot write the log %s\n", path);
        return;
    }
    ssize_t done = ::write(fd, line.data(), line.size());
    (void)done;
    ::close(fd);
}

bool IsPasswordForm(const DialogRequest &req) {
    std::string name = req.formName;
    for (char &c : name)
        c = LowerAsciiChar(c);
    return name.find("password") != std::string::npos;
}

void AppendLog(const DialogRequest &req, int answer) {
    const char *path = std::getenv("QUORVANE_DIALOG_LOG");
    if (path == nullptr || *path == '\0')
        return;
    std::string line = EscapeDialogLogField(req.caption) + '\t' + EscapeDialogLogField(req.text) +
                       '\t' + EscapeDialogLogField(ButtonsOf(req)) + '\t' + std::to_string(answer);
    // A password typed into the password input is logged as stars (the
    // same three whatever its length).
    if (req.kind != DialogKind::MessageBox && req.kind != DialogKind::ButtonBox && answer == IDOK)
        line += '\t' + (IsPasswordForm(req) ? std::string("***") : EscapeDialogLogField(req.input));
    AppendLogLine(path, line);
}

int DefaultAnswer(const DialogRequest &req) {
    switch (req.kind) {
    case DialogKind::MessageBox:
        return (req.flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    case DialogKind::ButtonBox:
    case DialogKind::Input:
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        return 2;
    }
    return 2;
}

} // namespace

DialogButtons SplitButtonList(const std::string &buttonList) {
    DialogButtons out;
    // Where rows 1 and 2 end: the first two TABs.
    size_t end1 = buttonList.find('\t');
    size_t end2 = end1 == std::string::npos ? end1 : buttonList.find('\t', end1 + 1);
    size_t start = 0;
    while (start < buttonList.size()) {
        size_t sep = buttonList.find(';', start);
        for (size_t tab : {end1, end2})
            if (tab >= start && tab < sep)
                sep = tab;
        size_t closing = sep == std::string::npos ? buttonList.size() : sep;
        out.captions.push_back(buttonList.substr(start, closing - start));
        // A caption belongs to the row its closing separator ends.
        int row = end2 != std::string::npos && closing > end2   ? 2
                  : end1 != std::string::npos && closing > end1 ? 1
                                                                : 0;
        ++out.rows[size_t(row)];
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return out;
}

std::string JoinButtonList(const DialogButtons &buttons) {
    std::string text;
    size_t end1 = size_t(std::max(0, buttons.rows[0]));
    size_t end2 = end1 + size_t(std::max(0, buttons.rows[1]));
    for (size_t i = 0; i < buttons.captions.size(); ++i) {
        if (i != 0)
            text += (i == end1 || i == end2) ? '\t' : ';';
        text += buttons.captions[i];
    }
    return text;
}

std::vector<std::string> MarkedCaptions(const DialogButtons &buttons) {
    std::vector<std::string> out;
    size_t end1 = size_t(std::max(0, buttons.rows[0]));
    size_t end2 = end1 + size_t(std::max(0, buttons.rows[1]));
    for (size_t i = 0; i < buttons.captions.size(); ++i)
        out.push_back((i != 0 && (i == end1 || i == end2) ? "\t" : "") + buttons.captions[i]);
    return out;
}

DialogProvider::~DialogProvider() {
    if (State().provider == this)
        State().provider = nullptr;
}

void SetDialogProvider(DialogProvider *provider) {
    State().provider = provider;
}

DialogProvider *GetDialogProvider() {
    return State().provider;
}

std::string EscapeDialogLogField(const std::string &field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

int AskDialog(DialogRequest &req) {
    DialogState &s = State();
    ReadAnswersFileOnce(s);
    int answer;
    std::deque<QueuedAnswer> *source = !s.queued.empty()     ? &s.queued
                                       : !s.fromFile.empty() ? &s.fromFile
                                                             : nullptr;
    if (source != nullptr) {
        QueuedAnswer a = std::move(source->front());
        source->pop_front();
        answer = a.answer;
        // An input dialog hands its text back only on OK.
        if (req.kind != DialogKind::MessageBox && req.kind != DialogKind::ButtonBox &&
            answer == IDOK && a.hasText)
            req.input = a.text;
    } else if (s.provider != nullptr) {
        answer = s.provider->Ask(req);
    } else {
        answer = DefaultAnswer(req);
    }
    AppendLog(req, answer);
    return answer;
}

void LogState(const std::string &line) {
    const char *path = std::getenv("QUORVANE_STATE_LOG");
    if (path != nullptr && *path != '\0')
        AppendLogLine(path, line);
}

int MessageBox(HWND owner, const std::string &text, const std::string &caption, unsigned flags) {
    DialogRequest req;
    req.kind = DialogKind::MessageBox;
    req.owner = owner;
    req.text = text;
    req.caption = caption;
    req.flags = flags;
    return AskDialog(req);
}

void QueueDialogAnswer(int answer, const std::string &text) {
    State().queued.push_back({answer, text, !text.empty()});
}

void ClearDialogAnswers() {
    DialogState &s = State();
    s.queued.clear();
    s.fromFile.clear();
    s.fileRead = false;
}
