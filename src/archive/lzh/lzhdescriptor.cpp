// The LZH format's descriptor and the lines of jlha (see archiveformat.h).
// jlha takes names as arguments; its exit code 1 is a success.
#include "archive/lzh/lzhdescriptor.h"

#include "archive/lzh/lzhreader.h"
#include "archive/packerline.h"
#include "shared/textids.h"

namespace {

// Turns a packer job into jlha arguments and describes the LZH format to the rest of the program.
// LzhFormat builds one descriptor on its first call and stores LhaLine in it as the line function.
// Packing lines take their names from the disk, while the other actions take entries that
// PackerLineBuilder::Entries has checked.
int LhaLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    if (b.Packing()) {
        b.Add({job.action == PackerAction::Move ? "m" : "a"});
        b.AddSwitches();
        b.argv.push_back(b.Archive());
        // With `true`, folders are expanded into the files they hold, so an empty folder adds no
        // argument.
        for (const std::string &n : NamesToPack(job, true))
            b.argv.push_back(NotASwitch(n));
        return 0;
    }
    std::vector<PackerLineBuilder::Entry> entries;
    if (int err = b.Entries(entries, false))
        return err;
    switch (job.action) {
    case PackerAction::Delete:
        b.Add({"d"});
        break;
    case PackerAction::Test:
        b.Add({"t"});
        break;
    default:
        // Command, overwrite flag and target form a single argument: Extract with overwriting into
        // /tmp/out gives "xfw=/tmp/out", ExtractFlat without it "xiw=/tmp/out".
        b.Add({std::string(job.action == PackerAction::Extract ? "x" : "xi") +
               (job.overwrite ? "f" : "") + "w=" + job.folder});
    }
    b.AddSwitches();
    b.argv.push_back(b.Archive());
    for (const auto &e : entries)
        b.argv.push_back(e.name);
    return 0;
}

constexpr ExitCodeText kLhaExits[] = {{2, 2, texts::kPackerUserAbort},
                                      {3, 3, texts::kWriteErrorDiskFull}};

} // namespace

const ArchiveFormat &LzhFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_LZH;
        f.name = "lha";
        f.extension = "lzh";
        f.abilities = FORMAT_LIST | FORMAT_UNPACK | FORMAT_TEST | FORMAT_PACK | FORMAT_DELETE;
        f.reader = &TheLzhReader();
        f.packExits = f.unpackExits = {"lha", kLhaExits};
        f.packerLine = LhaLine;
        // The descriptor is built once, so it holds the setting's address rather than a copy of
        // its text.
        f.packerCommand = f.unpackerCommand = &LhaPackerCommand;
        f.successExit = 1;
        f.unpackInside = &InternalUnlzh;
        return f;
    }();
    return format;
}
