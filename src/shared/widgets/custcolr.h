// Editor of the colours by file type: an ordered list of file types (mask
// lists or ">" template references) with a text colour each, kept in [Colors]
// of the main settings file as "ColorFilter<n>" and "ColorFilter<n>Color"
// (a COLORREF, 0x00BBGGRR, as a signed decimal; -2 when missing or not a number).
#pragma once

#include "shared/widgets/morvform.h"
#include "shared/widgets/resfix.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QLabel;

constexpr int kMaxColorFilters = 100;

struct ColorFilterEntry {
    std::string type;
    int32_t color = -2;
};

class TDlgCustomColors : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDlgCustomColors(QWidget *ownerComponent = nullptr);

    QLabel *Label1 = nullptr;
    QListWidget *TypesList = nullptr;
    QPushButton *Button1 = nullptr, *Button5 = nullptr, *Button2 = nullptr, *Button3 = nullptr,
                *Button4 = nullptr;
    // Edit heights for the screen's resolution, fixed once the form is built.
    TResolutionFix ResolutionFix1;

    std::vector<ColorFilterEntry> Entries;
    int LoadedCount = 0;
    uint32_t Background = 0xFFFFFF;
    std::array<uint32_t, 16> CustomColors{};

    // From and to [Colors] of the main settings file.
    void Load();
    void Save();
    // Asks the type and the colour; an empty text and colour -1 add an entry.
    void EditColorFilter(const std::string &text, int32_t color);
    void DeleteSelected();
    void MoveColorEntry(int from, int to);
    void Refill();

    // How the colour is asked (the system's colour dialog unless replaced).
    static std::function<bool(QWidget *, int32_t &color, std::array<uint32_t, 16> &custom)>
        PickColor;
    // How the file type is asked (the template input unless replaced).
    static std::function<int(QWidget *, std::string &text)> AskFileType;

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    int dragIndex_ = -1;
};

// Parses a stored colour: a signed decimal number, else -2.
int32_t ParseFilterColor(const std::string &text);
// Runs the editor; true when closed with OK (the list is then saved and the
// panels' colour filters reloaded).
bool ShowColorFiltersDialog(HWND ownerWnd, uint32_t background);
