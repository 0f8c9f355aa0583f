// Comparing two files by content (cm_CompareFilesByContent): the first
// selected (or caret) file of the source panel against the second selected
// one, or against the first selected file of the other panel, or the file of
// the same name there; the left panel's file is always the first. The
// verdict comes in a box (fileops' CompareFilesReport). Files inside
// archives are compared as copies unpacked into the work folder.
#pragma once

#include <string>

class TQORVANMAIN;

// The two files in the program's form (the left panel's first); false when
// the command cannot run (a connection panel). `second` stays empty when the
// other panel holds no file to compare with. A file of an archive panel is
// named by the archive, "\" and its inner path; `origin` tells where each
// of the two comes from.
struct CompareOrigin {
    int sides[2] = {0, 0};
    bool packed[2] = {false, false};
};
bool FilesToCompare(std::string &first, std::string &second, CompareOrigin *origin = nullptr);

void CompareTwoFilesCommand(TQORVANMAIN &w);
