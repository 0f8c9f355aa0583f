// The UC2 format's descriptor and the lines of the uc program (see
// archiveformat.h). UC2 takes its work as a script: the command is the
// program and "@script" (packing: the archive, then "@" and the names).
#include "archive/uc2/uc2descriptor.h"

#include "archive/packerline.h"
#include "archive/uc2/uc2reader.h"
#include "shared/textids.h"

#include <algorithm>

namespace {

// Translates a packer job into the arguments and script lines of the uc program, and describes the
// UC2 format to the rest of the program. The descriptor carries Uc2Line in its packerLine field;
// Uc2Line returns 0, or a nonzero code when the job cannot be written. For packing, the action and
// the archive are arguments and the script holds just the names; for the other actions the script
// holds the commands too. Folders and files need separate commands there, so the entries are
// walked twice, folders first.
int Uc2Line(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    if (b.Packing()) {
        b.Add({job.action == PackerAction::Move ? "m" : "a", b.Archive()});
        for (const std::string &n : NamesToPack(job, true)) {
            if (!IsPlainPackerName(n, true))
                return texts::kNotPlainNameForPacker;
            b.ListLine(n);
        }
        b.Add({"@" + listFile});
        return 0;
    }
    std::vector<PackerLineBuilder::Entry> entries;
    if (int err = b.Entries(entries, true))
        return err;
    // Names inside the archive in UC2's own form, "\"-separated.
    for (auto &e : entries)
        std::replace(e.name.begin(), e.name.end(), '/', '\\');
    const std::string &a = job.archive;
    if (job.action == PackerAction::Test) {
        b.ListLine("T " + a);
    } else if (job.action == PackerAction::Delete) {
        // The flags make each command line appear once, before the first entry of its kind, and
        // not at all when there is none.
        bool dirsDone = false, filesStarted = false;
        for (const auto &e : entries)
            if (e.dir) {
                if (!dirsDone)
                    b.ListLine("ds " + a);
                dirsDone = true;
                b.ListLine(e.name + "\\*.*");
            }
        for (const auto &e : entries)
            if (!e.dir) {
                // "& " goes only before a command that follows another. Deleting folder docs and
                // file a.txt from x.uc2 gives "ds x.uc2", "docs\*.*", "& ds x.uc2", "a.txt", "&
                // $RED x.uc2".
                if (!filesStarted)
                    b.ListLine((dirsDone ? "& ds " : "ds ") + a);
                filesStarted = true;
                b.ListLine(e.name);
            }
        if (dirsDone)
            b.ListLine("& $RED " + a);
    } else {
        const bool force = job.overwrite;
        const std::string target = WithSlash(job.folder);
        bool dirsDone = false, filesStarted = false;
        for (const auto &e : entries)
            if (e.dir) {
                if (!dirsDone)
                    b.ListLine((force ? "ESF " : "ES ") + a + " ##" + target);
                dirsDone = true;
                b.ListLine(e.name + "\\*.*");
            }
        for (const auto &e : entries)
            if (!e.dir) {
                if (!filesStarted) {
                    // Settled at the first file, since the command is written once for all of
                    // them. Extracting docs\a.txt without overwriting and without folders gives "E
                    // x.uc2 ##" plus the target, then the indented name.
                    const bool withPaths = job.action == PackerAction::Extract &&
                                           e.name.find('\\') != std::string::npos;
                    b.ListLine(std::string(dirsDone ? "& " : "") + (force ? "EF " : "E ") + a +
                               (withPaths ? " ##" : " #") + target);
                }
                filesStarted = true;
                b.ListLine("   " + e.name);
            }
        // With no entries named, the folder form of the command stands alone, without a name line
        // after it.
        if (entries.empty())
            b.ListLine((force ? "ESF " : "ES ") + a + " ##" + target);
    }
    b.Add({"@" + listFile});
    return 0;
}

constexpr ExitCodeText kUc2Exits[] = {
    {20, 20, texts::kNoFilesFoundInArchive}, {25, 25, texts::kPackerUserAbort},
    {100, 100, texts::kPackerUserAbort},     {170, 170, texts::kPackerUserAbort},
    {80, 80, texts::kPackerFileNotFound},    {130, 130, texts::kPackerFileNotFound},
    {120, 120, texts::kWrongParameters},     {123, 123, texts::kWrongParameters},
    {140, 140, texts::kWrongParameters},     {135, 135, texts::kCannotOpenFile},
    {175, 175, texts::kCannotOpenFile},      {160, 160, texts::kPackerNoMemory},
    {163, 163, texts::kPackerNoMemory},      {165, 165, texts::kPackerNoMemory},
    {200, 200, texts::kArchiveError},
};

} // namespace

const ArchiveFormat &Uc2Format() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_UC2;
        f.name = "uc2";
        f.extension = "uc2";
        f.abilities = FORMAT_LIST | FORMAT_PACK | FORMAT_DELETE | FORMAT_PACK_INTO_FOLDER;
        f.reader = &TheUc2Reader();
        f.packExits = f.unpackExits = {"uc2", kUc2Exits};
        f.packerLine = Uc2Line;
        f.packerCommand = f.unpackerCommand = &Uc2PackerCommand;
        f.namesInListFile = true;
        return f;
    }();
    return format;
}
