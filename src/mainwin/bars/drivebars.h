// Drive bars: strips of small buttons, one per drive letter the user may
// use and one per open remote connection ("0".."9"), each with a picture of
// its kind of drive and a hint that describes it; optionally followed by a
// root button "\", a parent button ".." and an info field (the panel's free
// space). The main window owns one or two (drive bar 1 for the left or the
// source panel, drive bar 2 for the right one) and places them under the
// button bar (mainbars.cpp).
//
// The drive tip is a small window beside a dropped-down drive box that
// describes each of its entries, line by line at the height of the entries.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class TMyPanel;
class TMySpeedButton;

// Kind of a drive button: the drive type (2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk) or 101 for an open connection; 0 for no button.
constexpr int DriveKindConnection = 101;
int DriveButtonKind(char c);

// The description of a drive or connection character for hints and the
// drive tip: the user's [DriveHints] text when there is one; else for a
// removable drive the floppy caption or "Removable disk", for a CD-ROM
// "CD-ROM", for a network drive its remote name, for other letters the
// volume label, for a digit the connection's caption; " " when none.
std::string DriveDescription(char c);

class TDrivePanel : public QWidget {
    Q_OBJECT
  public:
    explicit TDrivePanel(QWidget *parent = nullptr);

    // A drive, root or parent button was clicked: the lower-case letter, the
    // connection digit, "\" or ".".
    std::function<void(char)> OnDriveClick;
    // The right button went down on a drive button (screen position).
    std::function<void(char, QPoint)> OnDriveRightClick;

    // The upper-case letter (or digit) of the button that is down; 0 when none.
    char ActiveDrive() const;
    // Puts the button of `c` down (the others up); unknown ones change nothing.
    void SetActiveDrive(char c);
    QString InfoText() const;
    void SetInfoText(const QString &text);
    void SetFlatButtons(bool flat);
    bool FlatButtons() const { return flat_; }

    // Rebuilds the buttons when forced, when the root and parent switch
    // changed, or when a drive or connection came or went; true when it did.
    bool BuildDriveButtons(bool withRootAndParent, bool force);
    // Flows the buttons into rows for `width`; returns the height.
    int ArrangeDriveButtons(int width);
    // The letter A..Z of the drive button at a point; 0 when none.
    char DriveAtPoint(QPoint p) const;
    // Switches the hints of the letter buttons off (after a label changed).
    void HideDriveHints();

    // The button of a drive or connection character (nullptr when none),
    // the root and parent buttons, and the kind of each button.
    TMySpeedButton *Button(char c) const;
    TMySpeedButton *RootButton() const { return root_; }
    TMySpeedButton *ParentButton() const { return parent_; }
    int Kind(char c) const;

  protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

  private:
    static int Slot(char c);
    void FreeButtons();
    TMySpeedButton *NewButton(const QString &caption, int w, int h);
    void UpdateHint(int slot);

    std::array<TMySpeedButton *, 36> buttons_{};
    std::array<int, 36> kinds_{};
    TMySpeedButton *root_ = nullptr, *parent_ = nullptr;
    TMyPanel *info_ = nullptr;
    bool withRoot_ = false, built_ = false, flat_ = false;
    int size_ = 20;
};

// The drive tip beside a dropped-down drive box ("[-c-]" entries): one line
// per entry with DriveDescription of its character, at the entries' height.
class TDriveTip : public QWidget {
    Q_OBJECT
  public:
    explicit TDriveTip(QWidget *owner);
    // Collects the texts for the box's entries; false when the list closed
    // meanwhile (the tip is then not shown).
    bool BuildTexts(QComboBox *combo);
    // Shows the tip at the right and bottom edges of the box's list.
    void ShowBeside(QComboBox *combo, const QColor &text, const QColor &background);
    const std::vector<std::string> &Texts() const { return texts_; }

  protected:
    void paintEvent(QPaintEvent *e) override;

  private:
    std::vector<std::string> texts_; // per entry
    int entryHeight_ = 16;
    QColor text_, background_;
};
