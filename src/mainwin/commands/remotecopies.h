// F3 and F4 on a connection panel: the caret file downloaded into the work
// folder as a private temporary copy (complete, or not at all) and shown in
// the viewer or handed to the viewer or editor program. An edited copy goes
// back to the server only when the user agrees (see tempwatch.h).
#pragma once

class TQORVANMAIN;

// The caret file of the connection panel `side` in the viewer window
// (`internal`) or in the user's viewer program.
void ViewRemoteFile(TQORVANMAIN &w, int side, bool internal);
// The caret file of the connection panel `side` in the user's editor.
void EditRemoteFile(TQORVANMAIN &w, int side);
