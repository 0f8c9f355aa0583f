// Comparing two files by content (cm_CompareFilesByContent): the first
// selected (or caret) file of the source panel against the second selected
// one, or against the first selected file of the other panel, or the file of
// the same name there; the left panel's file is always the first. The
// verdict comes in a box (fileops' CompareFilesReport).
#pragma once

#include <string>

class TQORVANMAIN;

// The two files in the program's form (the left panel's first); false when
// the command cannot run (a connection panel). `second` stays empty when the
// other panel holds no file to compare with.
bool FilesToCompare(std::string &first, std::string &second);

void CompareTwoFilesCommand(TQORVANMAIN &w);
