// What the panel engine asks of the window that shows the panels. The main
// window installs its implementation; without one (tests, benchmarks) the
// engine runs headless: nothing is shown, dialogs answer Cancel and Esc is
// never down.
#pragma once

#include <cstdint>
#include <string>

class PanelHost {
  public:
    virtual ~PanelHost();
    // The panel's list was replaced: the list control shows the collection
    // again with the engine's selection, caret and top row.
    virtual void ListRefilled(int side) {}
    // Selection, caret or top row changed without a new list.
    virtual void SelectionChanged(int side) {}
    // Path bar, info bar or size line text changed.
    virtual void CaptionsChanged(int side) {}
    // 0 plain beep, 0x10 hand, 0x30 exclamation.
    virtual void Beep(unsigned kind) {}
    // The drive-not-found question: 1 with a chosen letter, 2 cancelled.
    virtual int ChooseOtherDrive(char &letter) { return 2; }
    // Current state of the Esc key (polled by long listings and scans).
    virtual bool EscapeDown() { return false; }
    // A message to the main window, queued (PostMessage) or sent.
    virtual void PostToMain(unsigned msg, uintptr_t wParam, intptr_t lParam) {}
    // A status line during long scans; empty text closes it.
    virtual void StatusText(const std::string &text) {}
};

void SetPanelHost(PanelHost *host);
PanelHost &Host();
