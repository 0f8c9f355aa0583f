// The ACE format's descriptor and the lines of the ace program (see
// archiveformat.h): names as arguments.
#include "archive/ace/acedescriptor.h"

#include "archive/ace/acereader.h"
#include "archive/packerline.h"
#include "shared/textids.h"

namespace {

// Builds the argument list in a fixed order: action words, switches, archive, names, then the
// target folder when extracting. A non-zero result from collecting the entries is returned before
// any word is added; otherwise the result is 0.
int AceLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    std::vector<PackerLineBuilder::Entry> entries;
    if (!b.Packing())
        if (int err = b.Entries(entries, false))
            return err;
    // Joined only to the two extraction word lists below, so "x" becomes x -r -y -o when
    // overwriting and stays x -r when not.
    const std::vector<std::string> overwrite =
        job.overwrite ? std::vector<std::string>{"-y", "-o"} : std::vector<std::string>{};
    std::vector<std::string> x = {"x", "-r"}, e = {"e", "-r"};
    x.insert(x.end(), overwrite.begin(), overwrite.end());
    e.insert(e.end(), overwrite.begin(), overwrite.end());
    b.ActionWords({{"a", "-f"}, {"m", "-f"}, x, e, {"t"}, {"d", "-f"}});
    if (b.Packing() && !job.keepPaths)
        b.Add({"-ep"});
    b.AddSwitches();
    b.argv.push_back(b.Archive());
    if (b.Packing())
        for (const std::string &n : NamesToPack(job, false))
            b.argv.push_back(NotASwitch(NoSlash(n)));
    // Folder entries are left out, so only files are named. When packing, the list is still empty
    // and this adds nothing.
    for (const auto &entry : entries)
        if (!entry.dir)
            b.argv.push_back(entry.name);
    if (b.Extracting())
        b.argv.push_back(WithSlash(job.folder));
    return 0;
}

// With both flags set this gives x -r -y -o, the same words AceLine uses to extract, so change the
// two together.
std::vector<std::string> AceWholeUnpack(bool pathNames, bool overwrite) {
    std::vector<std::string> words = {pathNames ? "x" : "e", "-r"};
    if (overwrite) {
        words.push_back("-y");
        words.push_back("-o");
    }
    return words;
}

// The leading space separates the switch from the text before it: "1440" gives " -v1440".
std::string AceVolumes(const std::string &size) {
    return " -v" + size;
}

constexpr ExitCodeText kAceExits[] = {
    {1, 1, texts::kPackerNoMemory},      {2, 2, texts::kWrongParameters},
    {8, 8, texts::kWrongParameters},     {3, 3, texts::kPackerFileNotFound},
    {4, 4, texts::kWriteErrorDiskFull},  {5, 5, texts::kCannotOpenFile},
    {6, 6, texts::kCannotReadFile},      {9, 9, texts::kCrcArchiveCorrupted},
    {255, 255, texts::kPackerUserAbort},
};

} // namespace

// The descriptor is filled in once, on the first call, and later calls return the same object.
const ArchiveFormat &AceFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_ACE;
        f.name = "ace";
        f.extension = "ace";
        f.abilities = FORMAT_LIST | FORMAT_PACK | FORMAT_DELETE | FORMAT_VOLUMES | FORMAT_SFX |
                      FORMAT_UNPACK_WHOLE;
        f.reader = &TheAceReader();
        f.packExits = f.unpackExits = {"ace", kAceExits};
        f.packerLine = AceLine;
        f.packerCommand = f.unpackerCommand = &AcePackerCommand;
        f.wholeUnpackKey = "ACE";
        f.wholeUnpackSwitches = AceWholeUnpack;
        f.sfxSwitch = " -sfx";
        f.volumeSwitches = AceVolumes;
        return f;
    }();
    return format;
}
