// The RAR format's descriptor and the lines of the rar program (see
// archiveformat.h): names as arguments behind "--", the password through
// the environment.
#include "archive/rar/rardescriptor.h"

#include "archive/packerline.h"
#include "archive/rar/rarreader.h"
#include "shared/textids.h"

namespace {

bool NamesUnar(const std::vector<std::string> &argv) {
    if (argv.empty())
        return false;
    const size_t slash = argv[0].rfind('/');
    return argv[0].substr(slash == std::string::npos ? 0 : slash + 1) == "unar";
}

// unar unpacks with the stored paths (a flat run is flattened by its caller)
// and never asks; lsar beside it tests. Neither takes a password from its
// environment, so an encrypted archive is refused rather than have the
// password on a command line.
int UnarLine(const PackerJob &job, const std::vector<PackerLineBuilder::Entry> &entries,
             PackerLineBuilder &b) {
    if (!job.password.empty() || job.askPassword)
        return texts::kPackerNoPassword;
    if (job.action == PackerAction::Test) {
        const size_t slash = b.argv[0].rfind('/');
        b.argv = {slash == std::string::npos ? "lsar" : b.argv[0].substr(0, slash + 1) + "lsar",
                  "-t"};
        b.Add({"--", job.archive});
        return 0;
    }
    b.Add({"-q", "-D", job.overwrite ? "-f" : "-s", "-o", WithSlash(job.folder)});
    b.AddSwitches();
    b.Add({"--", job.archive});
    for (const auto &e : entries)
        b.argv.push_back(e.dir ? e.name + "/*" : e.name);
    return 0;
}

int RarLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    std::vector<PackerLineBuilder::Entry> entries;
    if (!b.Packing())
        if (int err = b.Entries(entries, false))
            return err;
    if (!b.Packing() && job.action != PackerAction::Delete && NamesUnar(b.argv))
        return UnarLine(job, entries, b);
    const std::string overwrite = job.overwrite ? "-o+" : "-o-";
    b.ActionWords({{"a", "-c-"},
                   {"m", "-c-"},
                   {"x", "-c-", overwrite},
                   {"e", "-c-", overwrite},
                   {"t"},
                   {"d", "-c-"}});
    if (b.Packing() && !job.keepPaths)
        b.Add({"-ep"});
    if (!job.password.empty())
        b.Secret("RAR", "-p" + job.password);
    else if (job.askPassword)
        b.Add({"-p"});
    b.AddSwitches();
    b.Add({"--", job.archive});
    if (b.Packing())
        for (const std::string &n : NamesToPack(job, false))
            b.argv.push_back(NoSlash(n));
    for (const auto &e : entries) {
        b.argv.push_back(e.dir ? e.name + "/*" : e.name);
        if (e.dir && job.action == PackerAction::Delete)
            b.argv.push_back(e.name);
    }
    if (b.Extracting())
        b.argv.push_back(WithSlash(job.folder));
    return 0;
}

// Without a console nobody could answer the packer's own question: an
// existing file is kept unless overwriting was chosen.
std::vector<std::string> RarWholeUnpack(bool pathNames, bool overwrite) {
    return {pathNames ? "x" : "e", "-c-", overwrite ? "-o+" : "-o-"};
}

std::string RarVolumes(const std::string &size) {
    if (size.empty())
        return " -v";
    return " -v" + size +
           (size == "1440" || size == "1200" || size == "720" || size == "360" ? "f" : "k");
}

constexpr ExitCodeText kRarExits[] = {
    {3, 3, texts::kCrcArchiveCorrupted}, {4, 4, texts::kCannotOpenFile},
    {6, 6, texts::kCannotOpenFile},      {5, 5, texts::kWriteErrorDiskFull},
    {7, 7, texts::kWrongParameters},     {8, 8, texts::kPackerNoMemory},
    {255, 255, texts::kPackerUserAbort},
};

} // namespace

const ArchiveFormat &RarFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_RAR;
        f.name = "rar";
        f.extension = "rar";
        f.abilities = FORMAT_LIST | FORMAT_PACK | FORMAT_DELETE | FORMAT_PASSWORD | FORMAT_VOLUMES |
                      FORMAT_SFX | FORMAT_UNPACK_WHOLE;
        f.reader = &TheRarReader();
        f.packExits = f.unpackExits = {"rar", kRarExits};
        f.packerLine = RarLine;
        f.packerCommand = f.unpackerCommand = &RarPackerCommand;
        f.wholeUnpackKey = "RAR";
        f.wholeUnpackSwitches = RarWholeUnpack;
        f.sfxSwitch = " -sfx";
        f.volumeSwitches = RarVolumes;
        return f;
    }();
    return format;
}
