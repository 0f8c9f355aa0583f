// The installer's own texts (see setuptexts.h).
#include "helpers/setup/setuptexts.h"

#include <array>

namespace {

// Looks up a message by its id and a language number in one constant table and hands it back as a
// string of its own. A row holds one message in three languages, and a null pointer in a
// translation column stands for "use the English one". The lookup scans the rows from the top,
// picks the column by number and applies that fallback, so a message without translations needs no
// special handling by the caller. Nothing here changes at run time, so calls can come in any
// order.
struct Row {
    SetupText id;
    // The initializers in the table are positional, so this order must stay. `english` must not be
    // null: it is the last resort of the lookup, and building a std::string from a null pointer is
    // undefined.
    const char *english, *german, *french;
};

// The array's length is deduced from the rows, so a new message needs only a new row, at any
// position, since rows are matched by id. Adjacent literals without a comma join into one text: in
// the InfMissing row the English and the German sentences form a single `english` value, shown
// whatever the language. Where a text has a "%s", its translations have exactly one too; keep that
// when editing, because the caller fills it in.
constexpr std::array kRows = {
    Row{SetupText::InfMissing,
        "The setup information file was not found!\nInstallation aborted!\n\n"
        "Die Setup-Informationsdatei wurde nicht gefunden!\nInstallation abgebrochen!",
        nullptr, nullptr},
    Row{SetupText::AllLanguages,
        "Do you also want to install all other languages?\nYou can then switch between these "
        "languages while the program is running.",
        "Möchten Sie auch alle anderen Sprachen installieren?\nDies erlaubt es Ihnen, die Sprache "
        "während dem Betrieb des Programms zu wechseln.",
        "Voulez-vous aussi installer les autres langues?\nCela vous permet de choisir la langue "
        "pendant l'execution du programme."},
    Row{SetupText::VersionLine,
        "Install version:", "Zu installierende Version:", "Version à installer:"},
    Row{SetupText::VersionNote,
        "Note: you can install both versions, if you want to dual boot both Windows versions",
        "Hinweis: Sie können beide Versionen installieren, wenn Sie beide Windows-Versionen "
        "einsetzen.",
        "Note: vous pouvez installer les deux si vous avez installé les deux versions de Windows."},
    Row{SetupText::TargetPrompt, "Please enter target directory for installation",
        "Bitte Zielverzeichnis für Installation angeben", "Installer programme dans répertoire:"},
    Row{SetupText::BrowseTitle,
        "Please select the directory in which the %s-directory shall be created:",
        "Bitte das Verzeichnis wählen, in dem das %s-Verzeichnis angelegt werden soll:",
        "S.v.p. choisissez le répertoire dans lequel le répertoire pour %s sera créé:"},
    Row{SetupText::DirectoryExists,
        "The specified directory already exists. Do you want to install the program there "
        "anyway? (Existing versions will be overwritten!)",
        "Das angegebene Verzeichnis existiert bereits. Soll das Programm trotzdem dorthin kopiert "
        "werden? (Alte Versionen werden überschrieben!)",
        "Le répertoire spécifié existe déjà. Voulez-vous installer quand-même dans ce répertoire? "
        "(Versions existantes seront écrasées!)"},
    Row{SetupText::Running,
        "The program %s is already running, but it should not run during installation! Choose "
        "OK to close the program or Cancel to interrupt installation.",
        "Das Programm %s läuft bereits, sollte aber während der Installation nicht laufen! "
        "Wählen Sie Ok um das Programm zu schliessen oder Abbrechen um Install abzubrechen.",
        "Le programme %s marche déjà, mais il ne doit pas marcher pendant l'installation! "
        "Choisissez OK pour terminer le programme ou Annuler pour stopper l'installation."},
    Row{SetupText::CouldNotClose,
        "%s could not be closed correctly. Please close the program by hand and restart Install "
        "afterwards!",
        "%s konnte nicht korrekt beendet werden. Beenden Sie das Programm von Hand und starten "
        "Sie Install anschliessend neu!",
        "%s ne pouvait pas être terminé correctement. S.v.p. terminez le programme vous-mêmes et "
        "essayez l'installation encore une fois!"},
    Row{SetupText::BackupLine, "Backup data:", "Sichere Daten:", "Backup data:"},
    Row{SetupText::InstallLine, "Installing file:", "Installiere Datei:", "Installation fichier:"},
    Row{SetupText::GroupQuestion, "Do you want to create a group in Program Manager/Start menu?",
        "Soll eine Gruppe im Programm-Manager/Start-Menü erzeugt werden?",
        "Voulez-vous créer un groupe dans Program Manager/Menu Start?"},
    Row{SetupText::GroupLine, "\nCreating program group...", "\nErzeuge Programm-Gruppe...",
        "\nCréer groupe de programmes..."},
    Row{SetupText::Success, "Installation successful!", "Installation erfolgreich!",
        "Installation complète!"},
    Row{SetupText::Failure, "Installation NOT successful!", "Installation fehlerhaft!",
        "Installation pas complète!"},
    Row{SetupText::ReadError, "Error reading %s!\nDisk may be defective!",
        "Fehler beim Lesen von %s!\nDisk eventuell defekt!",
        "Erreur en lisant %s!\nLa disquette peut-être défectueuse!"},
    Row{SetupText::WriteError, "Error writing %s!", "Fehler beim Schreiben von %s!",
        "Erreur en écrivant %s!"},
    Row{SetupText::Aborted, "Installation aborted!", "Installation abgebrochen!",
        "Installation stoppée!"},
    Row{SetupText::DiskFull, "Disk full!", "Datenträger ist voll!", "Le disque est plein!"},
    Row{SetupText::Refused, "These archive members were not installed (unsafe names):\n%s",
        "Diese Archiv-Einträge wurden nicht installiert (unsichere Namen):\n%s",
        "Ces fichiers de l'archive n'ont pas été installés (noms dangereux):\n%s"},
    Row{SetupText::LanguagePrompt,
        "Please select a language / bitte wählen Sie eine Sprache / S.v.p. choisissez une "
        "langue:",
        nullptr, nullptr},
    Row{SetupText::GroupFailed, "Could not create program manager group!",
        "Programm-Gruppe konnte nicht korrekt erstellt werden!",
        "Le groupe ne pouvait pas être créé!"},
    Row{SetupText::ErrorCaption, "Error", "Fehler", "Erreur"},
    Row{SetupText::WindowsDirWarning, "Could not install the file %s to your Windows directory!",
        "Die Datei %s konnte nicht korrekt ins Windows-Directory installiert werden!",
        "Le fichier %s ne pouvait pas être installé dans le répertoire Windows!"},
};

} // namespace

// The text comes back unformatted, with any "%s" still in it. `language` is 2 for German and 3 for
// French; other values, 0 and negative ones included, give English rather than an error.
std::string SetupTextOf(int language, SetupText id) {
    // A linear search; if an id stood in two rows, the upper one would win.
    for (const Row &r : kRows) {
        if (r.id != id)
            continue;
        // May yield null: language 3 with LanguagePrompt picks the empty French column.
        const char *text = language == 2 ? r.german : language == 3 ? r.french : r.english;
        // Replaces that null with the English text before the conversion to std::string. A
        // translation equal to the English, as the French of BackupLine, is an ordinary value and
        // does not pass through this fallback.
        return text != nullptr ? text : r.english;
    }
    // Reached only for an id that has no row: the result is an empty string, so a forgotten row
    // shows up as a blank message and not as a failure.
    return {};
}
