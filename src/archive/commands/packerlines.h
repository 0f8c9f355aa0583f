// Command lines of the external packers: packing (add, move), unpacking with
// and without paths, testing and deleting, for each archive type, from the
// [Packer] commands (packersettings.h) and the line function of the type's
// format (archiveformat.h; the job and line types are in packerjob.h). A line is an argument list,
// never a shell text: every name is exactly one argument or exactly one line of the list file,
// whatever bytes it holds. Names a packer would read as a switch or a pattern are written so that
// it reads them as the name, and names that cannot be written that way are refused before anything
// runs. Passwords reach the packer through its environment only.
//
// The Linux packers and how they take names:
//   ZIP  zip / unzip     names as arguments (zip -nw, patterns escaped for unzip)
//   ARJ  arj             a list file "!list", one name a line
//   LHA  jlha            names as arguments
//   RAR  unrar-free      names as arguments
//   UC2  uc              a script "@list" (there is no UC2 program for Linux)
//   ACE  unace           names as arguments
#pragma once

#include "archive/commands/packerrun.h"
#include "archive/packerjob.h"

#include <string>
#include <vector>

// Builds the command for `job`; `listFile` is the Linux path the list file
// will be written to (named in the command when the packer reads one).
// 0, or the id of the text that says why the job cannot run.
int BuildPackerLine(const PackerJob &job, const std::string &listFile, PackerLine &line);

// The direction ShowPackerError takes for a job: the packer type for
// packing and deleting, 1000 + type for unpacking and testing.
int PackerDirection(const PackerJob &job);

// Builds the line, writes the list file into a work folder of its own, runs
// the packer (RunPacker), deletes the list file and the work folder, and
// shows the message of a non-zero exit code. A job that cannot run is
// refused with its message and nothing starts (spawnResult SPAWN_OTHER_ERROR);
// a start failure is the caller's to show.
PackerOutcome RunPackerJob(const PackerJob &job, HWND owner, HWND progress);

// A copy of the regular file `from` under the new name `to` (Linux paths)
// with its mode and times, synced. 0 or the error; a failed copy leaves no
// target behind.
int CopyFileForPacker(const std::string &from, const std::string &to);

// RunPackerJob for a job that adds to an archive: the packer works on a
// copy of the archive in a private folder beside it (a new archive is made
// there), and only when it ended with 0 and the old archive is still the
// file that was copied does the result take the archive's name, in one
// rename (a link keeps pointing to the file it names, which is replaced).
// A failed, killed or cancelled packer, a full disk or a change meanwhile
// leave the old archive as it was; the folder goes in every case (one that
// a killed program left is swept away by the next run there). An
// archive this user may not write is refused first. A result that could
// not take its place is told about here and answers kPackerNotPlaced.
PackerOutcome RunPackerJobOnCopy(const PackerJob &job, HWND owner, HWND progress);

// Splits the switches the user typed behind an archive or target name: a
// name in double quotes ends at the closing quote (the quotes go); else,
// unless the whole text names an existing file, the switches begin at the
// first " -" or " /" followed by something other than a blank. The switches
// come back as words (SplitCommandWords).
void SplitPackerSwitches(const std::string &text, std::string &name,
                         std::vector<std::string> &switches);

// Deletes a list file after the run.
void DeletePackerListFile(const std::string &listFile);

// Whether the UC2 program is version 1 (its program file is exactly 117,501
// bytes long), which cannot do what was asked: then the message is shown
// over `owner` and the result is true. A program that is not found: false.
bool CheckUc2Version(HWND owner, const std::string &uc2Command);
