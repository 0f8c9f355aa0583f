// Single-file transfers of the synchronisation run against pyftpdlib on
// 127.0.0.1: the download that keeps the remote date, the upload that asks
// about names already there, and what a cut connection or a cancel leaves.
#include "platform/core/dialogs.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/liststamp.h"
#include "remote/transfers.h"
#include "shared/filesys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

using qvtest::RandomBytes;
using qvtest::ReadFile;
using qvtest::WriteFile;

constexpr int kSlot = 4;

class TransfersTest : public qvtest::FtpClientTest {
  protected:
    void SetUp() override {
        FtpClientTest::SetUp();
        ASSERT_EQ(mkdir(Local().c_str(), 0755), 0);
        ClearDialogAnswers();
    }
    void TearDown() override {
        CloseAllConnections();
        ClearDialogAnswers();
        FtpClientTest::TearDown();
    }
    // A connected client to `server` in slot kSlot.
    void Connect(const qvtest::PyFtpServer &server) {
        ASSERT_NE(server.Port(), 0);
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        ASSERT_TRUE(InstallSlotTransport(kSlot, std::move(t)));
    }
    std::string Srv(const std::string &rel = "") const { return root_ + "/srv" + rel; }
    std::string Local(const std::string &rel = "") const { return root_ + "/local" + rel; }
    std::string Prog(const std::string &rel) const { return LinuxToProgram(Local(rel)); }
    static time_t MTime(const std::string &p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    static bool Exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }
    // No staged download is left anywhere below the local folder.
    void ExpectNoStagedFiles() {
        EXPECT_EQ(std::system(("! find '" + Local() + "' -name '*.qv*' | grep -q .").c_str()), 0);
    }
};

// 2026-03-04 05:06:08 UTC, as the DOS stamp the run hands over.
const uint32_t kStamp = uint32_t(qvtest::Stamp(2026, 3, 4, 5, 6, 8));
constexpr time_t kStampUnix = 1772600768;

TEST_F(TransfersTest, DownloadsKeepTheGivenDateAndAskAboutExistingFiles) {
    const std::string content = RandomBytes(70000, 1);
    WriteFile(Srv("/a.bin"), content);
    qvtest::PyFtpServer server(Srv(), root_);
    Connect(server);

    uint16_t flags = AF_ASK;
    EXPECT_TRUE(DownloadFileKeepDate(0, kSlot, "a.bin", Prog("/a.bin"), 70000, 'I', kStamp, flags));
    EXPECT_EQ(ReadFile(Local("/a.bin")), content);
    EXPECT_EQ(MTime(Local("/a.bin")), kStampUnix);

    // An existing file: each answer of the question, and the remembered ones.
    struct Case {
        const char *what;
        uint16_t flags;
        int answer; // 0: none asked
        bool result;
        bool replaced;
        uint16_t flagsAfter;
    } cases[] = {
        {"overwrite", AF_ASK, 101, true, true, AF_ASK},
        {"overwrite all", AF_ASK, 102, true, true, AF_OVERWRITE_ALL},
        {"skip", AF_ASK, 103, true, false, AF_ASK},
        {"cancel", AF_ASK, 104, false, false, AF_CANCELLED},
        {"Esc", AF_ASK, 2, false, false, AF_CANCELLED},
        {"skip all", AF_ASK, 105, true, false, AF_SKIP_ALL},
        {"skip all remembered", AF_SKIP_ALL, 0, true, false, AF_SKIP_ALL},
        {"overwrite all remembered", AF_OVERWRITE_ALL, 0, true, true, AF_OVERWRITE_ALL},
        // A batch the user cancelled replaces nothing more, unasked.
        {"cancelled batch", AF_CANCELLED, 0, false, false, AF_CANCELLED},
        // Flags that stand for no answer ask again.
        {"unknown flags", 0x40, 101, true, true, AF_ASK},
        {"two answers at once", AF_SKIP_ALL | AF_OVERWRITE_ALL, 103, true, false, AF_ASK},
    };
    for (const Case &c : cases) {
        WriteFile(Local("/a.bin"), "older");
        ClearDialogAnswers();
        if (c.answer != 0)
            QueueDialogAnswer(c.answer);
        QueueDialogAnswer(IDCANCEL); // a question not expected ends it
        flags = c.flags;
        EXPECT_EQ(
            DownloadFileKeepDate(0, kSlot, "a.bin", Prog("/a.bin"), 70000, 'I', kStamp, flags),
            c.result)
            << c.what;
        EXPECT_EQ(flags, c.flagsAfter) << c.what;
        EXPECT_EQ(ReadFile(Local("/a.bin")), c.replaced ? content : "older") << c.what;
        EXPECT_EQ(MTime(Local("/a.bin")) == kStampUnix, c.replaced) << c.what;
    }
    // A missing remote file fails and leaves nothing behind.
    flags = AF_ASK;
    EXPECT_FALSE(
        DownloadFileKeepDate(0, kSlot, "none.bin", Prog("/none.bin"), 1, 'I', kStamp, flags));
    EXPECT_FALSE(Exists(Local("/none.bin")));
    ExpectNoStagedFiles();
}

TEST_F(TransfersTest, ACutDownloadKeepsTheOlderFileAndItsDate) {
    WriteFile(Srv("/a.bin"), RandomBytes(300000, 2));
    qvtest::PyFtpServer server(Srv(), root_, {"--cut-after", "100000"});
    Connect(server);
    WriteFile(Local("/a.bin"), "older");
    const time_t before = MTime(Local("/a.bin"));
    uint16_t flags = AF_OVERWRITE_ALL;
    EXPECT_FALSE(
        DownloadFileKeepDate(0, kSlot, "a.bin", Prog("/a.bin"), 300000, 'I', kStamp, flags));
    EXPECT_EQ(ReadFile(Local("/a.bin")), "older");
    EXPECT_EQ(MTime(Local("/a.bin")), before);
    // The server cuts only once: the next try arrives whole, with its date.
    EXPECT_TRUE(
        DownloadFileKeepDate(0, kSlot, "a.bin", Prog("/a.bin"), 300000, 'I', kStamp, flags));
    EXPECT_EQ(ReadFile(Local("/a.bin")), ReadFile(Srv("/a.bin")));
    EXPECT_EQ(MTime(Local("/a.bin")), kStampUnix);
}

TEST_F(TransfersTest, UploadsAskAboutNamesThatAreThere) {
    ASSERT_EQ(mkdir(Srv("/up").c_str(), 0755), 0);
    WriteFile(Srv("/up/Same.txt"), "remote same");
    WriteFile(Srv("/up/Case.txt"), "remote case");
    WriteFile(Local("/same.txt"), "local same");
    WriteFile(Local("/case.txt"), "local case");
    WriteFile(Local("/new.txt"), "local new");
    qvtest::PyFtpServer server(Srv(), root_);
    Connect(server);
    ASSERT_TRUE(ChangeSlotDir(kSlot, "up"));
    std::vector<std::string> names = {"Case.txt", "Same.txt"};

    // A new name goes without a question and joins the list.
    uint16_t flags = AF_ASK;
    std::string remote = "new.txt";
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/new.txt"), remote, &names, 'I', flags),
              UPLOAD_DONE);
    EXPECT_EQ(ReadFile(Srv("/up/new.txt")), "local new");
    EXPECT_EQ(names, (std::vector<std::string>{"Case.txt", "new.txt", "Same.txt"}));

    // The same name: skipped, then overwritten.
    remote = "Same.txt";
    QueueDialogAnswer(103);
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/same.txt"), remote, &names, 'I', flags),
              UPLOAD_SKIPPED);
    EXPECT_EQ(ReadFile(Srv("/up/Same.txt")), "remote same");
    QueueDialogAnswer(101);
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/same.txt"), remote, &names, 'I', flags),
              UPLOAD_DONE);
    EXPECT_EQ(ReadFile(Srv("/up/Same.txt")), "local same");

    // Another letter case with AF_IGNORE_CASE: asked as the same file and
    // put under the listed spelling.
    remote = "case.txt";
    flags = AF_IGNORE_CASE;
    QueueDialogAnswer(101);
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/case.txt"), remote, &names, 'I', flags),
              UPLOAD_DONE);
    EXPECT_EQ(remote, "Case.txt");
    EXPECT_EQ(ReadFile(Srv("/up/Case.txt")), "local case");
    EXPECT_FALSE(Exists(Srv("/up/case.txt")));

    // Rename: the new name is checked again, then used.
    remote = "Same.txt";
    flags = AF_ASK;
    QueueDialogAnswer(106);
    QueueDialogAnswer(IDOK, "new.txt"); // also there: asked again
    QueueDialogAnswer(106);
    QueueDialogAnswer(IDOK, "other.txt");
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/same.txt"), remote, &names, 'I', flags),
              UPLOAD_RENAMED);
    EXPECT_EQ(ReadFile(Srv("/up/other.txt")), "local same");
    EXPECT_EQ(ReadFile(Srv("/up/new.txt")), "local new");

    // A local file that cannot be read, and a free slot.
    remote = "gone.txt";
    QueueDialogAnswer(IDOK);
    EXPECT_EQ(UploadSingleFile(0, 0, kSlot, Prog("/gone.txt"), remote, &names, 'I', flags),
              UPLOAD_UNREADABLE);
    EXPECT_EQ(UploadSingleFile(0, 0, 7, Prog("/new.txt"), remote, &names, 'I', flags),
              UPLOAD_FAILED);
}

// Answers the first transfer question with Rename (106), the new-name input
// with `typed` and any later question with Cancel, keeping what was asked.
class RenameAnswers : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        if (req.kind != DialogKind::Input)
            return asked.size() == 1 ? 106 : 104;
        req.input = typed;
        return IDOK;
    }
    std::vector<DialogRequest> asked;
    std::string typed;
};

// The transfer questions name a local file (a download's target) as the
// user reads it, and a new name typed for it is read as a Linux path; a
// remote name stays as the server spells it, backslashes and all.
TEST_F(TransfersTest, QuestionsNameLocalFilesAsLinuxPaths) {
    DialogProvider *before = GetDialogProvider();
    struct Case {
        const char *what;
        int16_t kind;
        std::string name, typed;
        bool result;
        std::string shown, after; // the name in the question, the name afterwards
    } cases[] = {
        {"local, exists", RK_TARGET_EXISTS, Prog("/a.bin"), Local("/b.bin"), true, Local("/a.bin"),
         Prog("/b.bin")},
        {"local, other case", RK_OTHER_CASE, Prog("/a.bin"), "b.bin", true, Local("/a.bin"),
         "b.bin"},
        {"local, cannot create", RK_CANNOT_CREATE, Prog("/a.bin"), Local("/c.bin"), true,
         Local("/a.bin"), Prog("/c.bin")},
        {"local, a backslash typed", RK_TARGET_EXISTS, Prog("/a.bin"), Local("/x\\y.bin"), false,
         Local("/a.bin"), Prog("/a.bin")},
        {"remote", RK_TARGET_EXISTS, "dir\\x.bin", "y.bin", true, "dir\\x.bin", "y.bin"},
    };
    for (const Case &c : cases) {
        RenameAnswers answers;
        answers.typed = c.typed;
        SetDialogProvider(&answers);
        std::string name = c.name;
        uint16_t flags = AF_ASK;
        const bool result = AskTransferTarget(0, c.kind, name, flags);
        SetDialogProvider(before);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(name, c.after) << c.what;
        // The new-name input proposes the name in the same form.
        const auto input =
            std::find_if(answers.asked.begin(), answers.asked.end(),
                         [](const DialogRequest &r) { return r.kind == DialogKind::Input; });
        ASSERT_NE(input, answers.asked.end()) << c.what;
        EXPECT_EQ(input->input, c.shown) << c.what;
        if (c.kind != RK_CANNOT_CREATE) {
            const std::string &text = answers.asked.front().text;
            EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << ": " << text;
            if (c.shown != c.name) {
                EXPECT_EQ(text.find(c.name), std::string::npos) << c.what << ": " << text;
            }
        }
    }
}

} // namespace
