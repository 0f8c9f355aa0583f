// Network drives: the address typed into the real input box reaches gio as
// one argument; gio missing, gio failing and a folder that is no network
// drive each end in a box that says so; sharing says it is not available.
// A stand-in gio on PATH records what it got.
#include "windowfixture.h"

#include "mainwin/commands/netdrives.h"
#include "mainwin/dispatch.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/recorder.h"

#include <QLineEdit>
#include <QMessageBox>

#include <sys/stat.h>

namespace {

class NetDrives : public MainWindowTest {
  protected:
    void SetUp() override {
        const char *path = getenv("PATH");
        savedPath_ = path ? path : "";
        MainWindowTest::SetUp();
        bin_ = (root_ / "bin").string();
        std::filesystem::create_directories(bin_);
        out_ = (root_ / "gio.out").string();
        code_ = (root_ / "gio.code").string();
        qvtest::WriteFile(bin_ + "/gio", "#!/bin/sh\n"
                                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                             out_ + ".part' && mv '" + out_ + ".part' '" + out_ +
                                             "'\nexit $(cat '" + code_ + "')\n");
        ::chmod((bin_ + "/gio").c_str(), 0755);
        Exit(0);
        setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
        SetDialogProvider(&real_);
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        setenv("PATH", savedPath_.c_str(), 1);
        MainWindowTest::TearDown();
    }
    void Exit(int code) { qvtest::WriteFile(code_, std::to_string(code) + "\n"); }
    // gio's arguments, empty when it did not run.
    std::vector<std::string> GioArgs() {
        std::vector<std::string> args;
        if (!std::filesystem::exists(out_))
            return args;
        const std::string data = qvtest::ReadFile(out_);
        std::filesystem::remove(out_);
        size_t pos = 0;
        while (pos < data.size()) {
            const size_t end = data.find('\0', pos);
            args.push_back(data.substr(pos, end - pos));
            pos = end + 1;
        }
        return args;
    }
    // Runs the command; the input box gets `typed` and Enter (Esc when
    // null); every message box is noted and closed with Enter.
    std::vector<std::string> Run(int command, const char *typed) {
        struct State {
            std::vector<std::string> boxes;
            QPointer<QWidget> answered;
            bool over = false;
        };
        auto state = std::make_shared<State>();
        EveryPass([this, state, typed] {
            std::vector<std::string> &boxes = state->boxes;
            QPointer<QWidget> &answered = state->answered;
            if (state->over)
                return true;
            // The input line is a form of the program's own, modal by
            // disabling its owner.
            QWidget *top = QApplication::activeModalWidget();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (top == nullptr && w != window_.get() && w->isVisible() &&
                    w->findChild<QLineEdit *>() != nullptr)
                    top = w;
            if (top == nullptr || !top->isVisible() || top == answered)
                return false;
            answered = top;
            if (auto *box = qobject_cast<QMessageBox *>(top)) {
                boxes.push_back(box->text().toStdString());
                QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
                return false;
            }
            auto *edit = top->findChild<QLineEdit *>();
            if (edit == nullptr)
                return false;
            const QString text = typed ? QString::fromUtf8(typed) : QString();
            QTimer::singleShot(0, edit, [edit, text, esc = typed == nullptr] {
                if (esc) {
                    QTest::keyClick(edit, Qt::Key_Escape);
                    return;
                }
                edit->selectAll();
                QTest::keyClicks(edit, text);
                QTest::keyClick(edit, Qt::Key_Return);
            });
            return false;
        });
        window_->ExecuteCommand(command, 0);
        QApplication::processEvents();
        state->over = true;
        return state->boxes;
    }

    WidgetsDialogProvider real_;
    std::string savedPath_, bin_, out_, code_;
};

TEST_F(NetDrives, ConnectMountsTheTypedAddressAsOneArgument) {
    ShowLeft();
    EXPECT_TRUE(Run(cm_NetConnect, "smb://server/my \"share\" -x").empty());
    EXPECT_EQ(GioArgs(), (std::vector<std::string>{"mount", "--", "smb://server/my \"share\" -x"}));
    // Esc in the input box: nothing runs.
    EXPECT_TRUE(Run(cm_NetConnect, nullptr).empty());
    EXPECT_TRUE(GioArgs().empty());
}

TEST_F(NetDrives, FailuresAreSaidInABox) {
    ShowLeft();
    Exit(2);
    std::vector<std::string> boxes = Run(cm_NetConnect, "sftp://host/dir");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "gio mount ended with the error code 2 for\nsftp://host/dir");
    EXPECT_EQ(GioArgs(), (std::vector<std::string>{"mount", "--", "sftp://host/dir"}));
    // No gio at all.
    setenv("PATH", (root_ / "empty").c_str(), 1);
    boxes = Run(cm_NetConnect, "sftp://host/dir");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("gio, which is not installed"), std::string::npos) << boxes[0];
    EXPECT_TRUE(GioArgs().empty());
}

TEST_F(NetDrives, LocalFoldersAreNoNetworkDrivesAndSharingIsNotOffered) {
    ShowLeft();
    std::vector<std::string> boxes = Run(cm_NetDisconnect, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "This folder is not on a network drive:\n" + leftDir_.string() + "/");
    EXPECT_TRUE(GioArgs().empty());
    for (int c : {cm_NetShareDir, cm_NetUnshareDir}) {
        boxes = Run(c, nullptr);
        ASSERT_EQ(boxes.size(), 1u) << c;
        EXPECT_NE(boxes[0].find("Sharing folders with the network is not available"),
                  std::string::npos);
    }
}

} // namespace
