// The installer's own texts, built in for English, German and French (the
// installer runs before any language file is installed).
#pragma once

#include <string>

enum class SetupText {
    InfMissing,
    AllLanguages,
    VersionLine,
    VersionNote,
    TargetPrompt,
    BrowseTitle,
    DirectoryExists,
    Running,
    CouldNotClose,
    BackupLine,
    InstallLine,
    GroupQuestion,
    GroupLine,
    Success,
    Failure,
    ReadError,
    WriteError,
    Aborted,
    DiskFull,
    Refused,
    LanguagePrompt,
    GroupFailed,
    ErrorCaption,
    WindowsDirWarning,
};

// The text in language 1 English, 2 German, 3 French (any other: English).
std::string SetupTextOf(int language, SetupText id);
