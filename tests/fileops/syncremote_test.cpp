// Comparing and synchronising a local tree with a folder of a connection
// slot, against pyftpdlib on 127.0.0.1 started by each test: the rows the
// comparison gives (at the listing's precision, moved by the hour offset),
// runs both ways judged by diff -r against the server's folder and by a
// second comparison, deletes of what was listed and shown only, forged
// listings, a cancel and a dropped connection in the middle of a run.
#include "archive/builtinreaders.h"
#include "fileops/compare.h"
#include "fileops/sync.h"
#include "fileops/syncremote.h"
#include "fileops_testutil.h"
#include "platform/core/profile.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "shared/startenv.h"

#include <sys/stat.h>

#include <string>

namespace {

using namespace fotest;

// Both Start and Remote use this number, so a path such as "6:/" reaches the client that Start
// installed.
constexpr int kSlot = 6;

// The sandbox holds srv/, the server's root, and local/, the tree compared with it. Tests write
// both on disk, call Start, then compare and run, so results can be read from srv/ without going
// through FTP.
class SyncRemoteTest : public CopyMoveTest {
  protected:
    qvtest::SavedEnv env;
    std::unique_ptr<qvtest::PyFtpServer> server;
    // Borrowed pointer: Start moves the owning pointer into InstallSlotTransport, so the fixture
    // must not delete this.
    TMorvaFtp *ftp = nullptr;

    void SetUp() override {
        CopyMoveTest::SetUp();
        // The zone is then pinned to UTC, because the tests write UTC times and compare them with
        // wall-clock times from the listing.
        env.Clear(std::vector<const char *>{"TZ", "HOME", "XDG_DATA_HOME"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // Needs `dir`, so it has to follow the base class's SetUp.
        qvtest::UsePrivateHome(dir);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        Mkdir("srv");
        Mkdir("local");
        // The comparison keeps the hour offset for a host in the TimeZone section of this file,
        // where the first test looks it up.
        FtpIniPath = "qvx_ftp.ini";
    }
    // The order matters: connections close while the server still runs, then the server goes, and
    // the sandbox is left to the base class after that. The time zone comes back last, with tzset
    // so that the C library takes it up.
    void TearDown() override {
        CloseAllConnections();
        server.reset();
        // The hooks are global, so they go back to their defaults before the next test.
        SyncRemoteHooksRef() = SyncRemoteHooks{};
        CopyMoveTest::TearDown();
        env.Restore();
        ::tzset();
    }
    // The server on srv/ and a client logged on in slot kSlot.
    void Start(const std::vector<std::string> &options = {}) {
        // `options` go to the server's command line, for example "--cut-after", "100000" for a
        // connection that drops.
        server = std::make_unique<qvtest::PyFtpServer>(L("srv"), dir, options);
        ASSERT_NE(server->Port(), 0);
        auto t = qvtest::LoggedOnClient(server->Host());
        ASSERT_TRUE(t);
        // Taken before the move in the next statement, which leaves `t` empty.
        ftp = t.get();
        ASSERT_TRUE(InstallSlotTransport(kSlot, std::move(t)));
    }
    std::string Remote(const std::string &dir = "/") const {
        return std::to_string(kSlot) + ":" + dir;
    }
    // dir/name with `text`, last written at the UTC time `when` ("2026-12-01 10:00:37").
    void File(const std::string &name, const std::string &text, const std::string &when) {
        // The parent folders come first, so names like "sub2/deeper/x" work. Quote keeps names
        // with spaces in one piece.
        Shell("mkdir -p \"$(dirname " + Quote(L(name)) + ")\"");
        Write(name, text);
        // Must follow Write, which would otherwise leave the current time on the file. The "UTC"
        // suffix makes the result independent of the shell's zone.
        Shell("touch -d '" + when + " UTC' " + Quote(L(name)));
    }
    // Gives 0 when the file cannot be read with stat.
    time_t MTime(const std::string &name) {
        struct stat st {};
        return ::stat(L(name).c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    // The local tree is the left side and the server the right one, so in the tests using this
    // helper toRight uploads and toLeft downloads.
    std::unique_ptr<CompareList> Compare(CompareOptions options = {}) {
        options.owner = mainWnd;
        return CompareTrees(P("local"), Remote(), options);
    }
    // "name side newer action content" of every file row, one a line.
    static std::string Rows(const CompareList &list) {
        // How to read a row in the expectations: side 1 is left only, 2 right only, 3 both; newer
        // side 0 means equal; action 1 copies to the right, 2 to the left, 0 does nothing.
        std::string out;
        for (const auto &r : list.rows)
            if (!r->IsHeading())
                out += r->GetNameText() + " " + std::to_string(r->CompareSide) + " " +
                       std::to_string(r->NewerSide) + " " + std::to_string(r->SyncAction) + " " +
                       std::to_string(r->ContentState) + "\n";
        return out;
    }
    SyncRequest Request(bool toRight, bool toLeft, bool deleteRight) {
        SyncRequest r;
        r.owner = mainWnd;
        r.progress = progress.handle;
        // This does not silence the question before deletes on the server: the delete test sets it
        // too and still has to answer a dialog.
        r.confirm = false;
        r.recycle = false;
        r.toRight = toRight;
        r.toLeft = toLeft;
        r.deleteRight = deleteRight;
        // FTP's image type sends bytes unchanged, which the byte-by-byte checks with diff and cmp
        // depend on.
        r.transferMode = 'I';
        return r;
    }
    // Searches subfolders too; any output is a staged file that a run left behind.
    void ExpectNoStagedFiles() {
        EXPECT_EQ(Shell("find " + Quote(L("local")) + " -name '*.qv*'"), "");
    }
    // Every file below local/ equals its namesake below srv/.
    void ExpectOnlyCompleteFiles() {
        // Walks local/ and looks up each name in srv/, so files not downloaded yet are no failure,
        // while a short or altered one prints a line.
        EXPECT_EQ(Shell("cd " + Quote(L("local")) +
                        " && find . -type f | while read -r f; do cmp -s \"$f\" " +
                        Quote(L("srv")) + "/\"$f\" || echo \"incomplete: $f\"; done"),
                  "");
    }
};

TEST_F(SyncRemoteTest, ComparesAtTheListingsPrecisionAndSynchronisesBothWays) {
    // Seconds never show in the listing: equal to the minute.
    File("local/same.txt", "same", "2026-12-01 10:00:37");
    // 25 seconds apart, but both read 10:00 once the seconds are dropped.
    File("srv/same.txt", "same", "2026-12-01 10:00:12");
    File("local/newer-there.txt", "old here", "2026-12-01 09:00:00");
    // A day later than the local file, so the row gets newer side 2 and action 2, a download.
    File("srv/newer-there.txt", "new there", "2026-12-02 09:00:00");
    File("local/newer-here.txt", "new here", "2026-12-03 09:00:00");
    File("srv/newer-here.txt", "old there", "2026-12-01 09:00:00");
    // Old files show a day without its time: equal by the day.
    File("local/old.txt", "old", "2020-01-02 23:30:00");
    // 15 and a half hours earlier than the local file but on the same day, so neither side counts
    // as newer.
    File("srv/old.txt", "old", "2020-01-02 08:00:00");
    File("local/only-here.txt", "here", "2026-12-01 09:00:00");
    // The folder does not exist on the server, so the upload has to make it; the space in the name
    // has to survive the FTP commands.
    File("local/sub/deep here.txt", "deep here", "2026-12-01 09:00:00");
    // Random bytes would show any line-end conversion during the transfer as a difference in diff.
    File("srv/only-there.bin", qvtest::RandomBytes(150000, 3), "2026-12-01 09:00:00");
    File("srv/sub2/deeper/deep there.txt", "deep there", "2026-12-01 09:00:00");
    // Sizes differing only by the carriage returns of a local text file.
    File("local/crlf.txt", "one\r\ntwo\r\n", "2026-12-01 09:00:00");
    // 8 bytes here against 10 in the local file; the difference of 2 is the two carriage returns.
    // The row gets no action and content state -1.
    File("srv/crlf.txt", "one\ntwo\n", "2026-12-01 09:00:00");
    Start();

    auto list = Compare();
    ASSERT_FALSE(list->aborted);
    EXPECT_EQ(Rows(*list), "crlf.txt 3 0 0 -1\n"
                           "newer-here.txt 3 1 1 0\n"
                           "newer-there.txt 3 2 2 0\n"
                           "old.txt 3 0 0 0\n"
                           "only-here.txt 1 1 1 0\n"
                           "only-there.bin 2 2 2 0\n"
                           "same.txt 3 0 0 0\n"
                           "sub\\deep here.txt 1 1 1 0\n"
                           "sub2\\deeper\\deep there.txt 2 2 2 0\n");

    // The hour offset moves the remote times (and is kept for the host).
    CompareOptions moved;
    // same.txt moves from 10:00 to 12:00 on the server's side and so becomes newer there.
    moved.hourOffset = 2;
    auto later = Compare(moved);
    EXPECT_EQ(GetPrivateProfileInt("TimeZone", server->Host(), 0, FtpIniPath), 2);
    // The pointer belongs to the list and is valid while that list lives. The cast on the null
    // return gives both returns the one type a lambda needs.
    const auto row = [](const CompareList &l, const std::string &name) {
        for (const auto &r : l.rows)
            if (r->GetNameText() == name)
                return r.get();
        return static_cast<tCompareFileItem *>(nullptr);
    };
    ASSERT_NE(row(*later, "same.txt"), nullptr);
    EXPECT_EQ(row(*later, "same.txt")->NewerSide, 2);
    // A DOS date and time keeps the hour in bits 11 to 15; 12 is the listed 10 plus the offset of
    // 2.
    EXPECT_EQ(row(*later, "same.txt")->RightDateTime >> 11 & 0x1F, 12u);
    EXPECT_EQ(row(*later, "old.txt")->NewerSide, 0); // a day is not moved
    // Comparing without an offset removes the kept entry. The run also needs this fresh list,
    // since in the moved one same.txt counts as newer on the server.
    list = Compare();
    EXPECT_EQ(GetPrivateProfileString("TimeZone", server->Host(), "none", FtpIniPath), "none");

    const SyncReport report = RunSynchronisation(*list, Request(true, true, false));
    EXPECT_FALSE(report.cancelled);
    // Three uploads (newer-here, only-here, deep here) and three downloads (newer-there,
    // only-there, deep there); the equal rows are not copied.
    EXPECT_EQ(report.copied, 6);
    // crlf.txt counted as equal and was left alone, so it is the one difference diff may report.
    // Errors from diff would show too, through 2>&1.
    EXPECT_EQ(Shell("diff -r " + Quote(L("local")) + " " + Quote(L("srv")) + " 2>&1"),
              "diff -r " + L("local") + "/crlf.txt " + L("srv") +
                  "/crlf.txt\n"
                  "1,2c1,2\n< one\r\n< two\r\n---\n> one\n> two");
    // A download has the listed time; an upload gave the local file the
    // server's time: a new comparison finds nothing to do.
    EXPECT_EQ(MTime("local/only-there.bin"), MTime("srv/only-there.bin") / 60 * 60);
    // Compared in whole minutes, because the listing carries no seconds.
    EXPECT_EQ(MTime("local/newer-here.txt") / 60, MTime("srv/newer-here.txt") / 60);
    auto after = Compare();
    for (const auto &r : after->rows)
        EXPECT_EQ(r->SyncAction, SA_NONE) << r->GetNameText();
    ExpectNoStagedFiles();
}

// The lower case applies to the names made on the server, folders included: A/B/Deep.txt becomes
// a/b/deep.txt.
TEST_F(SyncRemoteTest, UploadsMakeFoldersAndLowerCaseNamesOnRequest) {
    File("local/Top.TXT", "top", "2026-12-01 09:00:00");
    File("local/A/B/Deep.txt", "deep", "2026-12-01 09:00:00");
    Start();
    auto list = Compare();
    SyncRequest request = Request(true, false, false);
    // Set on the run and not on the comparison, whose rows keep the local spelling.
    request.lowercase = true;
    const SyncReport report = RunSynchronisation(*list, request);
    // Counts files; the folders a and a/b made on the way are not included.
    EXPECT_EQ(report.copied, 2);
    EXPECT_EQ(Read("srv/top.txt"), "top");
    EXPECT_EQ(Read("srv/a/b/deep.txt"), "deep");
    EXPECT_TRUE(Exists("local/A/B/Deep.txt")); // local names stay
    EXPECT_FALSE(Exists("local/a"));
}

TEST_F(SyncRemoteTest, DeletesOnlyWhatWasListedShownAndConfirmed) {
    File("local/keep.txt", "keep", "2026-12-01 09:00:00");
    File("srv/keep.txt", "keep", "2026-12-01 09:00:00");
    for (const char *name : {"gone1.txt", "gone2.txt", "hidden.txt", "changed.txt"})
        File(std::string("srv/sub/") + name, name, "2026-12-01 09:00:00");
    Start();
    CompareOptions asym;
    // In an asymmetric comparison files found only on the right become candidates for deletion
    // instead of downloads.
    asym.asymmetric = true;
    auto list = Compare(asym);
    SyncRequest request = Request(false, false, true);
    // `shown` runs parallel to `rows`, one flag per index, so it takes its size from this very
    // list.
    request.shown.assign(list->rows.size(), true);
    for (size_t i = 0; i < list->rows.size(); ++i)
        if (list->rows[i]->GetNameText() == "sub\\hidden.txt")
            request.shown[i] = false;
    // After the comparison: one file changes, one arrives.
    File("srv/sub/changed.txt", "changed since", "2026-12-01 09:00:00");
    // Has no row in the list, so the run must not touch it even though it lies in a listed folder.
    File("srv/sub/new.txt", "new", "2026-12-01 09:00:00");

    // The refused run must delete nothing and leave the list usable, because the same list and
    // request are used again below.
    dialogs.Answer(IDNO);
    RunSynchronisation(*list, request);
    EXPECT_TRUE(Exists("srv/sub/gone1.txt"));

    dialogs.Answer(IDYES);
    const SyncReport report = RunSynchronisation(*list, request);
    // gone1 and gone2. hidden.txt is not shown, and changed.txt grew from 11 to 13 bytes under the
    // same time, so it no longer matches its row.
    EXPECT_EQ(report.deleted, 2);
    EXPECT_TRUE(dialogs.AskedContaining("RIGHT: "));
    EXPECT_EQ(Shell("cd " + Quote(L("srv")) + " && find . -type f | sort | tr '\\n' ' '"),
              "./keep.txt ./sub/changed.txt ./sub/hidden.txt ./sub/new.txt ");
}

TEST_F(SyncRemoteTest, NamesFromTheListingThatAreNoPlainComponentAreRefused) {
    File("srv/ok.txt", "ok", "2026-12-01 09:00:00");
    // Lies one level above local/, exactly where "../keep.txt" would land if a download followed
    // the name.
    File("keep.txt", "outside", "2026-12-01 09:00:00");
    Start();
    // Only ok.txt is a plain name. The others climb with slashes or backslashes, are ".." itself,
    // or link to it. Size 7 matches the text "outside", so the size gives no reason to refuse.
    const std::string forged = "-rw-r--r--   1 a b    2 Dec 01 09:00 ok.txt\r\n"
                               "-rw-r--r--   1 a b    7 Dec 01 09:00 ../keep.txt\r\n"
                               "-rw-r--r--   1 a b    7 Dec 01 09:00 a/../../keep.txt\r\n"
                               "-rw-r--r--   1 a b    7 Dec 01 09:00 a\\..\\..\\keep.txt\r\n"
                               "drwxr-xr-x   1 a b    0 Dec 01 09:00 ..\r\n"
                               "lrwxrwxrwx   1 a b    0 Dec 01 09:00 up -> ..\r\n";
    std::string file;
    ASSERT_NE(MakeTempFileName(0, "FTP", 0, file), 0u);
    // The temporary name comes in the program's form and must be turned into a Linux path before
    // the file can be written.
    std::string linux;
    ASSERT_TRUE(ProgramToLinux(file, linux));
    qvtest::WriteFile(linux, forged);
    // The cached text stands in for the server's own listing of "/", which could not contain such
    // names.
    ftp->AddCachedListing("/", file);

    auto list = Compare();
    EXPECT_EQ(Rows(*list), "ok.txt 2 2 2 0\n");
    // Five entries are refused; at least three must be reported and not just dropped.
    EXPECT_GE(list->leftOut.size(), 3u);
    const SyncReport report = RunSynchronisation(*list, Request(false, true, false));
    EXPECT_EQ(report.copied, 1);
    EXPECT_EQ(Shell("cd " + Quote(dir) + " && find local keep.txt -type f | sort | tr '\\n' ' '"),
              "keep.txt local/ok.txt ");
    EXPECT_EQ(Read("keep.txt"), "outside");
}

TEST_F(SyncRemoteTest, ACancelLeavesOnlyCompleteFiles) {
    for (int i = 0; i < 4; ++i)
        File("srv/f" + std::to_string(i) + ".bin", qvtest::RandomBytes(200000, unsigned(i)),
             "2026-12-01 09:00:00");
    Start();
    auto list = Compare();
    // Set after the comparison, so the cancel falls into the run, which gets this progress window
    // through Request.
    progress.cancelAtPoll = 3;
    const SyncReport report = RunSynchronisation(*list, Request(false, true, false));
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(report.copied, 4);
    ExpectOnlyCompleteFiles();
    ExpectNoStagedFiles();
}

TEST_F(SyncRemoteTest, ADroppedConnectionEndsTheRunWithoutPartialFiles) {
    File("srv/a.bin", qvtest::RandomBytes(300000, 7), "2026-12-01 09:00:00");
    File("srv/b.bin", qvtest::RandomBytes(300000, 8), "2026-12-01 09:00:00");
    File("local/a.bin", "older", "2026-11-01 09:00:00");
    // The cut comes after 100000 bytes, well inside a file of 300000.
    Start({"--cut-after", "100000"});
    auto list = Compare();
    const SyncReport report = RunSynchronisation(*list, Request(false, true, false));
    // A lost connection is reported like a cancel, with the files that were not done in leftOut.
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.leftOut.empty());
    // The older file is still there as it was; no part of a file has a final name.
    EXPECT_EQ(Read("local/a.bin"), "older");
    EXPECT_FALSE(Exists("local/b.bin"));
    ExpectNoStagedFiles();

    // The server gone altogether: the run ends at once with an error.
    server.reset();
    // Nothing was copied, so the same list still asks for both downloads.
    const SyncReport gone = RunSynchronisation(*list, Request(false, true, false));
    EXPECT_TRUE(gone.cancelled);
    EXPECT_EQ(gone.copied, 0);
    EXPECT_EQ(Read("local/a.bin"), "older");
    EXPECT_FALSE(Exists("local/b.bin"));
    ExpectNoStagedFiles();
}

// With the server on the left the side numbers swap: there.txt is now side 1, and toRight
// downloads.
TEST_F(SyncRemoteTest, ARemoteLeftSideSynchronisesBothWays) {
    File("srv/there.txt", "there", "2026-12-01 09:00:00");
    File("srv/d/newer.txt", "newer there", "2026-12-05 09:00:00");
    File("local/d/newer.txt", "older here", "2026-12-01 09:00:00");
    File("local/here.txt", "here", "2026-12-01 09:00:00");
    Start();
    CompareOptions options;
    options.owner = mainWnd;
    // Calls CompareTrees directly because the Compare helper fixes the local tree on the left.
    auto list = CompareTrees(Remote("/"), P("local"), options);
    EXPECT_EQ(Rows(*list), "here.txt 2 2 2 0\n"
                           "there.txt 1 1 1 0\n"
                           "d\\newer.txt 3 1 1 0\n");
    const SyncReport report = RunSynchronisation(*list, Request(true, true, false));
    EXPECT_EQ(report.copied, 3);
    EXPECT_EQ(Shell("diff -r " + Quote(L("local")) + " " + Quote(L("srv")) + " 2>&1"), "");
    auto after = CompareTrees(Remote("/"), P("local"), options);
    for (const auto &r : after->rows)
        EXPECT_EQ(r->SyncAction, SA_NONE) << r->GetNameText();
}

} // namespace

namespace {

using namespace fotest;

TEST_F(FileOpsTest, WhichSidesMayBeCompared) {
    // Without the readers t.zip could not be recognised as an archive side.
    RegisterBuiltinArchiveReaders();
    Mkdir("a");
    Mkdir("b");
    Write("a/in.txt", "in");
    Shell("cd " + Quote(L("a")) + " && zip -X ../t.zip in.txt >/dev/null 2>&1");
    Write("plain.txt", "no archive");
    // A folder goes with a folder, an archive or a connection, and two archives go together. A
    // connection needs a local folder opposite it; a plain file or a missing path is refused.
    struct Case {
        std::string left, right;
        bool allowed;
    } cases[] = {
        {P("a"), P("b"), true},        {P("a"), P("t.zip"), true}, {P("t.zip"), P("a"), true},
        {P("a"), "3:/pub/", true},     {"3:/pub/", P("a"), true},  {P("t.zip"), P("t.zip"), true},
        {"3:/", "4:/", false},         {"3:/", P("t.zip"), false}, {P("a"), P("plain.txt"), false},
        {P("a"), P("missing"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncSidesAllowed(c.left, c.right), c.allowed) << c.left << " " << c.right;
}

} // namespace

namespace {

TEST_F(SyncRemoteTest, AFullDiskLeavesOnlyCompleteDownloads) {
    if (!MountTmpfs("local/small", "1m"))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // 1600000 bytes for a disk of 1 MB (1048576): two files fit, and the third runs out of space.
    for (int i = 0; i < 4; ++i)
        File("srv/f" + std::to_string(i) + ".bin", qvtest::RandomBytes(400000, unsigned(i + 20)),
             "2026-12-01 09:00:00");
    Start();
    auto list = CompareTrees(P("local/small"), Remote(), CompareOptions{});
    // Makes sure four downloads are planned; otherwise fewer than four copies would prove nothing.
    ASSERT_EQ(CountSyncActions(*list, {}).toLeft, 4);
    const SyncReport report = RunSynchronisation(*list, Request(false, true, false));
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(report.copied, 4);
    // At least one file must have arrived: in an empty folder the shell leaves "*" as it is, cmp
    // fails, and a line is printed.
    EXPECT_EQ(Shell("cd " + Quote(L("local/small")) + " && for f in *; do cmp -s \"$f\" " +
                    Quote(L("srv")) + "/\"$f\" || echo \"incomplete: $f\"; done"),
              "");
    EXPECT_EQ(Shell("find " + Quote(L("local/small")) + " -name '*.qv*'"), "");
}

} // namespace

namespace {

TEST_F(SyncRemoteTest, AReadOnlyTargetAsksForAnotherNameAndCancelEndsTheRun) {
    if (!MountTmpfs("local/ro", "1m"))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    int status = 0;
    // The disk is mounted writable first and then switched to read-only; if that fails, the
    // downloads would succeed and the test would mean nothing.
    Shell("mount -o remount,ro " + Quote(L("local/ro")) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    File("srv/a.txt", "a", "2026-12-01 09:00:00");
    File("srv/b.txt", "b", "2026-12-01 09:00:00");
    Start();
    auto list = CompareTrees(P("local/ro"), Remote(), CompareOptions{});
    ASSERT_EQ(CountSyncActions(*list, {}).toLeft, 2);
    dialogs.Answer(IDCANCEL); // "Cannot create file, change name:"
    const SyncReport report = RunSynchronisation(*list, Request(false, true, false));
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.copied, 0);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(dialogs.asked.size(), 1u); // the second file is not tried
    EXPECT_EQ(dialogs.asked[0].kind, DialogKind::Input);
    // ls -A lists hidden names too, so a staged file with a leading dot would show.
    EXPECT_EQ(Shell("ls -A " + Quote(L("local/ro"))), "");
}

} // namespace
