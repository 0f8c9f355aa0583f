// Listing UC2 archives through the UC2 program: its dump command's output,
// written into a work folder of its own, becomes the reader's text.
#pragma once

#include <string>

// Runs "[Packer] UC2 ~D archive" (RunPacker) with its output going to a
// file in a fresh work folder, and reads that file back into `text`; the
// folder is removed afterwards. False when the program could not be run.
bool RunUc2Dump(const std::string &archive, std::string &text);
// Makes RunUc2Dump the UC2 reader's runner (at program start).
void InstallUc2Dump();
