// The editor of the user's own menus in the main settings file: the Start
// menu ([user]) and the directory menu ([DirMenu], the hotlist). Both are
// lists of numbered entries whose titles carry the structure: "-Title"
// opens a submenu, "--" closes it, "-" alone is a separator line. A Start
// menu entry runs a command (started later as an argument list, never a
// shell line) and may own one of the Ctrl+Alt(+Shift)+F1..F12 keys.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

struct MenuEntry {
    std::string title, command, params, path;
    bool minimized = false, maximized = false;
    uint16_t key = 0; // 1-12 Ctrl+Alt+F1..F12, 13-24 Ctrl+Alt+Shift+F1..F12
    bool operator==(const MenuEntry &) const = default;
};

inline constexpr int kMaxMenuEntries = 199;

// The entries of a section (reading stops at the first empty title).
std::vector<MenuEntry> ReadMenuEntries(const std::string &iniFile, const std::string &section);
// Replaces the section with the entries; a value that begins with a double
// quote is stored in one more pair of quotes, so it reads back as written.
bool WriteMenuEntries(const std::string &iniFile, const std::string &section,
                      const std::vector<MenuEntry> &entries);
// How many submenus enclose entry i (its own header not counted).
int MenuIndent(const std::vector<MenuEntry> &entries, int i);
// "CTRL+ALT+F5", "CTRL+ALT+SHIFT+F1"; "" for 0.
std::string MenuKeyText(int key);

class TUSERMENUCHANGE : public tMorvaForm {
    Q_OBJECT
  public:
    // `dirMenu`: the directory menu, else the Start menu.
    TUSERMENUCHANGE(QWidget *owner, bool dirMenu);
    ~TUSERMENUCHANGE() override;

    QListWidget *id_menupoints;
    QComboBox *id_cmdline;
    QPushButton *id_find1;
    QLineEdit *id_params;
    QLineEdit *id_userpath;
    QComboBox *id_ShortCutCombo;
    QCheckBox *id_assymbol;
    QCheckBox *id_FullScreen;
    QPushButton *id_addmenu;
    QPushButton *id_addsubmenu;
    QPushButton *id_deletemenu;
    QPushButton *id_changetitle;
    QPushButton *Ok;
    QPushButton *Cancel;
    QPushButton *id_globalhelp;

    void FormShow();
    void ShowMenuEntry();
    void AddEntry(bool submenu);
    void id_changetitleClick();
    void id_deletemenuClick();
    void id_ShortCutComboExit();
    void MoveMenuEntry(int delta);
    // Entry `from` to place `to` (dragged with the mouse).
    void MoveEntry(int from, int to);
    void OkClick();
    const std::vector<MenuEntry> &Entries() const { return entries_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

  private:
    void Refill(int select);
    void StoreFields();
    int Selected() const;

    bool dirMenu_;
    std::string section_;
    std::vector<MenuEntry> entries_;
    std::vector<std::string> internal_;
    bool loading_ = false;
};

bool RunEditStartMenu(HWND owner);
bool RunEditDirMenu(HWND owner);
