// What the shared dialogs need from parts of the program built elsewhere: the
// directory tree chooser, the file browser, defining a search template, the
// drive filter, loading the panels' colour filters. The main window installs
// an implementation at start; until then the plain one below answers (no tree,
// no browser, every drive allowed).
#pragma once

#include <cstdint>
#include <string>

class QWidget;

class DialogServices {
  public:
    virtual ~DialogServices();
    // Lets the user choose a directory starting at `start` (program path form);
    // false when cancelled.
    virtual bool ChooseDirectory(QWidget *owner, const std::string &start, std::string &chosen);
    // Lets the user choose a file; false when cancelled.
    virtual bool BrowseForFile(QWidget *owner, const std::string &filter, std::string &chosen);
    // Opens the search dialog to define the template `name`; true when saved.
    virtual bool DefineSearchTemplate(QWidget *owner, const std::string &name);
    // Drive filter of the configuration (0 = A:).
    virtual bool IsDriveAllowed(int drive);
    // Takes the colour filters of [Colors] into use again.
    virtual void LoadColorFilters();
};

void SetDialogServices(DialogServices *services);
DialogServices &Services();

// The main settings file the dialogs keep their history in (the start-up
// environment's MainIniPath).
const std::string &DialogsMainIni();

// Qt text from the program's byte strings and back.
#include <QString>
inline QString QStr(const std::string &s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string StdStr(const QString &s) {
    return s.toUtf8().toStdString();
}
// Cuts to at most `max` bytes without splitting a UTF-8 sequence.
std::string CutToLength(const std::string &s, int max);
