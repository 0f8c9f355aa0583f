// The ZIP format's descriptor and the lines of zip and unzip (see
// archiveformat.h). zip takes names as arguments (-nw: names, not
// patterns); unzip reads patterns, so names are escaped for it.
#include "archive/zip/zipdescriptor.h"

#include "archive/packerline.h"
#include "archive/zip/zipreader.h"
#include "shared/textids.h"

namespace {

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

int ZipLine(const PackerJob &job, const std::string &listFile, PackerLine &line) {
    PackerLineBuilder b{job, listFile, line};
    if (b.Packing()) {
        if (job.recurse)
            b.Add({"-r"});
        if (!job.keepPaths)
            b.Add({"-j"});
        if (job.action == PackerAction::Move)
            b.Add({"-m"});
        // Links are stored as links: followed, a move would delete what
        // they point to, which was never selected.
        b.Add({"-y"});
        b.Add({"-nw"}); // names are names, not patterns
        b.AddSwitches();
        b.Add({b.Archive(), "--"});
        for (const std::string &n : NamesToPack(job, false))
            b.argv.push_back(NoSlash(n));
        return 0;
    }
    std::vector<PackerLineBuilder::Entry> entries;
    if (int err = b.Entries(entries, false))
        return err;
    if (job.action == PackerAction::Delete) {
        b.Add({"-d"});
        b.AddSwitches();
        b.Add({b.Archive(), "--"});
        for (const auto &e : entries) {
            b.argv.push_back(EscapeZipPattern(e.name) + (e.dir ? "/*" : ""));
        }
        return 0;
    }
    if (job.action == PackerAction::Test)
        b.Add({"-t"});
    else
        b.Add({job.overwrite ? "-o" : "-n"});
    if (job.action == PackerAction::ExtractFlat)
        b.Add({"-j"});
    b.AddSwitches();
    if (!job.password.empty())
        b.Secret("UNZIP", "-P " + job.password);
    b.argv.push_back(b.Archive());
    for (const auto &e : entries)
        b.argv.push_back(EscapeZipPattern(e.name) + (e.dir ? "/*" : ""));
    if (job.action != PackerAction::Test)
        b.Add({"-d", job.folder});
    return 0;
}

// zip's exit codes, and unzip's.
constexpr ExitCodeText kZipExits[] = {
    {1, 1, texts::kInvalidFileName},      {2, 3, texts::kArchiveError},
    {4, 11, texts::kPackerNoMemory},      {12, 12, texts::kNoFilesFoundInArchive},
    {13, 13, texts::kPackerFileNotFound}, {14, 14, texts::kWriteErrorDiskFull},
    {15, 15, texts::kArchiveReadOnly},    {16, 16, texts::kWrongParameters},
    {17, 17, texts::kTooManyFilesOpen},   {18, 18, texts::kCannotOpenFile},
    {255, 255, texts::kPackerUserAbort},
};
constexpr ExitCodeText kUnzipExits[] = {
    {1, 1, texts::kPossibleCrcError},        {2, 3, texts::kArchiveError},
    {51, 51, texts::kArchiveError},          {4, 8, texts::kPackerNoMemory},
    {9, 9, texts::kPackerFileNotFound},      {10, 10, texts::kWrongParameters},
    {11, 11, texts::kNoFilesFoundInArchive}, {50, 50, texts::kWriteErrorDiskFull},
    {255, 255, texts::kPackerUserAbort},
};

} // namespace

const ArchiveFormat &ZipFormat() {
    static const ArchiveFormat format = [] {
        ArchiveFormat f;
        f.type = PACKER_ZIP;
        f.name = "zip";
        f.extension = "zip";
        f.abilities = FORMAT_LIST | FORMAT_UNPACK | FORMAT_TEST | FORMAT_PACK | FORMAT_DELETE |
                      FORMAT_PASSWORD | FORMAT_DECRYPT | FORMAT_VOLUMES | FORMAT_SFX |
                      FORMAT_PACK_INTO_FOLDER;
        f.reader = &TheZipReader();
        f.packExits = {"zip", kZipExits};
        f.unpackExits = {"UNZIP", kUnzipExits};
        f.packerLine = ZipLine;
        f.packerCommand = &ZipPackerCommand;
        f.unpackerCommand = &ZipUnpackerCommand;
        f.unpackInside = &InternalUnzip;
        return f;
    }();
    return format;
}
