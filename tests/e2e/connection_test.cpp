// The real program connecting to a real FTP server (pyftpdlib on
// 127.0.0.1): an "ftp://" address typed on the command line lists the
// server's folder in the panel under the connection bar, and Disconnect
// takes the connection and the bar away again.
#include "xsession.h"

#include "remote/ftppeers.h"

#include <QThread>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ConnectionOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-ftp-", {"left", "right", "srv/docs"}));
        std::ofstream(root_ / "left" / "local.txt") << "l";
        for (const char *name : {"one.txt", "two.bin"})
            std::ofstream(root_ / "srv" / name) << name;
        std::filesystem::permissions(
            root_, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
    }
};

TEST_F(ConnectionOnX, AnAddressOnTheCommandLineOpensTheServerAndDisconnectClosesIt) {
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string(), {"--log-lists"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartOnPanels(ProgramEnv(), root_ / "left", root_ / "right"));
    size_t mark = StateLines().size();
    ASSERT_TRUE(
        Type(main_, QString::fromStdString("cd ftp://alice:secret@" + server.Host() + "/")));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    mark = WaitState("listed 1 0:/", mark);
    ASSERT_NE(mark, 0u) << "the left panel did not list the server";
    EXPECT_NE(WaitState("connection bar shown"), 0u);
    // The server sent the folder's listing for it, to the user of the
    // address; the password went to the server only.
    EXPECT_TRUE(WaitFor([&] {
        const std::string served = ReadAll(root_ / "server.log");
        return served.find("[alice] LIST") != std::string::npos;
    })) << ReadAll(root_ / "server.log");
    for (const std::string &l : StateLines())
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;

    ASSERT_TRUE(Keys(main_, {"shift+ctrl+f"}));
    EXPECT_NE(WaitState("connection bar removed", mark), 0u);
    EXPECT_NE(WaitState("listed 1 ", mark), 0u) << "the left panel did not go back";
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

// Enter, Backspace, ".." and a typed cd move the server's folder with the
// panel, which lists each folder it names.
TEST_F(ConnectionOnX, FoldersOfTheServerAreBrowsedDownAndBackUp) {
    std::filesystem::create_directories(root_ / "srv" / "a" / "b" / "c");
    std::ofstream(root_ / "srv" / "a" / "b" / "c" / "leaf.txt") << "leaf";
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string(), {"--log-lists"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartOnPanels(ProgramEnv(), root_ / "left", root_ / "right"));
    size_t mark = StateLines().size();
    ASSERT_TRUE(
        Type(main_, QString::fromStdString("cd ftp://alice:secret@" + server.Host() + "/")));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    mark = WaitState("listed 1 0:/", mark);
    ASSERT_NE(mark, 0u) << "the left panel did not list the server";

    // Three levels down: the caret starts on "..", the one folder is next.
    for (const char *dir : {"0:/a", "0:/a/b", "0:/a/b/c"}) {
        ASSERT_TRUE(Keys(main_, {"Down", "Return"}));
        mark = WaitState(std::string("listed 1 ") + dir, mark);
        ASSERT_NE(mark, 0u) << dir << "\n"
                            << ReadAll(root_ / "state" / "state.log")
                            << ReadAll(root_ / "server.log");
    }
    // Back up: Backspace, then Enter on "..".
    ASSERT_TRUE(Keys(main_, {"BackSpace"}));
    mark = WaitState("listed 1 0:/a/b", mark);
    ASSERT_NE(mark, 0u) << "Backspace did not go up";
    ASSERT_TRUE(Keys(main_, {"Home", "Return"}));
    mark = WaitState("listed 1 0:/a", mark);
    ASSERT_NE(mark, 0u) << "\"..\" did not go up";

    // A typed cd, relative and absolute.
    ASSERT_TRUE(Type(main_, "cd b/c"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    mark = WaitState("listed 1 0:/a/b/c", mark);
    ASSERT_NE(mark, 0u) << "cd b/c did not reach the server";
    ASSERT_TRUE(Type(main_, "cd /"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    mark = WaitState("listed 1 0:/", mark);
    ASSERT_NE(mark, 0u) << "cd / did not reach the server";
    for (const std::string &l : StateLines())
        EXPECT_EQ(l.find("not implemented"), std::string::npos) << l;
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

// The program's shown windows other than the main one whose title begins
// with `caption` (a box captioned "ftp" is "ftp — Quorvane").
class ConnectionFilesOnX : public ConnectionOnX {
  protected:
    unsigned long WaitBox(const QString &caption) {
        unsigned long found = 0;
        WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && title.startsWith(caption) && IsViewableWindow(id))
                    found = id;
            return found != 0;
        });
        return found;
    }
    // Waits until `count` shown windows have titles beginning with `caption`.
    bool WaitBoxes(const QString &caption, size_t count) {
        return WaitFor([&] {
            size_t n = 0;
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && title.startsWith(caption) && IsViewableWindow(id))
                    ++n;
            return n >= count;
        });
    }
    bool NoBoxLeft() {
        return WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && IsViewableWindow(id))
                    return false;
            return true;
        });
    }
    // Starts the program with the dialog log and connects the left panel.
    void Connect(qvtest::PyFtpServer &server) {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
        const size_t mark = StateLines().size();
        ASSERT_TRUE(
            Type(main_, QString::fromStdString("cd ftp://alice:secret@" + server.Host() + "/")));
        ASSERT_TRUE(Keys(main_, {"Return"}));
        ASSERT_NE(WaitState("listed 1 0:/", mark), 0u) << "the left panel did not list the server";
    }
};

// F7 and F8 at once after connecting: the new-folder question opens, the
// folder is made on the server, and F8 on it asks and deletes it.
TEST_F(ConnectionFilesOnX, F7AndF8WorkRightAfterConnecting) {
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string());
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(server));
    ASSERT_TRUE(Keys(main_, {"F7"}));
    unsigned long input = WaitBox("ftp");
    ASSERT_NE(input, 0u) << "F7 opened no question\n" << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Type(input, "made here"));
    ASSERT_TRUE(Keys(input, {"Return"}));
    EXPECT_TRUE(
        WaitFor([&] { return std::filesystem::is_directory(root_ / "srv" / "made here"); }));
    ASSERT_TRUE(NoBoxLeft());
    // The caret is on the new folder: F8, Return on the Yes/No question.
    ASSERT_TRUE(Keys(main_, {"F8"}));
    unsigned long box = WaitBox("ftp");
    ASSERT_NE(box, 0u) << "F8 opened no question\n" << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(box, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(root_ / "srv" / "made here"); }));
    ASSERT_TRUE(NoBoxLeft());
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

// F5 from the connection panel downloads the caret's file after the
// "Download to:" question; again, the file that is there is asked about and
// S(kip) keeps it; F5 from the local panel uploads after "Upload as:".
TEST_F(ConnectionFilesOnX, F5DownloadsAndUploadsThroughTheBoxes) {
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string());
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(server));
    // ".." first, then "docs", "one.txt", "two.bin".
    ASSERT_TRUE(Keys(main_, {"Down", "Down"}));
    ASSERT_TRUE(Keys(main_, {"F5"}));
    unsigned long input = WaitBox("Download");
    ASSERT_NE(input, 0u) << "F5 opened no question\n" << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(input, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(root_ / "right" / "one.txt") == "one.txt"; }));
    ASSERT_TRUE(NoBoxLeft());

    std::ofstream(root_ / "right" / "one.txt", std::ios::trunc) << "mine";
    ASSERT_TRUE(Keys(main_, {"F5"}));
    input = WaitBox("Download");
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(Keys(input, {"Return"}));
    // Over the progress window ("ftp"), the question ("ftp") has the focus.
    ASSERT_TRUE(WaitBoxes("ftp", 2)) << "no question about the file that is there\n"
                                     << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(0, {"s"}));
    ASSERT_TRUE(NoBoxLeft());
    EXPECT_EQ(ReadAll(root_ / "right" / "one.txt"), "mine");

    // The local panel lists "..", "one.txt" and the new "up load.txt".
    std::ofstream(root_ / "right" / "up load.txt") << "up";
    ASSERT_TRUE(Keys(main_, {"Tab", "ctrl+r"}));
    ASSERT_TRUE(Keys(main_, {"Home", "Down", "Down"}));
    ASSERT_TRUE(Keys(main_, {"F5"}));
    input = WaitBox("Upload");
    ASSERT_NE(input, 0u) << "F5 from the local panel opened no question\n"
                         << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(input, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(root_ / "srv" / "up load.txt") == "up"; }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(NoBoxLeft());
    for (const std::string &l : StateLines())
        EXPECT_EQ(l.find("not implemented"), std::string::npos) << l;
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

// The program killed (kill -9) in the middle of a download: nothing under
// the file's name, nor anything else, is left in the target folder.
TEST_F(ConnectionFilesOnX, AKilledDownloadLeavesNoFileUnderItsName) {
    {
        std::ofstream big(root_ / "srv" / "big.bin", std::ios::binary);
        const std::string block(64 * 1024, 'b');
        for (int i = 0; i < 32; ++i)
            big << block;
    }
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string(), {"--rate", "200000"});
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(server));
    // "..", "docs", "big.bin", ...
    ASSERT_TRUE(Keys(main_, {"Down", "Down"}));
    ASSERT_TRUE(Keys(main_, {"F5"}));
    unsigned long input = WaitBox("Download");
    ASSERT_NE(input, 0u);
    ASSERT_TRUE(Keys(input, {"Return"}));
    // The transfer runs once its progress window shows.
    ASSERT_NE(WaitBox("ftp"), 0u) << "no progress window";
    QThread::msleep(1500);
    program_->kill();
    ASSERT_TRUE(program_->waitForFinished(10000));
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(root_ / "right"))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// The attributes command opens the permissions dialog; Alt+W and Space
// clear the others' read bit and Enter sends it.
TEST_F(ConnectionFilesOnX, TheAttributesCommandChangesTheRemoteBits) {
    std::filesystem::permissions(root_ / "srv" / "one.txt", std::filesystem::perms(0644));
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string());
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(server));
    // ".." first, then "docs", "one.txt".
    ASSERT_TRUE(Keys(main_, {"Down", "Down"}));
    ASSERT_TRUE(Keys(main_, {"alt+f", "c"}));
    const unsigned long box = WaitBox("Change attributes");
    ASSERT_NE(box, 0u) << "no permissions dialog\n" << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(box, {"alt+w", "space", "Return"}));
    EXPECT_TRUE(WaitFor([&] {
        return (std::filesystem::status(root_ / "srv" / "one.txt").permissions() &
                std::filesystem::perms::mask) == std::filesystem::perms(0640);
    }));
    ASSERT_TRUE(NoBoxLeft());
    for (const std::string &l : StateLines())
        EXPECT_EQ(l.find("not implemented"), std::string::npos) << l;
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

// F3 shows a downloaded copy of the remote file, which goes with the
// viewer; F4 hands a copy to the editor (here a script that rewrites it),
// and once it has ended the changed copy goes back to the server after the
// user said Yes. No copy stays behind.
TEST_F(ConnectionFilesOnX, F3ViewsAndF4EditsARemoteFileThroughATemporaryCopy) {
    const std::filesystem::path editor = root_ / "edit.sh";
    std::ofstream(editor) << "#!/bin/sh\nprintf 'edited' > \"$1\"\n";
    std::filesystem::permissions(editor, std::filesystem::perms(0755));
    std::ofstream(root_ / "config" / "QORVAN.INI")
        << "[Configuration]\r\nEditor=" << editor.string() << "\r\n";
    qvtest::PyFtpServer server((root_ / "srv").string(), root_.string());
    ASSERT_GT(server.Port(), 0);
    ASSERT_NO_FATAL_FAILURE(Connect(server));
    auto copiesLeft = [&] {
        std::vector<std::string> left;
        for (const auto &e : std::filesystem::recursive_directory_iterator(root_ / "tmp"))
            if (e.path().filename() == "one.txt")
                left.push_back(e.path().string());
        return left;
    };
    ASSERT_TRUE(Keys(main_, {"Down", "Down", "F3"}));
    unsigned long viewer = WaitBox("Lister");
    ASSERT_NE(viewer, 0u) << "F3 showed no viewer\n" << ReadAll(root_ / "dialogs.log");
    EXPECT_FALSE(copiesLeft().empty());
    ASSERT_TRUE(Keys(viewer, {"Escape"}));
    ASSERT_TRUE(NoBoxLeft());
    EXPECT_TRUE(WaitFor([&] { return copiesLeft().empty(); })) << copiesLeft().front();

    ASSERT_TRUE(Keys(main_, {"F4"}));
    unsigned long question = WaitBox("Quorvane");
    ASSERT_NE(question, 0u) << "no question about the changed copy\n"
                            << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(AnswerBox(question, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(root_ / "srv" / "one.txt") == "edited"; }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(NoBoxLeft());
    EXPECT_TRUE(WaitFor([&] { return copiesLeft().empty(); })) << copiesLeft().front();
    EXPECT_NE(ReadAll(root_ / "dialogs.log").find("has changed. Do you want to upload it back"),
              std::string::npos);
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
}

} // namespace
