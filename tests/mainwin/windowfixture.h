// A main window over two real folders, shown offscreen, with every question
// the window asks recorded instead of shown.
#pragma once

#include "panel/panel.h"

#include "mainwin/mainwin.h"
#include "panel/panelsettings.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/lbox.h"
#include "testutil.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Records the questions and answers each with its default.
class RecordingDialogs : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        return req.kind == DialogKind::MessageBox ? IDOK : 2;
    }
    std::vector<DialogRequest> asked;
};

class MainWindowTest : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        TestApp();
        previousDialogs_ = GetDialogProvider();
        SetDialogProvider(&dialogs_);
        namespace fs = std::filesystem;
        leftDir_ = root_ / "data" / "left";
        rightDir_ = root_ / "data" / "right";
        fs::create_directories(leftDir_ / "sub");
        fs::create_directories(rightDir_);
        std::ofstream(leftDir_ / "a.txt") << "hello";
        std::ofstream(leftDir_ / "b.bin") << std::string(3000, 'x');
        std::ofstream(rightDir_ / "c.doc") << "c";
        leftProg_ = LinuxToProgram(leftDir_.string());
        rightProg_ = LinuxToProgram(rightDir_.string());
        WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ +
                                      "\r\n[right]\r\npath=" + rightProg_ + "\r\n" + extraIni_);
        ResetPanels();
        ForgetHeldModifiers();
    }
    void TearDown() override {
        window_.reset();
        ResetPanels();
        SetDialogProvider(previousDialogs_);
        PrivateTree::TearDown();
    }

    // Simulated key releases leave the application believing the last
    // released modifier is still held (its event carries the state from
    // before the release), and commands read that state, so a Ctrl or Shift
    // of an earlier test would change what the next one does. A release
    // without modifiers sets it back.
    static void ForgetHeldModifiers() {
        QWidget nobody;
        QTest::keyRelease(&nobody, Qt::Key_Shift, Qt::NoModifier);
    }

    // Creates and shows the window and waits until both panels were read.
    TQORVANMAIN &Show() {
        window_ = std::make_unique<TQORVANMAIN>();
        window_->show();
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return GetPanelItemCount(LeftSide) > 0 && GetPanelItemCount(RightSide) > 0; },
            30000));
        return *window_;
    }

    // Shown, with the focus in the left panel's list.
    TQORVANMAIN &ShowLeft() {
        TQORVANMAIN &w = Show();
        w.P[LeftSide].list->setFocus();
        QApplication::processEvents();
        return w;
    }
    QWidget *Focus() { return QApplication::focusWidget(); }
    // A key pressed and released where the focus is.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Focus(), Qt::Key(key), mods);
        QApplication::processEvents();
    }
    // Runs `act` on each pass of the event loop (which, while the program
    // works, happens only inside its polls and dialogs) until it returns true.
    void EveryPass(std::function<bool()> act) {
        auto *timer = new QTimer(window_.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (act())
                timer->stop();
        });
        timer->start();
    }
    // The left button pressed on `widget` at `from`, the mouse moved with it
    // held through `path` (a pass of the event loop after each step) and
    // released at the last point.
    static void DragWithLeftButton(QWidget *widget, QPoint from, const std::vector<QPoint> &path) {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint &p : path) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(widget->mapToGlobal(p)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget, &move);
            QApplication::processEvents();
        }
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier,
                            path.empty() ? from : path.back());
    }
    // Answers the next real message box with `key` and keeps its text in `texts`.
    void AnswerRealBox(std::vector<std::string> &texts, Qt::Key key) {
        EveryPass([&texts, key, last = QPointer<QMessageBox>()]() mutable {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || box == last)
                return false;
            last = box;
            texts.push_back(box->text().toStdString());
            QTest::keyClick(box, key);
            return true;
        });
    }

    std::string Ini() const { return (root_ / "config" / "QORVAN.INI").string(); }

    // A value read back with crudini.
    std::string Crudini(const std::string &section, const std::string &key) {
        QProcess p;
        p.start("crudini", {"--get", QString::fromStdString(Ini()), QString::fromStdString(section),
                            QString::fromStdString(key)});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }

    // Names the panel shows, in order.
    std::vector<std::string> Names(int side) {
        std::vector<std::string> out;
        for (int i = 0; i < GetPanelItemCount(side); ++i)
            out.push_back(Panels[side].collection->At(i)->GetNameText());
        return out;
    }

    // The row of the entry with that name (the row count when none has it).
    int IndexOf(int side, const std::string &name) {
        const auto n = Names(side);
        return int(std::find(n.begin(), n.end(), name) - n.begin());
    }
    // Names of the selected entries, in list order.
    std::vector<std::string> Selected(int side) {
        std::vector<std::string> out;
        for (int i = 0; i < GetPanelItemCount(side); ++i)
            if (IsPanelItemSelected(side, i))
                out.push_back(Names(side)[size_t(i)]);
        return out;
    }

    RecordingDialogs dialogs_;
    DialogProvider *previousDialogs_ = nullptr;
    std::unique_ptr<TQORVANMAIN> window_;
    std::filesystem::path leftDir_, rightDir_;
    std::string leftProg_, rightProg_;
    std::string extraIni_;
};
