// Unpacking the chosen entries of an archive panel: files and whole folders
// out of archives made by the packers and of the sample archives, an
// archive rewritten after it was listed, names that try to leave the target
// folder, and the temporary copy of one entry.
#include "archive/archiveformat.h"
#include "archive/archivetestutil.h"
#include "archive/arjlzhbind.h"
#include "archive/commands/archivecommands.h"
#include "archive/commands/archiveextract.h"
#include "archive/packersettings.h"
#include "archive/tempdirs.h"
#include "panel/selection.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "testutil/fixtures.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

using qvarc::ArchiveTest;

using qvtest::kFixtures;

struct Recorder : DialogProvider {
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return req.kind == DialogKind::ButtonBox ? 2 : IDOK;
    }
};

std::map<std::string, std::string> FilesWithModes(const std::string &dir) {
    return qvtest::FilesBelow(dir, true);
}

class ExtractChosenTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ResetArjLzhBinding();
        SetDialogProvider(&dialogs_);
        qvarc::MakeSourceTree(root_);
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        ResetArjLzhBinding();
        ArchiveTest::TearDown();
    }
    std::string Pack(const std::string &cmd, const std::string &archive) {
        int status = 0;
        qvtest::Shell("cd '" + root_ + "/src' && " + cmd + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << cmd;
        return Program(archive);
    }
    // Unpacks into a fresh folder root/<out>; the files found there.
    std::map<std::string, std::string> Extract(const std::string &archive, const std::string &inner,
                                               const std::vector<ArchiveChoice> &choices,
                                               const std::string &out, bool keepPaths = true,
                                               int *result = nullptr) {
        ::mkdir((root_ + "/" + out).c_str(), 0755);
        uint32_t flags = 0;
        const int r =
            ExtractChosenEntries(archive, inner, choices, Program(out), keepPaths, flags, 0);
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r, 0) << archive;
        return FilesWithModes(root_ + "/" + out);
    }
    // What unzip -p gives for the entry, byte for byte.
    std::string Unzipped(const std::string &zip, const std::string &entry) {
        const std::string out = root_ + "/unzip-p.out";
        qvtest::Shell("unzip -p '" + zip + "' '" + entry + "' > '" + out + "'");
        return qvtest::ReadFile(out);
    }
    std::string Source(const std::string &rel) { return qvtest::ReadFile(root_ + "/src/" + rel); }
    Recorder dialogs_;
};

// Selected files and folders out of archives of each packer equal the packed
// files (and, for ZIP, what unzip -p gives).
TEST_F(ExtractChosenTest, SelectedFilesAndFoldersOfEachPacker) {
    struct Case {
        const char *pack, *archive;
    } cases[] = {
        {"zip -qr ../t.zip a.txt mixed.txt empty sub", "t.zip"},
        {"arj a -y ../t.arj a.txt mixed.txt empty sub/r.bin sub/deeper/rep.txt", "t.arj"},
        {"jlha a ../t.lzh a.txt mixed.txt empty sub/r.bin sub/deeper/rep.txt", "t.lzh"},
    };
    for (const Case &c : cases) {
        const std::string archive = Pack(c.pack, c.archive);
        const std::string out = std::string("out-") + c.archive;
        const auto files = Extract(archive, "", {{"a.txt", false}, {"sub", true}}, out);
        EXPECT_EQ(files.count("mixed.txt"), 0u) << c.archive;
        ASSERT_EQ(files.count("a.txt"), 1u) << c.archive;
        EXPECT_EQ(files.at("a.txt"), Source("a.txt")) << c.archive;
        for (const char *rel : {"sub/r.bin", "sub/deeper/rep.txt"}) {
            ASSERT_EQ(files.count(rel), 1u) << c.archive << " " << rel;
            EXPECT_EQ(files.at(rel), Source(rel)) << c.archive << " " << rel;
        }
        // Inside the folder "sub" of the panel: paths start below it.
        const auto inner = Extract(archive, "sub", {{"deeper", true}}, out + "-inner");
        ASSERT_EQ(inner.count("deeper/rep.txt"), 1u) << c.archive;
        EXPECT_EQ(inner.at("deeper/rep.txt"), Source("sub/deeper/rep.txt"));
        EXPECT_EQ(inner.count("sub/"), 0u);
        // Without paths every file lands under its own name.
        const auto flat = Extract(archive, "", {{"sub", true}}, out + "-flat", false);
        EXPECT_EQ(flat.count("rep.txt"), 1u) << c.archive;
        EXPECT_EQ(flat.count("r.bin"), 1u) << c.archive;
        EXPECT_EQ(flat.count("sub/"), 0u) << c.archive;
    }
    EXPECT_EQ(qvtest::ReadFile(root_ + "/out-t.zip/sub/r.bin"),
              Unzipped(root_ + "/t.zip", "sub/r.bin"));
}

// With its switch for unpacking inside the program off, a format's entries
// go to its external unpacker (a wrapper that notes each run and hands on
// to the real program); with it on, the packer is never started.
TEST_F(ExtractChosenTest, TheInternalUnpackerSwitchSendsEntriesToThePacker) {
    struct Case {
        const char *pack, *archive, *program;
        SwitchSetting *inside;
        TextSetting *command;
    } cases[] = {
        {"zip -qr ../t.zip a.txt sub", "t.zip", "unzip", &InternalUnzip, &ZipUnpackerCommand},
        {"arj a -y ../t.arj a.txt sub/r.bin", "t.arj", "arj", &InternalUnarj, &ArjPackerCommand},
        {"jlha a ../t.lzh a.txt sub/r.bin", "t.lzh", "jlha", &InternalUnlzh, &LhaPackerCommand},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = Pack(c.pack, c.archive);
        const std::string runs = root_ + "/runs-" + c.archive;
        const std::string wrapper = root_ + "/wrap-" + std::string(c.program);
        qvtest::WriteFile(wrapper,
                          "#!/bin/sh\necho run >> '" + runs + "'\nexec " + c.program + " \"$@\"\n");
        ::chmod(wrapper.c_str(), 0755);
        const std::string savedCommand = c.command->Value();
        *c.command = wrapper;
        for (const bool inside : {true, false}) {
            *c.inside = inside;
            EXPECT_EQ(FormatUnpacksInside(GetArchiveType(archive)), inside);
            const std::string out = std::string("sw-") + (inside ? "in-" : "out-") + c.archive;
            const auto files = Extract(archive, "", {{"a.txt", false}}, out);
            ASSERT_EQ(files.count("a.txt"), 1u);
            EXPECT_EQ(files.at("a.txt"), Source("a.txt"));
            EXPECT_EQ(qvtest::ReadFile(runs).empty(), inside) << qvtest::ReadFile(runs);
        }
        *c.inside = true;
        *c.command = savedCommand;
    }
}

// The sample ZIP archives, read where they lie: every file unpacked equals
// unzip -p of the same entry.
TEST_F(ExtractChosenTest, SampleZipArchivesEqualUnzip) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    int compared = 0;
    for (const auto &[sample, expected] : qvarc::ExpectedListings("zip")) {
        const std::string linux = kFixtures + "/zip/" + sample;
        bool plain = sample.find("truncated") == std::string::npos;
        for (const qvarc::Expected &e : expected)
            plain = plain && (e.flags.empty() || (std::stoul(e.flags, nullptr, 16) & 1) == 0);
        int status = 0;
        qvtest::Shell("unzip -tqq '" + linux + "' >/dev/null 2>&1", &status);
        if (!plain || status != 0)
            continue;
        std::vector<ArchiveChoice> top;
        for (const ArchiveEntry &e : qvarc::List(LinuxToProgram(linux))) {
            const std::string first = e.name.substr(0, e.name.find('\\'));
            const bool dir = first.size() < e.name.size();
            bool seen = false;
            for (const ArchiveChoice &c : top)
                seen = seen || c.name == first;
            if (!seen && !first.empty())
                top.push_back({first, dir});
        }
        const std::string out = "sample-" + sample;
        int result = 0;
        const auto files = Extract(LinuxToProgram(linux), "", top, out, true, &result);
        if (result == 1)
            continue; // a method unpacked only by the outside packers
        for (const auto &[rel, content] : files) {
            // unzip matches names by the locale's characters: ASCII names only.
            bool ascii = true;
            for (const char c : rel)
                ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            if (rel.back() == '/' || !ascii)
                continue;
            EXPECT_EQ(content, Unzipped(linux, rel)) << sample << " " << rel;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// The archive is rewritten between the panel's listing and the copy: what
// is unpacked is the new content, found by a fresh listing.
TEST_F(ExtractChosenTest, ArchiveRewrittenAfterListingUnpacksTheNewContent) {
    const std::string archive = Pack("zip -q ../t.zip a.txt mixed.txt", "t.zip");
    const auto before = qvarc::List(archive);
    ASSERT_EQ(before.size(), 2u);
    // New content of another length in front, so every old offset is stale.
    qvtest::WriteFile(root_ + "/src/a.txt", std::string(70000, 'n'));
    qvtest::Shell("cd '" + root_ + "/src' && rm ../t.zip && zip -q ../t.zip empty a.txt mixed.txt");
    const auto files = Extract(archive, "", {{"mixed.txt", false}, {"a.txt", false}}, "out");
    EXPECT_EQ(files.at("a.txt"), std::string(70000, 'n'));
    EXPECT_EQ(files.at("mixed.txt"), Source("mixed.txt"));
    // An entry the new archive no longer holds is simply not there.
    qvtest::Shell("cd '" + root_ + "/src' && rm ../t.zip && zip -q ../t.zip empty");
    const auto none = Extract(archive, "", {{"a.txt", false}}, "out2");
    EXPECT_TRUE(none.empty());
}

// Names that lead out of the target: a leading "../" is dropped as the panel
// shows the name; a ".." inside the name is refused and reported, and
// nothing is written outside the target folder.
TEST_F(ExtractChosenTest, NamesLeadingOutOfTheTargetLandBelowItOrAreRefused) {
    const std::string zipPath = root_ + "/evil.zip";
    int status = 0;
    qvtest::Shell("python3 -c \"import zipfile,sys\n"
                  "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                  "z.writestr('../up.txt','up')\n"
                  "z.writestr('ok/../../../outside.txt','bad')\n"
                  "z.writestr('ok/fine.txt','fine')\n"
                  "z.writestr('/abs.txt','abs')\n"
                  "z.close()\" '" +
                      zipPath + "'",
                  &status);
    ASSERT_EQ(status, 0);
    ::mkdir((root_ + "/deep").c_str(), 0755);
    ::mkdir((root_ + "/deep/er").c_str(), 0755);
    uint32_t flags = 0;
    const int r = ExtractChosenEntries(Program("evil.zip"), "",
                                       {{"up.txt", false}, {"ok", true}, {"abs.txt", false}},
                                       Program("deep/er"), true, flags, 0);
    EXPECT_EQ(r, 0);
    const auto files = FilesWithModes(root_ + "/deep");
    EXPECT_EQ(files.at("er/up.txt"), "up");
    EXPECT_EQ(files.at("er/abs.txt"), "abs");
    EXPECT_EQ(files.at("er/ok/fine.txt"), "fine");
    EXPECT_FALSE(PathExists(Program("outside.txt")));
    for (const auto &[rel, content] : files)
        EXPECT_NE(content, "bad") << rel;
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find("ok\\..\\..\\..\\outside.txt"), std::string::npos)
        << dialogs_.asked[0].text;
}

// One entry into a folder of its own in the work folder; a second copy of
// the same name never writes over the first.
TEST_F(ExtractChosenTest, TemporaryCopiesGetFoldersOfTheirOwn) {
    const std::string archive = Pack("zip -qr ../t.zip a.txt sub", "t.zip");
    std::string first, second;
    const std::string a = ExtractToTemp(archive, "sub\\deeper\\rep.txt", first, 0);
    const std::string b = ExtractToTemp(archive, "sub\\deeper\\rep.txt", second, 0);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(JoinPath(GetTempDirName(), first), a);
    std::string linux;
    ASSERT_TRUE(FsToLinux(a, linux));
    EXPECT_EQ(qvtest::ReadFile(linux), Source("sub/deeper/rep.txt"));
    std::string none;
    EXPECT_TRUE(ExtractToTemp(archive, "nothing.txt", none, 0).empty());
    EXPECT_TRUE(none.empty());
    ASSERT_EQ(dialogs_.asked.size(), 1u);
}

} // namespace

namespace {

// Unpacking an archive panel's selection works on the panel its request
// names: with a folder panel active and the dragged-from archive panel
// named, the archive's selected entry is unpacked and nothing of the active
// panel's selection.
TEST_F(ExtractChosenTest, TheSelectionOfTheRequestsPanelIsUnpacked) {
    qvtest::Shell("mkdir -p '" + root_ + "/z' '" + root_ + "/out' && cd '" + root_ +
                  "/z' && echo one > one.txt && echo two > two.txt && zip -q ../a.zip one.txt "
                  "two.txt");
    auto fill = [](int side, const std::string &path, int prefix, const char *name) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        list->Insert(new tfileitem(name, "", 4, 0, 0, 1, 0x20, 0, 0));
        list->ArchivePrefixLen = prefix;
        Panels[side].path = path;
        Panels[side].InstallCollection(std::move(list));
        SelectPanelItem(side, true, 0);
    };
    const std::string archive = Program("a.zip");
    fill(RightSide, archive + "\\", int(archive.size()), "one.txt");
    fill(LeftSide, Program("z"), 0, "two.txt");
    SourceSide = LeftSide;
    ExtractSelectedFiles(RequestForPanel(0, RightSide), Program("out"));
    EXPECT_EQ(Files(root_ + "/out"), (std::map<std::string, std::string>{{"one.txt", "one\n"}}));
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(dialogs_.asked.front().input, root_ + "/out"); // as the user reads it
    ResetPanels();
}

} // namespace
