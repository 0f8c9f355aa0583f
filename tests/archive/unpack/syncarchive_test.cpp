// A folder compared and synchronised with a ZIP archive made by zip: rows by
// name, date and content (entries unpacked to be compared), an archive never
// copied into itself, entries unpacked into the folder equal to what unzip
// gives, and an entry changed after the comparison left alone.
#include "archive/archivetestutil.h"
#include "archive/commands/syncarchive.h"
#include "fileops/compare.h"
#include "fileops/sync.h"
#include "platform/core/locations.h"

#include <unistd.h>

namespace {

using qvarc::ArchiveTest;

struct Recorded : DialogProvider {
    std::vector<std::string> texts;
    int Ask(DialogRequest &req) override {
        texts.push_back(req.text);
        return req.kind == DialogKind::ButtonBox ? 2 : IDYES;
    }
};

class SyncArchiveTest : public ArchiveTest {
  protected:
    qvtest::SavedEnv env_;
    Recorded dialogs_;

    void SetUp() override {
        ArchiveTest::SetUp();
        env_.Clear(std::vector<const char *>{"TZ"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        SetDialogProvider(&dialogs_);
        SyncArchiveHooksRef() = {};
        InstallSyncArchiveHooks();
    }
    void TearDown() override {
        SyncArchiveHooksRef() = {};
        SetDialogProvider(nullptr);
        ArchiveTest::TearDown();
        env_.Restore();
        ::tzset();
    }
    // root/rel with `text`, written at 2020-01-01 plus `seconds` (even: ZIP
    // keeps two-second steps).
    void Put(const std::string &rel, const std::string &text, int seconds) {
        qvtest::Shell("mkdir -p \"$(dirname '" + root_ + "/" + rel + "')\"");
        qvtest::WriteFile(root_ + "/" + rel, text);
        qvtest::Shell("touch -d @" + std::to_string(1577836800 + seconds) + " '" + root_ + "/" +
                      rel + "'");
    }
    void Zip(const std::string &archive, const std::string &fromDir) {
        int status = 0;
        qvtest::Shell("cd '" + root_ + "/" + fromDir + "' && zip -X -r '" + root_ + "/" + archive +
                          "' . >/dev/null 2>&1",
                      &status);
        ASSERT_EQ(status, 0);
    }
    static std::string Rows(const CompareList &list) {
        std::string out;
        for (const auto &r : list.rows)
            out += r->GetNameText() + " " + std::to_string(r->CompareSide) + " " +
                   std::to_string(r->NewerSide) + " " + std::to_string(r->SyncAction) + " " +
                   std::to_string(r->ContentState) + "\n";
        return out;
    }
    // The archive's tree as zip built it and the folder side of it.
    void MakeSides() {
        Put("z/a.txt", "alpha", 100);
        Put("z/b.txt", "beta", 100);
        Put("z/sub/c.txt", "gamma", 100);
        Put("z/e.txt", "only in the archive", 100);
        Zip("t.zip", "z");
        Put("d/a.txt", "alpha", 100);
        Put("d/b.txt", "BETA", 100);       // same size and time, other bytes
        Put("d/sub/c.txt", "gamma2", 200); // newer on the left
        Put("d/d.txt", "only in the folder", 100);
    }
};

TEST_F(SyncArchiveTest, AZipSideIsComparedByNameDateAndUnpackedContent) {
    MakeSides();
    CompareOptions options;
    options.byContent = true;
    auto list = CompareTrees(Program("d"), Program("t.zip"), options);
    ASSERT_EQ(list->invalidSide, 0);
    EXPECT_TRUE(list->IsZipSide(2));
    EXPECT_EQ(Rows(*list), "a.txt 3 0 0 0\n"
                           "b.txt 3 0 0 3\n"
                           "d.txt 1 1 1 0\n"
                           "e.txt 2 2 2 0\n"
                           "sub\\ 0 0 0 0\n"
                           "sub\\c.txt 3 1 1 0\n");
    // A folder inside the archive is a side of its own.
    list = CompareTrees(Program("d\\sub"), Program("t.zip\\sub"), options);
    EXPECT_EQ(Rows(*list), "c.txt 3 1 1 0\n");
    // Nothing was left behind in the private temporary folder.
    EXPECT_EQ(qvtest::Shell("find '" + root_ + "' -name 'cmp*.tmp'"), "");
}

TEST_F(SyncArchiveTest, AnArchiveInsideTheComparedFolderIsNeverCopiedIntoItself) {
    Put("z/a.txt", "alpha", 100);
    Zip("z/self.zip", "z");
    auto list = CompareTrees(Program("z"), Program("z\\self.zip"), {});
    std::string self;
    for (const auto &r : list->rows)
        if (r->GetNameText() == "self.zip")
            self = std::to_string(r->NewerSide) + " " + std::to_string(r->SyncAction);
    EXPECT_EQ(self, "0 0");
}

TEST_F(SyncArchiveTest, EntriesUnpackIntoTheFolderAsUnzipGivesThem) {
    MakeSides();
    auto list = CompareTrees(Program("d"), Program("t.zip"), {});
    SyncRequest request;
    request.toRight = false;
    request.deleteRight = false;
    request.confirm = false;
    SyncReport report = RunSynchronisation(*list, request);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/d/e.txt"),
              qvtest::Shell("unzip -p '" + root_ + "/t.zip' e.txt"));
    // Right to left copies only what the comparison proposed: b.txt (equal
    // dates) and the older c.txt stay as they were.
    EXPECT_EQ(qvtest::ReadFile(root_ + "/d/b.txt"), "BETA");
    EXPECT_EQ(qvtest::ReadFile(root_ + "/d/sub/c.txt"), "gamma2");
}

TEST_F(SyncArchiveTest, AnEntryChangedAfterTheComparisonIsNotUnpacked) {
    MakeSides();
    auto list = CompareTrees(Program("d"), Program("t.zip"), {});
    // The archive is rewritten in between: e.txt now has other bytes.
    Put("z/e.txt", "changed behind the comparison's back", 300);
    qvtest::Shell("rm -f '" + root_ + "/t.zip'");
    Zip("t.zip", "z");
    SyncRequest request;
    request.toRight = false;
    request.deleteRight = false;
    request.confirm = false;
    RunSynchronisation(*list, request);
    EXPECT_NE(::access((root_ + "/d/e.txt").c_str(), F_OK), 0);
}

TEST_F(SyncArchiveTest, AFolderSynchronisedIntoTheZipGivesAnArchiveUnzipAccepts) {
    MakeSides();
    CompareOptions options;
    options.asymmetric = true; // e.txt, only in the archive, is to be deleted there
    auto list = CompareTrees(Program("d"), Program("t.zip"), options);
    SyncRequest request;
    request.toLeft = false;
    request.confirm = false;
    SyncReport report = RunSynchronisation(*list, request);
    EXPECT_FALSE(report.cancelled);
    EXPECT_TRUE(report.leftOut.empty());
    const std::string zip = root_ + "/t.zip";
    int status = 0;
    qvtest::Shell("unzip -tq '" + zip + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(qvtest::Shell("unzip -Z1 '" + zip + "' | grep -v '/$' | sort"),
              "a.txt\nb.txt\nd.txt\nsub/c.txt");
    EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' sub/c.txt"), "gamma2");
    EXPECT_EQ(qvtest::Shell("unzip -p '" + zip + "' d.txt"), "only in the folder");
    // Compared again, nothing is left to do.
    list = CompareTrees(Program("d"), Program("t.zip"), {});
    const SyncCounts counts = CountSyncActions(*list, {});
    EXPECT_EQ(counts.toRight + counts.toLeft + counts.deletes, 0) << Rows(*list);
}

TEST_F(SyncArchiveTest, ZipToZipIsRefusedWithItsMessage) {
    MakeSides();
    Zip("u.zip", "d");
    auto list = CompareTrees(Program("t.zip"), Program("u.zip"), {});
    SyncRequest request;
    request.owner = 0;
    request.toLeft = false;
    request.deleteRight = false;
    request.confirm = false;
    const std::string before = qvtest::ReadFile(root_ + "/u.zip");
    RunSynchronisation(*list, request);
    ASSERT_FALSE(dialogs_.texts.empty());
    EXPECT_EQ(dialogs_.texts.back(), "Cannot copy files from ZIP to ZIP!");
    EXPECT_EQ(qvtest::ReadFile(root_ + "/u.zip"), before);
}

} // namespace
