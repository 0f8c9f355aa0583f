// Command lines of the external packers (see packerlines.h).
#include "archive/commands/packerlines.h"

#include "archive/packersettings.h"
#include "archive/tempdirs.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/archiveentry.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

// The size of the UC2 version 1 program file.
constexpr uintmax_t kUc2Version1Size = 117501;

int CanonicalType(int type) {
    return type == PACKER_INTZIP || type == PACKER_EXTZIP ? int(PACKER_ZIP) : type;
}

bool IsPacking(PackerAction a) {
    return a == PackerAction::Add || a == PackerAction::Move;
}

// A name relative to a folder: no leading "/", no empty, "." or ".."
// component, no NUL; in a list file also no line break.
bool IsPlainRelativeName(std::string_view name, bool listLine) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\0') != std::string_view::npos)
        return false;
    if (listLine && name.find_first_of("\r\n") != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// An entry as listed ("\"-separated, a directory with a trailing "\") in
// the packers' "/" form; `isDir` tells whether it was a directory.
std::string EntryToSlashes(const std::string &entry, bool &isDir) {
    std::string s = entry;
    std::replace(s.begin(), s.end(), '\\', '/');
    isDir = !s.empty() && s.back() == '/';
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// A name the pattern matcher of zip and unzip reads back as itself.
std::string EscapeZipPattern(const std::string &name) {
    std::string out;
    for (char c : name) {
        if (c == '\\' || c == '*' || c == '?' || c == '[')
            out += '\\';
        out += c;
    }
    return out;
}

// A name that cannot be taken for a switch where the packer takes names
// relative to its working folder.
std::string NotASwitch(const std::string &name) {
    return name[0] == '-' ? "./" + name : name;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

const TextSetting &CommandSetting(int type, PackerAction action) {
    switch (type) {
    case PACKER_ZIP:
        return IsPacking(action) || action == PackerAction::Delete ? ZipPackerCommand
                                                                   : ZipUnpackerCommand;
    case PACKER_ARJ:
        return ArjPackerCommand;
    case PACKER_LZH:
        return LhaPackerCommand;
    case PACKER_RAR:
        return RarPackerCommand;
    case PACKER_UC2:
        return Uc2PackerCommand;
    default:
        return AcePackerCommand;
    }
}

// The names to pack: each as given, except that a folder stands for the
// files directly in it when not recursing, and, for packers that do not
// walk folders themselves (`walk`), for every file below it. A folder the
// packer walks itself is marked with a trailing "/".
std::vector<std::string> NamesToPack(const PackerJob &job, bool walk) {
    std::vector<std::string> out;
    for (const std::string &name : job.names) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::path(job.folder) / name;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(full, ec))) {
            out.push_back(name);
            continue;
        }
        if (job.recurse && !walk) {
            out.push_back(name + "/");
            continue;
        }
        std::vector<std::string> files;
        const auto take = [&](const std::filesystem::directory_entry &e) {
            std::error_code fec;
            if (e.is_regular_file(fec) && !e.is_symlink(fec))
                files.push_back(name + "/" + e.path().lexically_relative(full).string());
        };
        if (job.recurse)
            for (std::filesystem::recursive_directory_iterator it(full, ec), end; !ec && it != end;
                 it.increment(ec))
                take(*it);
        else
            for (std::filesystem::directory_iterator it(full, ec), end; !ec && it != end;
                 it.increment(ec))
                take(*it);
        std::sort(files.begin(), files.end());
        out.insert(out.end(), files.begin(), files.end());
    }
    return out;
}

std::string NoSlash(std::string name) {
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

struct Builder {
    const PackerJob &job;
    const std::string &listFile;
    PackerLine &line;
    std::vector<std::string> &argv = line.command.argv;
    int type = CanonicalType(job.packerType);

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

    // The entries an unpack, test or delete names, in "/" form: plain
    // relative names, directories marked.
    struct Entry {
        std::string name;
        bool dir;
    };
    int Entries(std::vector<Entry> &out, bool listLines) const {
        for (const std::string &e : job.names) {
            Entry entry;
            entry.name = EntryToSlashes(e, entry.dir);
            if (!IsPlainRelativeName(entry.name, listLines))
                return texts::kNotPlainNameForPacker;
            out.push_back(entry);
        }
        return 0;
    }

    int Zip() {
        if (IsPacking(job.action)) {
            if (job.recurse)
                Add({"-r"});
            if (!job.keepPaths)
                Add({"-j"});
            if (job.action == PackerAction::Move)
                Add({"-m"});
            // Links are stored as links: followed, a move would delete what
            // they point to, which was never selected.
            Add({"-y"});
            Add({"-nw"}); // names are names, not patterns
            AddSwitches();
            Add({Archive(), "--"});
            for (const std::string &n : NamesToPack(job, false))
                argv.push_back(NoSlash(n));
            return 0;
        }
        std::vector<Entry> entries;
        if (int err = Entries(entries, false))
            return err;
        if (job.action == PackerAction::Delete) {
            Add({"-d"});
            AddSwitches();
            Add({Archive(), "--"});
            for (const Entry &e : entries) {
                argv.push_back(EscapeZipPattern(e.name) + (e.dir ? "/*" : ""));
            }
            return 0;
        }
        if (job.action == PackerAction::Test)
            Add({"-t"});
        else
            Add({job.overwrite ? "-o" : "-n"});
        if (job.action == PackerAction::ExtractFlat)
            Add({"-j"});
        AddSwitches();
        if (!job.password.empty())
            Secret("UNZIP", "-P " + job.password);
        argv.push_back(Archive());
        for (const Entry &e : entries)
            argv.push_back(EscapeZipPattern(e.name) + (e.dir ? "/*" : ""));
        if (job.action != PackerAction::Test)
            Add({"-d", job.folder});
        return 0;
    }

    // ARJ reads "*", "?" and "[" in names as wildcards even from a list
    // file, and a backslash as a folder boundary.
    static bool ArjTakesAsIs(const std::string &name) {
        return name.find_first_of("*?[\\") == std::string::npos;
    }

    int Arj() {
        if (!job.password.empty())
            Secret("ARJ_SW", "-g" + job.password);
        if (IsPacking(job.action)) {
            // Folders are walked here: ARJ's own recursion also takes the
            // files of subfolders that merely share a listed file's name.
            Add({job.action == PackerAction::Move ? "m" : "a", Archive()});
            if (job.hidden)
                Add({"-a"});
            if (!job.keepPaths)
                Add({"-e"});
            AddSwitches();
            for (const std::string &n : NamesToPack(job, true)) {
                if (!ArjTakesAsIs(n))
                    return texts::kPatternName;
                ListLine(n);
            }
            Add({"!" + listFile});
            return 0;
        }
        std::vector<Entry> entries;
        if (int err = Entries(entries, true))
            return err;
        for (const Entry &e : entries) {
            if (!ArjTakesAsIs(e.name))
                return texts::kPatternName;
            ListLine(e.dir ? e.name + "/*" : e.name);
        }
        switch (job.action) {
        case PackerAction::Delete:
            Add({"d", Archive(), "-p1"});
            break;
        case PackerAction::Test:
            Add({"t", Archive()});
            break;
        default:
            Add({job.action == PackerAction::Extract ? "x" : "e", Archive(), WithSlash(job.folder),
                 "-jyc", "-p1"});
            Add({job.overwrite ? "-jyo" : "-n"});
        }
        if (job.askPassword && job.password.empty())
            Add({"-g?"});
        AddSwitches();
        if (!entries.empty())
            Add({"!" + listFile});
        return 0;
    }

    int Lha() {
        if (IsPacking(job.action)) {
            Add({job.action == PackerAction::Move ? "m" : "a"});
            AddSwitches();
            argv.push_back(Archive());
            for (const std::string &n : NamesToPack(job, true))
                argv.push_back(NotASwitch(n));
            return 0;
        }
        std::vector<Entry> entries;
        if (int err = Entries(entries, false))
            return err;
        switch (job.action) {
        case PackerAction::Delete:
            Add({"d"});
            break;
        case PackerAction::Test:
            Add({"t"});
            break;
        default:
            Add({std::string(job.action == PackerAction::Extract ? "x" : "xi") +
                 (job.overwrite ? "f" : "") + "w=" + job.folder});
        }
        AddSwitches();
        argv.push_back(Archive());
        for (const Entry &e : entries)
            argv.push_back(e.name);
        return 0;
    }

    // The words of the job's action from a packer's table, in the order of
    // PackerAction: add, move, extract, extract flat, test, delete.
    void ActionWords(const std::vector<std::vector<std::string>> &table) {
        const std::vector<std::string> &w = table[static_cast<size_t>(job.action)];
        argv.insert(argv.end(), w.begin(), w.end());
    }
    bool Extracting() const {
        return job.action == PackerAction::Extract || job.action == PackerAction::ExtractFlat;
    }

    int Rar() {
        std::vector<Entry> entries;
        if (!IsPacking(job.action))
            if (int err = Entries(entries, false))
                return err;
        const std::string overwrite = job.overwrite ? "-o+" : "-o-";
        ActionWords({{"a", "-c-"},
                     {"m", "-c-"},
                     {"x", "-c-", overwrite},
                     {"e", "-c-", overwrite},
                     {"t"},
                     {"d", "-c-"}});
        if (IsPacking(job.action) && !job.keepPaths)
            Add({"-ep"});
        if (!job.password.empty())
            Secret("RAR", "-p" + job.password);
        else if (job.askPassword)
            Add({"-p"});
        AddSwitches();
        Add({"--", job.archive});
        if (IsPacking(job.action))
            for (const std::string &n : NamesToPack(job, false))
                argv.push_back(NoSlash(n));
        for (const Entry &e : entries) {
            argv.push_back(e.dir ? e.name + "/*" : e.name);
            if (e.dir && job.action == PackerAction::Delete)
                argv.push_back(e.name);
        }
        if (Extracting())
            argv.push_back(WithSlash(job.folder));
        return 0;
    }

    int Ace() {
        std::vector<Entry> entries;
        if (!IsPacking(job.action))
            if (int err = Entries(entries, false))
                return err;
        const std::vector<std::string> overwrite =
            job.overwrite ? std::vector<std::string>{"-y", "-o"} : std::vector<std::string>{};
        std::vector<std::string> x = {"x", "-r"}, e = {"e", "-r"};
        x.insert(x.end(), overwrite.begin(), overwrite.end());
        e.insert(e.end(), overwrite.begin(), overwrite.end());
        ActionWords({{"a", "-f"}, {"m", "-f"}, x, e, {"t"}, {"d", "-f"}});
        if (IsPacking(job.action) && !job.keepPaths)
            Add({"-ep"});
        AddSwitches();
        argv.push_back(Archive());
        if (IsPacking(job.action))
            for (const std::string &n : NamesToPack(job, false))
                argv.push_back(NotASwitch(NoSlash(n)));
        for (const Entry &entry : entries)
            if (!entry.dir)
                argv.push_back(entry.name);
        if (Extracting())
            argv.push_back(WithSlash(job.folder));
        return 0;
    }

    // UC2 takes its work as a script: the command is the program and
    // "@script" (packing: the archive, then "@" and the names).
    int Uc2() {
        if (IsPacking(job.action)) {
            Add({job.action == PackerAction::Move ? "m" : "a", Archive()});
            for (const std::string &n : NamesToPack(job, true)) {
                if (!IsPlainRelativeName(n, true))
                    return texts::kNotPlainNameForPacker;
                ListLine(n);
            }
            Add({"@" + listFile});
            return 0;
        }
        std::vector<Entry> entries;
        if (int err = Entries(entries, true))
            return err;
        // Names inside the archive in UC2's own form, "\"-separated.
        for (Entry &e : entries)
            std::replace(e.name.begin(), e.name.end(), '/', '\\');
        const std::string &a = job.archive;
        if (job.action == PackerAction::Test) {
            ListLine("T " + a);
        } else if (job.action == PackerAction::Delete) {
            bool dirsDone = false, filesStarted = false;
            for (const Entry &e : entries)
                if (e.dir) {
                    if (!dirsDone)
                        ListLine("ds " + a);
                    dirsDone = true;
                    ListLine(e.name + "\\*.*");
                }
            for (const Entry &e : entries)
                if (!e.dir) {
                    if (!filesStarted)
                        ListLine((dirsDone ? "& ds " : "ds ") + a);
                    filesStarted = true;
                    ListLine(e.name);
                }
            if (dirsDone)
                ListLine("& $RED " + a);
        } else {
            const bool force = job.overwrite;
            const std::string target = WithSlash(job.folder);
            bool dirsDone = false, filesStarted = false;
            for (const Entry &e : entries)
                if (e.dir) {
                    if (!dirsDone)
                        ListLine((force ? "ESF " : "ES ") + a + " ##" + target);
                    dirsDone = true;
                    ListLine(e.name + "\\*.*");
                }
            for (const Entry &e : entries)
                if (!e.dir) {
                    if (!filesStarted) {
                        const bool withPaths = job.action == PackerAction::Extract &&
                                               e.name.find('\\') != std::string::npos;
                        ListLine(std::string(dirsDone ? "& " : "") + (force ? "EF " : "E ") + a +
                                 (withPaths ? " ##" : " #") + target);
                    }
                    filesStarted = true;
                    ListLine("   " + e.name);
                }
            if (entries.empty())
                ListLine((force ? "ESF " : "ES ") + a + " ##" + target);
        }
        Add({"@" + listFile});
        return 0;
    }
};

} // namespace

int BuildPackerLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    line = PackerLine();
    Builder b{job, listFile, line};
    const std::vector<std::string> command =
        SplitCommandWords(CommandSetting(b.type, job.action).Value());
    if (command.empty())
        return texts::kNoPackerCommand;
    b.argv = command;
    if (IsPacking(job.action) || job.action == PackerAction::Delete) {
        if (job.names.empty())
            return texts::kNoNamesForPacker;
    }
    if (IsPacking(job.action))
        for (const std::string &n : job.names)
            if (!IsPlainRelativeName(n, b.type == PACKER_ARJ || b.type == PACKER_UC2))
                return texts::kNotPlainNameForPacker;
    int err = texts::kNoPackerCommand;
    switch (b.type) {
    case PACKER_ZIP:
        err = b.Zip();
        break;
    case PACKER_ARJ:
        err = b.Arj();
        break;
    case PACKER_LZH:
        err = b.Lha();
        break;
    case PACKER_RAR:
        err = b.Rar();
        break;
    case PACKER_UC2:
        err = b.Uc2();
        break;
    case PACKER_ACE:
        err = b.Ace();
        break;
    default:
        break;
    }
    if (err != 0)
        line = PackerLine();
    return err;
}

int PackerDirection(const PackerJob &job) {
    const int type = CanonicalType(job.packerType);
    return IsPacking(job.action) || job.action == PackerAction::Delete ? type : 1000 + type;
}

void DeletePackerListFile(const std::string &listFile) {
    if (!listFile.empty())
        ::unlink(listFile.c_str());
}

PackerOutcome RunPackerJob(const PackerJob &job, HWND owner, HWND progress) {
    PackerOutcome out;
    out.spawnResult = SPAWN_OTHER_ERROR;
    const int direction = PackerDirection(job);
    const std::string caption = PackerErrorCaption(direction);
    const std::string work = MakeNumberedWorkDir();
    std::string workLinux;
    if (work.empty() || !ProgramToLinux(work, workLinux)) {
        MessageBox(owner, TextById(texts::kListNotWritten), caption, MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    const std::string listFile = WithSlash(workLinux) + "CMD.LST";
    PackerLine line;
    int err = BuildPackerLine(job, listFile, line);
    if (err == 0 && !line.listText.empty()) {
        std::ofstream list(listFile, std::ios::binary | std::ios::trunc);
        list << line.listText;
        list.close();
        if (!list)
            err = texts::kListNotWritten;
    }
    if (err != 0) {
        RemoveDirectoryTree(work);
        MessageBox(owner, TextById(err), caption, MB_OK | MB_ICONEXCLAMATION);
        return out;
    }
    line.command.workDir = IsPacking(job.action) ? job.folder : workLinux;
    out = RunPacker(line.command, CanonicalType(job.packerType), owner, progress);
    DeletePackerListFile(listFile);
    RemoveDirectoryTree(work);
    if (out.spawnResult == SPAWN_STARTED)
        ShowPackerError(owner, direction, out.exitCode);
    return out;
}

void SplitPackerSwitches(const std::string &text, std::string &name,
                         std::vector<std::string> &switches) {
    switches.clear();
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        name.clear();
        return;
    }
    std::string rest;
    if (text[start] == '"') {
        const size_t close = text.find('"', start + 1);
        if (close == std::string::npos) {
            name = text.substr(start + 1);
            return;
        }
        name = text.substr(start + 1, close - start - 1);
        rest = text.substr(close + 1);
    } else {
        std::string whole = text.substr(start);
        std::string linux;
        std::error_code ec;
        if (!ProgramToLinux(whole, linux))
            linux = whole;
        if (std::filesystem::exists(linux, ec)) {
            name = whole;
            return;
        }
        size_t cut = std::string::npos;
        for (size_t i = 0; i + 2 < whole.size(); ++i)
            if (whole[i] == ' ' && (whole[i + 1] == '-' || whole[i + 1] == '/') &&
                whole[i + 2] != ' ') {
                cut = i;
                break;
            }
        name = whole.substr(0, cut);
        if (cut != std::string::npos)
            rest = whole.substr(cut);
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    switches = SplitCommandWords(rest);
}

bool CheckUc2Version(HWND owner, const std::string &uc2Command) {
    const std::vector<std::string> words = SplitCommandWords(uc2Command);
    if (words.empty())
        return false;
    std::string program = words[0];
    if (program.find('/') == std::string::npos)
        program = FindProgramOnPath(program);
    std::error_code ec;
    if (program.empty() || std::filesystem::file_size(program, ec) != kUc2Version1Size || ec)
        return false;
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(owner, TextById(texts::kUc2TooOld), kProductCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}
