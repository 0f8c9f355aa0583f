// The ARJ format's descriptor and the lines of arj (see archiveformat.h).
// arj reads its names from a list file "!list", one name a line.
#include "archive/arj/arjdescriptor.h"

#include "archive/arj/arjreader.h"
#include "archive/packerline.h"
#include "shared/textids.h"

namespace {

// ARJ reads "*", "?" and "[" in names as wildcards even from a list
// file, and a backslash as a folder boundary.
bool ArjTakesAsIs(const std::string &name) {
    return name.find_first_of("*?[\\") == std::string::npos;
}

int ArjLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    if (!job.password.empty())
        b.Secret("ARJ_SW", "-g" + job.password);
    if (b.Packing()) {
        // Folders are walked here: ARJ's own recursion also takes the
        // files of subfolders that merely share a listed file's name.
        b.Add({job.action == PackerAction::Move ? "m" : "a", b.Archive()});
        if (job.hidden)
            b.Add({"-a"});
        if (!job.keepPaths)
            b.Add({"-e"});
        b.AddSwitches();
        for (const std::string &n : NamesToPack(job, true)) {
            if (!ArjTakesAsIs(n))
                return texts::kPatternName;
            b.ListLine(n);
        }
        b.Add({"!" + listFile});
        return 0;
    }
    std::vector<PackerLineBuilder::Entry> entries;
    if (int err = b.Entries(entries, true))
        return err;
    for (const auto &e : entries) {
        if (!ArjTakesAsIs(e.name))
            return texts::kPatternName;
        b.ListLine(e.dir ? e.name + "/*" : e.name);
    }
    switch (job.action) {
    case PackerAction::Delete:
        b.Add({"d", b.Archive(), "-p1"});
        break;
    case PackerAction::Test:
        b.Add({"t", b.Archive()});
        break;
    default:
        b.Add({job.action == PackerAction::Extract ? "x" : "e", b.Archive(), WithSlash(job.folder),
               "-jyc", "-p1"});
        b.Add({job.overwrite ? "-jyo" : "-n"});
    }
    if (job.askPassword && job.password.empty())
        b.Add({"-g?"});
    b.AddSwitches();
    if (!entries.empty())
        b.Add({"!" + listFile});
    return 0;
}

std::string ArjVolumes(const std::string &size) {
    return size.empty() ? " -vva" : " -vv" + size;
}

constexpr ExitCodeText kArjExits[] = {
    {1, 1, texts::kPackerFileNotFound},    {3, 3, texts::kCrcArchiveCorrupted},
    {4, 4, texts::kSecurityEnvelopeError}, {5, 5, texts::kWriteErrorDiskFull},
    {6, 6, texts::kCannotOpenFile},        {7, 7, texts::kWrongParameters},
    {8, 8, texts::kPackerNoMemory},
};

} // namespace

const ArchiveFormat &ArjFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_ARJ;
        f.name = "arj";
        f.extension = "arj";
        f.abilities = FORMAT_LIST | FORMAT_UNPACK | FORMAT_TEST | FORMAT_PACK | FORMAT_DELETE |
                      FORMAT_PASSWORD | FORMAT_VOLUMES | FORMAT_SFX;
        f.reader = &TheArjReader();
        f.packExits = f.unpackExits = {"arj", kArjExits};
        f.packerLine = ArjLine;
        f.packerCommand = f.unpackerCommand = &ArjPackerCommand;
        f.namesInListFile = true;
        f.sfxSwitch = " -je";
        f.volumeSwitches = ArjVolumes;
        f.unpackInside = &InternalUnarj;
        return f;
    }();
    return format;
}
