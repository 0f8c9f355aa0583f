// Changing ZIP archives with the program's own writer, checked with Info-ZIP's
// unzip and zipinfo: adding with and without paths, deleting, renaming and
// moving entries inside, moving files in; names from outside; the question
// about an entry that exists; and what a kill -9, a full disk and a source
// folder the user may not change leave behind.
#include "archive/archivetestutil.h"
#include "archive/commands/internalzip.h"
#include "archive/zip/zippack.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/texts.h"

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvarc::ArchiveTest;

// Answers questions from a queue (then the box's default) and keeps them.
struct Recorder : DialogProvider {
    std::vector<int> answers;
    std::vector<std::string> asked; // caption "|" text
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        if (answers.empty())
            return req.kind == DialogKind::ButtonBox ? 2 : IDOK;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// A stand-in progress window: counts the messages of a run and calls
// `onMessage` with each count and command.
struct CountingProgress : MessageTarget {
    int count = 0;
    std::function<void(int, WPARAM)> onMessage;
    LRESULT HandleMessage(unsigned, WPARAM wParam, LPARAM) override {
        ++count;
        if (onMessage)
            onMessage(count, wParam);
        return 0;
    }
};

class InternalZipTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        SetDialogProvider(&dialogs_);
        ::setenv("TZ", "UTC", 1);
        tzset();
        ::umask(022);
        LongNamesOn = true;
        SetZipReplaceQuestion(nullptr);
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        FileOpsHooksRef().openProgress = nullptr;
        FileOpsHooksRef().closeProgress = nullptr;
        ArchiveTest::TearDown();
    }
    std::string Linux(const std::string &rel) { return root_ + "/" + rel; }
    // What stands in the test's folder besides the program's own folders.
    std::string Beside() { return Sh("ls -A | grep -v -x -e cache -e config -e run -e tmp"); }
    // The command's output in the test's folder, ending in a line break
    // unless empty.
    std::string Sh(const std::string &cmd, int *status = nullptr) {
        const std::string out = qvtest::Shell("cd '" + root_ + "' && " + cmd + " 2>&1", status);
        return out.empty() ? out : out + "\n";
    }
    // The names unzip -l lists, one a line, sorted.
    std::string Names(const std::string &zip) {
        return Sh("unzip -Z1 '" + zip + "' | LC_ALL=C sort");
    }
    void ExpectTested(const std::string &zip) {
        int status = 0;
        const std::string out = Sh("unzip -t '" + zip + "'", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    }
    // A start archive made by zip: a.txt, dir/b.txt, dir/sub/c.txt.
    void MakeStartArchive(const std::string &zip) {
        int status = 0;
        Sh("mkdir -p start/dir/sub && echo alpha > start/a.txt && echo beta > start/dir/b.txt "
           "&& echo gamma > start/dir/sub/c.txt && (cd start && zip -q -r ../" +
               zip + " a.txt dir)",
           &status);
        ASSERT_EQ(status, 0);
    }
    // A panel list of names relative to a folder; `offsets` for entries of
    // an archive panel (the header position the listing keeps).
    std::unique_ptr<tfilecollection> ListOf(const std::vector<std::string> &names,
                                            const std::vector<bool> &dirs,
                                            const std::vector<uint32_t> &offsets = {}) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortReadingOrder, false, false, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            const int32_t number = i < offsets.size() ? int32_t(offsets[i]) : int32_t(i + 1);
            list->Insert(
                new tfileitem(names[i], "", 6, 0, 0x58B15000, number, dirs[i] ? 0x10 : 0x20, 0, 0));
        }
        return list;
    }
    uint32_t OffsetOf(const std::string &zip, const std::string &name) {
        for (const ArchiveEntry &e : qvarc::List(Program(zip)))
            if (e.name == name)
                return uint32_t(e.headerOffset);
        ADD_FAILURE() << name << " not in " << zip;
        return 0;
    }
    int Add(const std::string &zip, const std::string &sourceDir, tfilecollection *list,
            const std::string &inner, bool keepPaths, int mode = IZ_ADD) {
        return RunInternalZip(mode, Program(sourceDir), Program(zip), inner, keepPaths, true, 0,
                              list, "", "", false, 0, false, true, false, "");
    }
    Recorder dialogs_;
};

TEST_F(InternalZipTest, AddsFilesAndFoldersWithAndWithoutPathsIntoAFolderOfTheArchive) {
    MakeStartArchive("a.zip");
    Sh("mkdir -p new/pics/raw && echo one > new/one.txt && echo pic > new/pics/p.jpg && "
       "echo raw > new/pics/raw/r.raw");
    auto list = ListOf({"one.txt", "pics"}, {false, true});
    ASSERT_EQ(Add("a.zip", "new", list.get(), "dir\\in", true), ZW_OK);
    EXPECT_EQ(Names("a.zip"), "a.txt\ndir/\ndir/b.txt\ndir/in/one.txt\ndir/in/pics/\n"
                              "dir/in/pics/p.jpg\ndir/in/pics/raw/\ndir/in/pics/raw/r.raw\n"
                              "dir/sub/\ndir/sub/c.txt\n");
    ExpectTested("a.zip");
    EXPECT_EQ(Sh("unzip -p a.zip dir/in/pics/raw/r.raw"), "raw\n");
    // Without paths: a file by its last component, a folder's files straight
    // into the target folder; the old entries keep their data.
    auto flat = ListOf({"pics\\p.jpg", "pics"}, {false, true});
    ASSERT_EQ(RunInternalZip(IZ_ADD, Program("new"), Program("a.zip"), "flat", false, false, 0,
                             flat.get(), "", "", false, 0, false, true, true, ""),
              ZW_OK);
    EXPECT_NE(Names("a.zip").find("flat/p.jpg\n"), std::string::npos) << Names("a.zip");
    EXPECT_EQ(Names("a.zip").find("flat/raw"), std::string::npos) << Names("a.zip");
    EXPECT_EQ(Sh("unzip -p a.zip a.txt"), "alpha\n");
    ExpectTested("a.zip");
    // The new archive took the old one's place: nothing else stays beside it.
    EXPECT_EQ(Beside(), "a.zip\nnew\nstart\n");
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(InternalZipTest, NewArchivesSingleEntriesAndFolderEntries) {
    Sh("mkdir src && echo hi > src/hi.txt");
    // A new archive from one file given by name, then a folder entry.
    ASSERT_EQ(RunInternalZip(IZ_ADD, "", Program("n.zip"), "", true, false, 0, nullptr,
                             "docs\\hi.txt", Program("src/hi.txt"), false, 0, false, false, false,
                             ""),
              ZW_OK);
    ASSERT_TRUE(MakeDirInZip(0, Program("n.zip"), "empty\\inner"));
    EXPECT_EQ(PendingCaretName, "empty\\inner");
    EXPECT_EQ(Names("n.zip"), "docs/hi.txt\nempty/inner/\n");
    ExpectTested("n.zip");
    const std::string zipinfo = Sh("zipinfo n.zip empty/inner/");
    EXPECT_EQ(zipinfo.rfind("d", 0), 0u) << zipinfo; // a folder entry
    // Nothing to pack: "Nothing to do!" and no archive.
    auto none = ListOf({}, {});
    EXPECT_EQ(Add("none.zip", "src", none.get(), "", true), ZW_NOTHING);
    EXPECT_EQ(Beside(), "n.zip\nsrc\n");
}

TEST_F(InternalZipTest, DeletesFilesByTheirHeaderAndFoldersWithEverythingBelow) {
    MakeStartArchive("d.zip");
    auto list = ListOf({"a.txt", "dir\\sub"}, {false, true}, {OffsetOf("d.zip", "a.txt"), 0});
    ASSERT_EQ(RunInternalZip(IZ_DELETE, "", Program("d.zip"), "", true, false, 0, list.get(), "",
                             "", false, 0, false, true, false, ""),
              ZW_OK);
    EXPECT_EQ(Names("d.zip"), "dir/\ndir/b.txt\n");
    ExpectTested("d.zip");
    // One entry by its name, then the last ones: an empty archive remains.
    ASSERT_EQ(RunInternalZip(IZ_DELETE, "", Program("d.zip"), "", true, false, 0, nullptr,
                             "dir\\b.txt", "", false, 0, false, false, false, ""),
              ZW_OK);
    EXPECT_EQ(Names("d.zip"), "dir/\n");
    auto rest = ListOf({"dir"}, {true});
    ASSERT_EQ(RunInternalZip(IZ_DELETE, "", Program("d.zip"), "", true, false, 0, rest.get(), "",
                             "", false, 0, false, false, false, ""),
              ZW_OK);
    int status = 0;
    const std::string out = Sh("zipinfo d.zip", &status);
    EXPECT_NE(out.find("Empty zipfile"), std::string::npos) << out;
}

TEST_F(InternalZipTest, RenamesAndMovesEntriesAndFoldersInside) {
    MakeStartArchive("r.zip");
    const std::string before = Sh("unzip -p r.zip dir/sub/c.txt");
    // The request's panel (not the active one) reads the archive again.
    SourceSide = LeftSide;
    for (PanelState &p : Panels) {
        p.storedChecksum = 5;
        p.archiveHash = 7;
    }
    ASSERT_TRUE(RenameInZip(RequestForPanel(0, RightSide), "a.txt", "moved\\A renamed.txt",
                            Program("r.zip") + "\\"));
    EXPECT_EQ(PendingCaretName, "moved\\A renamed.txt");
    EXPECT_EQ(Panels[RightSide].storedChecksum, 0u);
    EXPECT_EQ(Panels[RightSide].archiveHash, -1);
    EXPECT_EQ(Panels[LeftSide].storedChecksum, 5u);
    EXPECT_EQ(Panels[LeftSide].archiveHash, 7);
    ASSERT_TRUE(RenameInZip(PanelRequest(), "dir/", "folder", Program("r.zip")));
    EXPECT_EQ(Names("r.zip"),
              "folder/\nfolder/b.txt\nfolder/sub/\nfolder/sub/c.txt\nmoved/A renamed.txt\n");
    EXPECT_EQ(Sh("unzip -p r.zip folder/sub/c.txt"), before);
    ExpectTested("r.zip");
    // Onto a name that exists: refused with a box, the archive unchanged.
    const std::string kept = qvtest::ReadFile(Linux("r.zip"));
    EXPECT_FALSE(RenameInZip(PanelRequest(), "folder/b.txt", "folder/sub/c.txt", Program("r.zip")));
    EXPECT_EQ(qvtest::ReadFile(Linux("r.zip")), kept);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0], TextById(1133) + "|" + ZipWriterMessage(ZW_RENAME, ""));
    // A new name that climbs out is made plain.
    ASSERT_TRUE(RenameInZip(PanelRequest(), "folder/b.txt", "..\\..\\up.txt", Program("r.zip")));
    EXPECT_NE(Names("r.zip").find("\nup.txt\n"), std::string::npos) << Names("r.zip");
}

TEST_F(InternalZipTest, NamesFromOutsideBecomePlainRelativeNamesAndStayBytes) {
    Sh("mkdir -p deep/x/y && echo secret > deep/x/y/s.txt && printf 'latin' > "
       "\"deep/x/$(printf 'caf\\351')\"");
    auto list = ListOf({"x\\y\\..\\y\\s.txt", "x\\.\\caf\xE9"}, {false, false});
    ASSERT_EQ(RunInternalZip(IZ_ADD, Program("deep"), Program("p.zip"), "..\\..\\etc", true, false,
                             0, list.get(), "", "", false, 0, false, false, false, ""),
              ZW_OK);
    // Python reads the stored bytes of each name (a name that claimed to be
    // UTF-8 without being it would make it refuse the whole archive).
    const std::string py = "import zipfile,sys\n"
                           "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                           "  raw=i.filename.encode('utf-8' if i.flag_bits&0x800 else 'cp437')\n"
                           "  print(raw.hex())\n";
    qvtest::WriteFile(Linux("names.py"), py);
    const std::string names = Sh("python3 names.py p.zip | LC_ALL=C sort");
    auto hex = [](const std::string &s) {
        static const char *d = "0123456789abcdef";
        std::string h;
        for (unsigned char c : s)
            h += std::string{d[c >> 4], d[c & 15]};
        return h;
    };
    EXPECT_EQ(names, hex("etc/x/caf\xE9") + "\n" + hex("etc/x/y/s.txt") + "\n");
    ExpectTested("p.zip");
}

TEST(FoldRelativeName, NoNameClimbsAboveWhereItStarts) {
    const std::pair<const char *, const char *> cases[] = {
        {"a\\b.txt", "a\\b.txt"}, {"..\\..\\etc\\passwd", "etc\\passwd"},
        {"a/../../b", "b"},       {"/abs/x", "abs\\x"},
        {"a//b/./c/", "a\\b\\c"}, {"..", ""},
        {"\\\\srv\\x", "srv\\x"}, {"d:\\x", "d:\\x"},
    };
    for (const auto &[in, want] : cases)
        EXPECT_EQ(FoldRelativeName(in), want) << in;
}

TEST_F(InternalZipTest, AnEntryThatExistsIsReplacedKeptOrAllReplacedAsAnswered) {
    MakeStartArchive("o.zip");
    Sh("mkdir -p upd/dir && echo NEW-A > upd/a.txt && echo NEW-B > upd/dir/b.txt");
    auto list = ListOf({"a.txt", "dir\\b.txt"}, {false, false});
    dialogs_.answers = {103, 101}; // keep a.txt, replace dir/b.txt
    ASSERT_EQ(Add("o.zip", "upd", list.get(), "", true), ZW_OK);
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[0], "ZIP|" + FormatTextV(TextById(9552), std::string("a.txt")));
    EXPECT_EQ(Sh("unzip -p o.zip a.txt"), "alpha\n");
    EXPECT_EQ(Sh("unzip -p o.zip dir/b.txt"), "NEW-B\n");
    // Replace all: one question for both.
    dialogs_.asked.clear();
    dialogs_.answers = {102};
    ASSERT_EQ(Add("o.zip", "upd", list.get(), "", true), ZW_OK);
    EXPECT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(Sh("unzip -p o.zip a.txt"), "NEW-A\n");
    // Cancel: "Pack aborted!" and the archive as it was.
    const std::string kept = qvtest::ReadFile(Linux("o.zip"));
    dialogs_.asked.clear();
    dialogs_.answers = {2};
    EXPECT_EQ(Add("o.zip", "upd", list.get(), "", true), ZW_ABORTED);
    EXPECT_EQ(qvtest::ReadFile(Linux("o.zip")), kept);
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[1], TextById(1133) + "|" + ZipWriterMessage(ZW_ABORTED, ""));
    EXPECT_EQ(Beside(), "o.zip\nstart\nupd\n");
}

TEST_F(InternalZipTest, AMoveDeletesOnlySourcesThatAreStillWhatWasPacked) {
    MakeStartArchive("m.zip");
    Sh("mkdir -p mv/tree/sub && echo one > mv/one.txt && echo two > mv/two.txt && "
       "echo deep > mv/tree/sub/deep.txt");
    auto list = ListOf({"one.txt", "two.txt", "tree"}, {false, false, true});
    // two.txt changes while the archive is written.
    CountingProgress window;
    const HWND wnd = RegisterWindow(&window);
    FileOpsHooksRef().openProgress = [&](HWND, ProgressLayout) { return wnd; };
    FileOpsHooksRef().closeProgress = [](HWND) {};
    // The first file line of the write: the files were listed by then.
    bool changed = false;
    window.onMessage = [&](int, WPARAM command) {
        if (!changed && command == PC_TEXT) {
            changed = true;
            qvtest::Shell("echo changed >> '" + Linux("mv/two.txt") + "'");
        }
    };
    const int r = Add("m.zip", "mv", list.get(), "", true, IZ_MOVE);
    UnregisterWindow(wnd);
    ASSERT_TRUE(changed);
    EXPECT_EQ(r, ZW_DELETE_SOURCES);
    EXPECT_EQ(Names("m.zip"), "a.txt\ndir/\ndir/b.txt\ndir/sub/\ndir/sub/c.txt\none.txt\ntree/\n"
                              "tree/sub/\ntree/sub/deep.txt\ntwo.txt\n");
    ExpectTested("m.zip");
    EXPECT_EQ(Sh("find mv | LC_ALL=C sort"), "mv\nmv/two.txt\n");
    EXPECT_EQ(qvtest::ReadFile(Linux("mv/two.txt")), "two\nchanged\n");
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(dialogs_.asked.back(), TextById(1133) + "|" + FormatTextV(TextById(9400), 1));
}

// A link inside a packed folder (to a folder or to a file), and a selected
// link to a folder, are never followed: they are named in the summary, and a
// move deletes nothing they point to, which the user never selected.
TEST_F(InternalZipTest, LinksAreNeverFollowedAndWhatTheyReachStays) {
    for (const int mode : {IZ_ADD, IZ_MOVE}) {
        SCOPED_TRACE(mode == IZ_ADD ? "add" : "move");
        Sh("rm -rf mv other l.zip && mkdir -p mv/tree/sub other/x && echo own > mv/tree/own.txt "
           "&& echo deep > mv/tree/sub/deep.txt && echo keep > other/k.txt && "
           "echo below > other/x/y.txt && ln -s ../../other mv/tree/to-other && "
           "ln -s ../../other/k.txt mv/tree/to-file && ln -s ../other mv/lnk");
        const std::string before = Sh("find other -printf '%p %s\\n' | LC_ALL=C sort");
        dialogs_.asked.clear();
        auto list = ListOf({"tree", "lnk"}, {true, true});
        const int r = Add("l.zip", "mv", list.get(), "", true, mode);
        EXPECT_EQ(Names("l.zip"), "tree/\ntree/own.txt\ntree/sub/\ntree/sub/deep.txt\n");
        ExpectTested("l.zip");
        EXPECT_EQ(Sh("find other -printf '%p %s\\n' | LC_ALL=C sort"), before);
        if (mode == IZ_MOVE) {
            // The packed files went; the links stay, and so do the folders
            // that hold them.
            EXPECT_EQ(r, ZW_DELETE_SOURCES);
            EXPECT_EQ(Sh("find mv | LC_ALL=C sort"),
                      "mv\nmv/lnk\nmv/tree\nmv/tree/to-file\nmv/tree/to-other\n");
        } else {
            EXPECT_EQ(r, ZW_OK);
        }
        std::string summary;
        for (const std::string &q : dialogs_.asked)
            if (q.find("were not packed") != std::string::npos)
                summary = q;
        EXPECT_NE(summary.find("3 item(s) were not packed"), std::string::npos) << summary;
        for (const char *name : {"to-other: ", "to-file: ", "lnk: "})
            EXPECT_NE(summary.find(name), std::string::npos) << name << " in " << summary;
    }
}

// A file system mounted inside a folder moved into an archive is left alone
// with its files, and named; an added folder packs what the mount holds.
TEST_F(InternalZipTest, AMoveLeavesAMountInsideTheFolderAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    for (const int mode : {IZ_ADD, IZ_MOVE}) {
        SCOPED_TRACE(mode == IZ_ADD ? "add" : "move");
        Sh("rm -rf mv mt.zip && mkdir -p mv/tree/stick && echo own > mv/tree/own.txt");
        int status = 0;
        Sh("mount -t tmpfs -o size=1m tmpfs mv/tree/stick", &status);
        if (status != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        Sh("echo s > mv/tree/stick/on-stick.txt");
        dialogs_.asked.clear();
        auto list = ListOf({"tree"}, {true});
        const int r = Add("mt.zip", "mv", list.get(), "", true, mode);
        const std::string onStick = qvtest::ReadFile(Linux("mv/tree/stick/on-stick.txt"));
        const std::string left = Sh("find mv | LC_ALL=C sort");
        Sh("umount mv/tree/stick");
        EXPECT_EQ(onStick, "s\n");
        ExpectTested("mt.zip");
        std::string summary;
        for (const std::string &q : dialogs_.asked)
            if (q.find("were not packed") != std::string::npos)
                summary = q;
        if (mode == IZ_MOVE) {
            EXPECT_EQ(r, ZW_DELETE_SOURCES);
            EXPECT_EQ(Names("mt.zip"), "tree/\ntree/own.txt\n");
            EXPECT_EQ(left, "mv\nmv/tree\nmv/tree/stick\nmv/tree/stick/on-stick.txt\n");
            EXPECT_NE(summary.find("stick: another file system is mounted here"), std::string::npos)
                << summary;
        } else {
            EXPECT_EQ(r, ZW_OK);
            EXPECT_EQ(Names("mt.zip"),
                      "tree/\ntree/own.txt\ntree/stick/\ntree/stick/on-stick.txt\n");
            EXPECT_EQ(summary, "");
        }
    }
}

// Deep folders and long names are packed whole: a path far past the old
// 512-byte limits reaches the archive, and a move then deletes it.
TEST_F(InternalZipTest, LongPathsAndNamesArePackedNotLeftOut) {
    const std::string a(120, 'a'), b(120, 'b'), c(120, 'c'), d(120, 'd'), e(120, 'e');
    const std::string longName = std::string(250, 'n') + ".txt";
    const std::string deep = "mv/top/" + a + "/" + b + "/" + c + "/" + d + "/" + e;
    Sh("mkdir -p '" + deep + "' && echo deep > '" + deep + "/f.txt' && echo long > 'mv/top/" + a +
       "/" + b + "/" + longName + "' && echo short > mv/top/s.txt");
    for (const int mode : {IZ_ADD, IZ_MOVE}) {
        SCOPED_TRACE(mode == IZ_ADD ? "add" : "move");
        Sh("rm -f long.zip");
        dialogs_.asked.clear();
        auto list = ListOf({"top"}, {true});
        EXPECT_EQ(Add("long.zip", "mv", list.get(), "", true, mode), ZW_OK);
        const std::string names = Names("long.zip");
        const std::string inner = "top/" + a + "/" + b + "/" + c + "/" + d + "/" + e + "/f.txt\n";
        EXPECT_NE(names.find(inner), std::string::npos) << names;
        EXPECT_NE(names.find("top/" + a + "/" + b + "/" + longName + "\n"), std::string::npos);
        EXPECT_NE(names.find("top/s.txt\n"), std::string::npos);
        ExpectTested("long.zip");
        EXPECT_EQ(Sh("unzip -p long.zip '" + inner.substr(0, inner.size() - 1) + "'"), "deep\n");
        for (const std::string &q : dialogs_.asked)
            EXPECT_EQ(q.find("not packed"), std::string::npos) << q;
    }
    EXPECT_EQ(Sh("find mv | LC_ALL=C sort"), "mv\n");
}

TEST_F(InternalZipTest, AMoveOutOfAFolderTheUserMayNotChangeKeepsTheSources) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become nobody";
    Sh("chmod 755 . && mkdir -p ro out && echo keep > ro/k.txt && echo also > ro/l.txt && "
       "chmod 555 ro && chown nobody out");
    auto list = ListOf({"k.txt", "l.txt"}, {false, false});
    const int code = qvtest::RunAsNobody([&] {
        return RunInternalZip(IZ_MOVE, Program("ro"), Program("out/m.zip"), "", true, false, 0,
                              list.get(), "", "", false, 0, false, true, false, "");
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, ZW_DELETE_SOURCES);
    EXPECT_EQ(Names("out/m.zip"), "k.txt\nl.txt\n");
    ExpectTested("out/m.zip");
    EXPECT_EQ(Sh("ls ro"), "k.txt\nl.txt\n");
    // An archive the user may not write is refused before anything is done.
    Sh("chmod 444 out/m.zip");
    const std::string before = qvtest::ReadFile(Linux("out/m.zip"));
    const int refused = qvtest::RunAsNobody([&] {
        return RunInternalZip(IZ_DELETE, "", Program("out/m.zip"), "", true, false, 0, nullptr,
                              "k.txt", "", false, 0, false, false, false, "");
    });
    EXPECT_EQ(refused, ZW_NO_TEMP);
    EXPECT_EQ(qvtest::ReadFile(Linux("out/m.zip")), before);
}

TEST_F(InternalZipTest, AKillAtAnyMomentLeavesTheOldArchiveOrTheCompleteNewOne) {
    MakeStartArchive("k.zip");
    Sh("mkdir -p big && head -c 3000000 /dev/urandom > big/r.bin && seq 1 200000 > big/s.txt");
    const std::string before = qvtest::ReadFile(Linux("k.zip"));
    // One run in a child counts the messages the run sends its window.
    auto run = [&](int killAt) {
        return qvtest::RunInChild([&] {
            CountingProgress window;
            const HWND wnd = RegisterWindow(&window);
            FileOpsHooksRef().openProgress = [&](HWND, ProgressLayout) { return wnd; };
            FileOpsHooksRef().closeProgress = [](HWND) {};
            window.onMessage = [&](int n, WPARAM) {
                if (n == killAt)
                    qvtest::KillSelf();
            };
            auto list = ListOf({"big"}, {true});
            Add("k.zip", ".", list.get(), "", true);
            qvtest::WriteFile(Linux("count"), std::to_string(window.count));
            return 0;
        });
    };
    run(-1);
    const int total = std::stoi(qvtest::ReadFile(Linux("count")));
    ASSERT_GT(total, 10);
    const std::string after = qvtest::ReadFile(Linux("k.zip"));
    ASSERT_NE(after, before);
    int olds = 0, finishedBeside = 0;
    for (int at = 1; at <= total; at += std::max(1, total / 25)) {
        qvtest::WriteFile(Linux("k.zip"), before);
        const int status = run(at);
        ASSERT_TRUE(WIFSIGNALED(status)) << at;
        const std::string now = qvtest::ReadFile(Linux("k.zip"));
        if (now == before)
            ++olds;
        else
            EXPECT_EQ(now, after) << "killed at message " << at;
        // Whatever else stands beside it is a complete archive.
        for (const std::string name : {"k.zi#", "k.z#0"})
            if (::access(Linux(name).c_str(), F_OK) == 0) {
                ++finishedBeside;
                ExpectTested(name);
                ::unlink(Linux(name).c_str());
            }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(finishedBeside, 0); // kills while the new archive was tested
}

TEST_F(InternalZipTest, AFullDiskShowsTheErrorAndLeavesTheOldArchive) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the full disk needs a tmpfs mount";
    MakeStartArchive("f.zip");
    int status = 0;
    Sh("mkdir full && mount -t tmpfs -o size=256k tmpfs full && cp f.zip full/", &status);
    ASSERT_EQ(status, 0);
    RescanDrives();
    Sh("mkdir big && head -c 600000 /dev/urandom > big/r.bin");
    const std::string before = qvtest::ReadFile(Linux("full/f.zip"));
    auto list = ListOf({"r.bin"}, {false});
    const int r = Add("full/f.zip", "big", list.get(), "", true, IZ_MOVE);
    EXPECT_EQ(r, ZW_WRITE_NEW);
    EXPECT_EQ(qvtest::ReadFile(Linux("full/f.zip")), before);
    EXPECT_EQ(Sh("ls -A full"), "f.zip\n");
    EXPECT_EQ(Sh("ls big"), "r.bin\n");
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0], TextById(1133) + "|" + ZipWriterMessage(ZW_WRITE_NEW, ""));
    umount2(Linux("full").c_str(), MNT_DETACH);
    RescanDrives();
}

TEST_F(InternalZipTest, RefusalsBeforeTheWriterStartsChangeNothing) {
    MakeStartArchive("s.zip");
    const std::string before = qvtest::ReadFile(Linux("s.zip"));
    // A spanned archive is made only new.
    auto list = ListOf({"a.txt"}, {false});
    EXPECT_EQ(RunInternalZip(IZ_ADD, Program("start"), Program("s.zip"), "", true, false, 0,
                             list.get(), "", "", true, 0, false, false, false, ""),
              ZW_BAD_OLD);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0], Program("s.zip") + "|" + TextById(1137));
    EXPECT_EQ(qvtest::ReadFile(Linux("s.zip")), before);
    // A relative archive name is taken in the folder of the request's
    // panel, whichever side is active.
    Sh("mkdir -p other");
    SourceSide = LeftSide;
    Panels[LeftSide].path = Program("other") + "\\";
    Panels[RightSide].path = Program("start") + "\\";
    ASSERT_EQ(RunInternalZip(IZ_ADD, Program("start"), "\\rel.zip", "", true, false, 0, list.get(),
                             "", "", false, 0, false, false, false, "",
                             RequestForPanel(0, RightSide)),
              ZW_OK);
    EXPECT_EQ(Names("start/rel.zip"), "a.txt\n");
    EXPECT_EQ(Sh("ls -A other"), "");
    // Without a panel it is taken in the source folder.
    ASSERT_EQ(RunInternalZip(IZ_ADD, Program("start"), "rel2.zip", "", true, false, 0, list.get(),
                             "", "", false, 0, false, false, false, ""),
              ZW_OK);
    EXPECT_EQ(Names("start/rel2.zip"), "a.txt\n");
    Panels[LeftSide].path.clear();
    Panels[RightSide].path.clear();
}

TEST_F(InternalZipTest, AListFileNamesFilesWithWildcardsFoldersAndAbsolutePaths) {
    Sh("mkdir -p work/docs work/tree/sub work/lx elsewhere && echo 1 > work/docs/one.txt && "
       "echo 2 > work/docs/two.txt && echo x > work/docs/skip.bin && "
       "echo deep > work/tree/sub/deep.txt && echo far > elsewhere/far.txt && "
       "echo l > work/lx/l.txt");
    // Lines in the program's form, and a folder as the program's lists for
    // started programs write it (a Linux name with "/").
    qvtest::WriteFile(Linux("list.txt"), "docs\\*.txt\r\n\ntree\\\n" + Program("elsewhere") +
                                             "\\far.txt\nmissing\\*\nlx/\n");
    // The request's panel gives the folder; neither the active side nor the
    // program's current folder plays a part, and the current folder stays.
    Sh("mkdir -p decoy/docs && echo d > decoy/docs/decoy.txt");
    SourceSide = LeftSide;
    Panels[LeftSide].path = Program("decoy") + "\\";
    Panels[RightSide].path = Program("work") + "\\";
    const std::string cwdBefore = GetDriveCurDir(0);
    ZipFromList(RequestForPanel(0, RightSide), Program("list.txt"), "l.zip");
    EXPECT_EQ(GetDriveCurDir(0), cwdBefore);
    EXPECT_EQ(::access(Linux("decoy/l.zip").c_str(), F_OK), -1);
    ::rename(Linux("work/l.zip").c_str(), Linux("l.zip").c_str());
    Panels[LeftSide].path.clear();
    Panels[RightSide].path.clear();
    const std::string far = FoldRelativeName(Program("elsewhere").substr(2)) + "\\far.txt";
    std::string farStored = far;
    for (char &c : farStored)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(Names("l.zip"), "docs/one.txt\ndocs/two.txt\nlx/\nlx/l.txt\n" + farStored +
                                  "\ntree/\ntree/sub/\ntree/sub/deep.txt\n");
    ExpectTested("l.zip");
    // A list that cannot be read does nothing.
    ZipFromList(RequestForPanel(0, RightSide), Program("nolist.txt"), Program("none.zip"));
    EXPECT_EQ(::access(Linux("none.zip").c_str(), F_OK), -1);
}

} // namespace
