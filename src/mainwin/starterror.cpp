// The message after a program start that failed (see starterror.h).
#include "mainwin/starterror.h"

#include "platform/core/dialogs.h"
#include "shared/texts.h"

int ShowStartError(HWND owner, int result) {
    if (result < 0 || result > 31)
        return result;
    int text = 30012; // "Error executing program!"
    if (result == 0)
        text = 30008;
    else if (result == 2)
        text = 30002;
    else if (result == 3)
        text = 30009;
    else if (result == 10 || result == 15)
        text = 30010;
    else if (result >= 11 && result <= 14)
        text = 30011;
    MessageBox(owner, TextById(text), "Quorvane", MB_OK | MB_ICONEXCLAMATION);
    return result;
}
