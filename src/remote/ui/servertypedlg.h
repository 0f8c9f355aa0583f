// The server-type dialog (Thostdefinedlg): the one or two listing templates
// that read the listing of a server the built-in parsers do not understand.
// Every change of a template is tried at once on the selected line of the
// server's raw listing; OK stores the type as a section of the FTP settings
// file. Stored types, six samples and the types of another settings file
// can be loaded.
#pragma once

#include "shared/widgets/morvform.h"

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

// A sample type the dialog offers: name and templates.
struct SampleServerType {
    const char *name;
    std::string template1, template2;
};
const std::vector<SampleServerType> &SampleServerTypes();

class Thostdefinedlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit Thostdefinedlg(QWidget *ownerComponent = nullptr);

    QLineEdit *id_defstring1, *id_defstring2;
    QListWidget *id_RawList;
    QLabel *id_filename, *id_filesize, *id_datetime, *id_directory, *id_errors;
    QPushButton *Button1, *Button2, *Button4;
    QMenu *TypeMenu;

    // The type's name ("$$def": an unnamed new type) and the raw lines.
    void Present(const std::string &name, const std::vector<std::string> &lines,
                 const std::string &template1, const std::string &template2);
    std::string TypeName() const { return name_; }
    // The templates as they go back: a leading blank becomes "-".
    std::string Template(int which) const;

    bool CloseQuery() override;
    // Tries the templates on the selected raw line and shows the result.
    void TestServerTypeTemplates();
    // Rebuilds the "Load existing type..." menu.
    void BuildTypeMenu();

  private:
    void Named(const std::string &name);
    std::string caption_;
    std::string name_;
    bool named_ = false;
    bool changed_ = false;
    bool loading_ = false;
};

// Reads up to 32765 bytes of a raw listing file into its lines (empty ones
// left out); through an HTTP proxy only the lines that link to an entry,
// each shown as its text, a blank and the entry's name.
std::vector<std::string> RawListingLines(const std::string &file, const std::string &currentDir,
                                         bool httpProxy);

// The dialog over `owner`: `name` in and out ("$$def" for a new type),
// the raw listing from `rawFile`, the templates in and out. True for OK.
bool ShowServerTypeDialog(HWND owner, std::string &name, const std::string &rawFile,
                          const std::string &currentDir, std::string &template1,
                          std::string &template2, bool httpProxy);
// Asks for another settings file and copies its server types in (asking
// before replacing one); true when the file held at least one.
bool ImportServerTypesFromFile(HWND owner);
