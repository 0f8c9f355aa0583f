// The multi-rename engine: new names from a mask of placeholders ([N] name,
// [E] extension, ranges, [C] counters, date and time, case switches), a
// search and replace and a case conversion; the run that renames a list in
// order and gets through chains and swaps by moving a blocking entry to a
// temporary name; the undo of the last run and its log file.
//
// Renames go through the file system layer's rename, which never replaces an
// existing name: whatever fails in a chain, every file stays complete under
// its old name, its new name or the temporary name the run gave it, and the
// recorded pairs take every one of them back. A new name that is empty, "."
// or "..", or that holds a "/" or "\", is an error like a broken mask.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The dialog's counter: CounterStart + row * CounterStep, padded with zeros
// to CounterWidth, or a letter counter when the start field holds letters.
struct RenameCounter {
    int32_t start = 1;
    int32_t step = 1;
    int32_t width = 0;
    std::string letters; // CounterLetters, padded to the width
};

struct RenameOptions {
    std::string mask = "[N].[E]"; // RenameMask
    std::string search, replace;
    int caseMode = 0; // 0 unchanged, 1 lower, 2 upper, 3 first letter, 4 first of each word
    RenameCounter counter;
};

// One entry of the list (a name relative to the base folder, "\" inside).
struct RenameEntry {
    std::string name;
    uint64_t size = 0;
    uint32_t dateTime = 0; // DOS stamp
    bool isDir = false;
    bool failed = false;  // shown bold; during a run: done early as a blocker
    std::string tempName; // full program path it waits under, during a run
};

// ---- Names ----

// The mask applied to `fileName` (no path) of row `index`; false on an
// error in the mask.
bool EvaluateRenameMask(const RenameOptions &o, const std::string &fileName, std::string &newName,
                        int index, uint32_t dateTime);
void ApplySearchReplace(const RenameOptions &o, std::string &name);
void ApplyNameCase(std::string &name, int caseMode);
// Mask, search and replace, case. False when the mask is broken or the
// result cannot be a name in a folder.
bool NewNameOf(const RenameOptions &o, const RenameEntry &e, int index, std::string &newName);
// A name a folder can hold: not empty, not "." or "..", no "/" or "\".
bool IsPlainName(const std::string &name);

// Decimal counter text padded with zeros (a minus sign stays in front).
std::string FormatCounterValue(int64_t value, int width);
// Adds `n` to a letter counter (no carry from Z into the next place).
std::string AddToLetterCounter(std::string text, int64_t n);
// The start field's letters padded to `width` with 'A' (or 'a').
std::string PadLetterCounter(const std::string &letters, int width);
// The start field read: letters set `c.letters`, else the number (1 when
// unreadable).
void ReadCounterStart(RenameCounter &c, const std::string &text);

// ---- The run ----

struct RenamePair {
    std::string oldName, newName; // full program paths
};
// The pairs of the last run in rename order; kept for the program run.
std::vector<RenamePair> &RenameUndoList();

// Where a run renames when not on the local disk (the server of a
// connection panel): paths are the job's base path plus a name. `rename`
// must never replace an existing name; `names` lists a folder's entries.
// Empty functions mean the local file system.
struct RenameSite {
    std::function<bool(const std::string &from, const std::string &to)> rename;
    std::function<bool(const std::string &path)> exists;
    std::function<std::vector<std::string>(const std::string &dir)> names;
};

struct MultiRenameJob {
    std::string basePath; // program path of the folder, with "\"
    std::vector<RenameEntry> items;
    RenameOptions options;
    HWND owner = 0; // questions and the progress window go over it
    RenameSite target;
};

// Checks every new name, then renames row by row. Returns false when the
// run did not start (a broken mask, a name that stays taken, or No to the
// duplicates question). Entries done without failure leave the list;
// failed and unreached ones stay (failed ones marked).
bool StartRenaming(MultiRenameJob &job);
// Asks, then takes the recorded pairs back from the last to the first.
// False when there was nothing to undo or the user said No.
bool UndoRenaming(HWND owner);
// Writes "renlog.txt" (or renlog.000, .001, ...) into `dir` (program path
// with "\"); returns its program path, empty when nothing was recorded or
// it could not be written.
std::string WriteRenameLog(const std::string &dir);
