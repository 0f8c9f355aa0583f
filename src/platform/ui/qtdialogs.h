// The real dialogs behind the dialog interface (platform/core/dialogs.h):
// message boxes with the MB_* button sets, a plain box with caller-named
// buttons, and a one-line input dialog, all with Qt widgets. The program start
// installs them; tests of other units queue answers instead.
#pragma once

#include "platform/core/dialogs.h"

#include <QString>

class QLineEdit;

class QtDialogProvider : public DialogProvider {
  public:
    // MessageBox: IDOK..IDNO of the pressed button; Esc and the close box
    // answer Cancel when the box has one, OK for a box with OK alone, and
    // are ignored otherwise.
    // ButtonBox: 100 + number of the button (1 = first caption, counted row
    // by row); 2 for Esc or the close box.
    // Input: 1 for OK (req.input holds the text), 2 otherwise (req.input kept).
    int Ask(DialogRequest &req) override;
};

// Makes the Qt dialogs the provider of every question (needs a QApplication).
void InstallQtDialogs();

// Program texts end lines with CR, LF or CR LF; Qt wants LF.
QString DialogText(const std::string &text);

// Lets an input field take a text of any length (Qt's default cuts at 32767
// characters): a path or name is never cut on its way through a field.
void AcceptAnyLength(QLineEdit *edit);
