// What the formats' external packer lines share (see archiveformat.h): the
// checks every name passes, the names a packing job stands for, and a small
// builder the formats' line functions fill. A line is an argument list,
// never a shell text: every name is exactly one argument or exactly one line
// of the list file, whatever bytes it holds.
#pragma once

#include "archive/packerjob.h"
#include "shared/textids.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

bool IsPackingAction(PackerAction a);

// A name relative to a folder: no leading "/", no empty, "." or ".."
// component, no NUL; in a list file also no line break.
bool IsPlainPackerName(std::string_view name, bool listLine);

// A name that cannot be taken for a switch where the packer takes names
// relative to its working folder.
std::string NotASwitch(const std::string &name);
std::string WithSlash(std::string dir);
std::string NoSlash(std::string name);

// The names to pack: each as given, except that a folder stands for the
// files directly in it when not recursing, and, for packers that do not
// walk folders themselves (`walk`), for every file below it. A folder the
// packer walks itself is marked with a trailing "/".
std::vector<std::string> NamesToPack(const PackerJob &job, bool walk);

// The state of one line being built: the job, the list file's path and the
// line that grows.
struct PackerLineBuilder {
    const PackerJob &job;
    const std::string &listFile;
    PackerLine &line;
    std::vector<std::string> &argv = line.command.argv;

    void Add(std::initializer_list<std::string> words) { argv.insert(argv.end(), words); }
    void AddSwitches() { argv.insert(argv.end(), job.switches.begin(), job.switches.end()); }
    void ListLine(const std::string &text) {
        line.listText += text;
        line.listText += '\n';
    }
    void Secret(const std::string &name, const std::string &value) {
        line.command.secretEnv.push_back(name + "=" + value);
    }
    std::string Archive() const { return NotASwitch(job.archive); }
    bool Packing() const { return IsPackingAction(job.action); }
    bool Extracting() const {
        return job.action == PackerAction::Extract || job.action == PackerAction::ExtractFlat;
    }

    // The entries an unpack, test or delete names, in "/" form: plain
    // relative names, directories marked. 0 or texts::kNotPlainNameForPacker.
    struct Entry {
        std::string name;
        bool dir;
    };
    int Entries(std::vector<Entry> &out, bool listLines) const;

    // The words of the job's action from a packer's table, in the order of
    // PackerAction: add, move, extract, extract flat, test, delete.
    void ActionWords(const std::vector<std::vector<std::string>> &table) {
        const std::vector<std::string> &w = table[static_cast<size_t>(job.action)];
        argv.insert(argv.end(), w.begin(), w.end());
    }
};
