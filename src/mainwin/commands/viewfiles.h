// The view command: the caret file or the selected files of the source
// panel in the viewer window.
#pragma once

class TQORVANMAIN;

void ViewFiles(TQORVANMAIN &w);
