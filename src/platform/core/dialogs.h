// Every modal question goes through here. The user-interface half installs the
// real dialogs as the provider; tests queue answers. For runs of the real
// program, QUORVANE_DIALOG_LOG=<file> appends one line per question
// (caption, text, buttons, answer) and QUORVANE_DIALOG_ANSWERS=<file> supplies
// answers one a line: the number, then for input dialogs a TAB and the text.
#pragma once

#include "platform/core/winmsg.h"

#include <array>
#include <string>
#include <vector>

// Message-box flags and answers, numbered as the program tests them.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONASTERISK = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// OpenFile and SaveFile are the common file dialogs: the caption is the
// title, `text` the file mask ("*.txt", several separated by ";"), `input`
// the Linux path to start from (a folder, or for SaveFile a folder and the
// proposed name) and, answered with IDOK, the chosen file. SaveFile asks
// before an existing file is chosen; OpenFile only offers existing files.
enum class DialogKind { MessageBox, ButtonBox, Input, OpenFile, SaveFile };

// The buttons of a button box: the captions in answer order (the first
// answers 101) and how many of them stand in each of the at most three rows.
// The callers name them in one text, the ButtonList: captions separated by
// ";", the first TAB ending row 1 and the second TAB row 2 (each also
// separates two captions), further TABs ordinary characters. A ButtonList
// splits into this form and joins back into a text the box reads the same
// way, so the rows the caller wrote are the rows the user sees and every
// answer keeps its number.
struct DialogButtons {
    std::vector<std::string> captions;
    std::array<int, 3> rows{}; // r1, r2, r3; they add up to captions.size()
};
DialogButtons SplitButtonList(const std::string &buttonList);
std::string JoinButtonList(const DialogButtons &buttons);
// The captions with a TAB in front of each one that begins row 2 or 3: the
// form the dialog log joins with "|".
std::vector<std::string> MarkedCaptions(const DialogButtons &buttons);

struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    HWND owner = 0;
    std::string caption;
    std::string text;
    unsigned flags = 0;    // MessageBox: MB_* flags
    DialogButtons buttons; // ButtonBox: captions and rows
    // ButtonBox: the button (1-based) that has the focus and answers Enter
    // when the box opens; a question whose first button does harm that cannot
    // be undone names a safe one here.
    int defaultButton = 1;
    std::string input;    // Input: initial text, answer on return
    std::string formName; // Input: which dialog asks (for the real dialog)
};

class DialogProvider {
  public:
    virtual ~DialogProvider();
    // Shows the question and returns the answer (MessageBox: IDOK...; ButtonBox:
    // 100 + button number, 2 for Esc; Input: 1 OK, 2 Cancel, text in req.input).
    virtual int Ask(DialogRequest &req) = 0;
};

void SetDialogProvider(DialogProvider *provider);
DialogProvider *GetDialogProvider();

// Runs one question: queued answers first, then the provider; without either
// a message box answers IDCANCEL (IDOK for MB_OK) and a button box 2.
int AskDialog(DialogRequest &req);

// Convenience over AskDialog. MessageBox sounds no beep itself.
int MessageBox(HWND owner, const std::string &text, const std::string &caption, unsigned flags);

// Test seam: answers taken in order before the provider is asked (and before
// those of the answers file). For an input dialog answered with IDOK a
// non-empty text replaces the dialog's text; an empty one keeps it (as does
// an answers-file line without a TAB).
void QueueDialogAnswer(int answer, const std::string &text = {});
// Drops queued answers and those read from the answers file; the file is read
// again on the next question.
void ClearDialogAnswers();

// One field of a log line: backslash, TAB, CR and LF become \\, \t, \r and \n,
// so a line stays one line and paths ("c:\temp") read back unambiguously.
// A log line is caption, text, buttons ("OK|Cancel", or a button box's
// MarkedCaptions joined by "|"), answer, and for an input dialog answered with OK
// a fifth field with the text entered; fields are TAB-separated.
std::string EscapeDialogLogField(const std::string &field);

// For end-to-end runs of the real program: with QUORVANE_STATE_LOG=<file> the
// main window appends a line whenever it has shown a panel's new listing
// ("listed <side> <path>") or handled a refresh ("refreshed <flags>"), so a
// test waits for what it needs instead of for a while. Nothing without it.
void LogState(const std::string &line);
