// Message box with caller-named buttons. The caller passes the captions in one
// text, the ButtonList: captions separated by ";", the first TAB ending the
// first row of buttons and the second TAB the second row (at most 8 captions,
// at most three rows). The box sizes itself to its text and buttons and
// answers 100 + the number of the chosen button (101..108, in list order), or
// 2 for Esc, the close box or the end of the application.
#pragma once

#include "platform/core/dialogs.h"
#include "shared/widgets/morvform.h"

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

// Flags of ShowButtonBox.
constexpr uint32_t BB_TEXTLEFT = 1;     // left-align the text (else centred)
constexpr uint32_t BB_SCREENCENTRE = 2; // centre the box on the screen

// How the box splits a ButtonList into captions and rows (SplitButtonList of
// the dialog interface); at most 255 characters are used, a longer list is cut.
DialogButtons ParseButtonList(const std::string &buttons);

class TExtMsgForm : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TExtMsgForm(QWidget *ownerComponent = nullptr);

    // Lays the box out for the text and the buttons (steps of the box's
    // construction; the position is computed relative to `ownerWnd`).
    void Build(HWND ownerWnd, const std::string &text, const std::string &caption,
               const std::string &buttons, uint32_t flags);
    // The button (1-based) that has the focus and answers Enter when the box
    // opens; one outside the buttons shown leaves it with the first.
    void SetDefaultButton(int number);

    QLabel *TextField = nullptr;
    std::array<QPushButton *, 8> B{};
    int r1 = 0, r2 = 0, r3 = 0;
    // Measured values of the last Build (for tests and callers that place
    // something beside the box).
    int ButtonWidth = 0, Gap = 0, Margin = 0, LineHeight = 0, ButtonHeight = 0, Lines = 0;

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    int IndexOfButton(QObject *obj) const;
    int defaultIndex_ = 0;
    bool ClickMnemonic(int key);
};

// Builds, shows and frees the box; returns 101..108 or 2.
// `defaultButton` (1-based) has the focus and answers Enter at first.
int ShowButtonBoxHelp(HWND ownerWnd, const std::string &text, const std::string &caption,
                      const std::string &buttons, uint32_t flags, uint32_t helpContext,
                      int defaultButton = 1);
int ShowButtonBox(HWND ownerWnd, const std::string &text, const std::string &caption,
                  const std::string &buttons, uint32_t flags);

// The beep the callers sound before a question (exclamation).
void MessageBeepExclamation();
