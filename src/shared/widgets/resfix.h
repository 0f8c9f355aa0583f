// Fixes the heights of edit fields that take their font from their parent
// when the screen's resolution differs from the one the form was laid out at.
#pragma once
class QWidget;

struct TResolutionFix {
    int DesignRes = 96;
    // Applies the fix once to the form's edits at `screenDpi` (0: the form's
    // own logical resolution).
    void Apply(QWidget *form, int screenDpi = 0) const;
};
