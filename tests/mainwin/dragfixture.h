// The window fixture for drag and drop tests: drop events built by hand
// with the data a drag of a panel carries, or a text/uri-list as another
// program sends it, and the points of the window they are sent to.
#pragma once

#include "windowfixture.h"

#include "mainwin/panels/dragdrop.h"
#include "testutil/sandbox.h"

#include <QDropEvent>
#include <QMimeData>

#include <filesystem>
#include <functional>
#include <memory>

class DragDrop : public MainWindowTest {
  protected:
    void SetUp() override {
        // Drops by mouse go without the copy dialog unless a test wants it.
        extraIni_ = "[Confirmation]\r\nMouseActions=0\r\n";
        MainWindowTest::SetUp();
    }

    // A point of the window on the empty part of a panel's list.
    QPoint PanelPoint(TQORVANMAIN &w, int side) {
        QWidget *vp = w.P[side].list->viewport();
        return vp->mapTo(&w, vp->rect().bottomRight() - QPoint(3, 3));
    }
    // A point of the window on a row of a panel's list.
    QPoint RowPoint(TQORVANMAIN &w, int side, const std::string &name) {
        TMyListBox *list = w.P[side].list;
        const QModelIndex index = list->model()->index(IndexOf(side, name), 0);
        return list->viewport()->mapTo(&w, list->visualRect(index).center());
    }
    QPoint WidgetPoint(TQORVANMAIN &w, QWidget *widget) {
        return widget->mapTo(&w, widget->rect().center());
    }
    // Moves a drag of `data` to `at` (the drag entered before); true when
    // a drop there would be taken.
    static bool MoveTo(TQORVANMAIN &w, QMimeData &data, QPoint at,
                       Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(&w, &move);
        return move.isAccepted();
    }
    static void Enter(TQORVANMAIN &w, QMimeData &data, QPoint at) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
    }
    static void Leave(TQORVANMAIN &w) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(&w, &leave);
    }
    // Drops `data` at `at`, as the system hands a drop to the window: the
    // drag enters first (which makes the window the drop's receiver).
    static bool Drop(TQORVANMAIN &w, QMimeData &data, QPoint at,
                     Qt::KeyboardModifiers mods = Qt::NoModifier,
                     Qt::DropAction *answered = nullptr) {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(&w, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(&w, &drop);
        if (answered != nullptr)
            *answered = drop.dropAction();
        return drop.isAccepted();
    }
    // A drag of panel entries, as a drag that began in the window carries them.
    static std::unique_ptr<QMimeData> PanelDrag(int side, const std::vector<std::string> &names) {
        return std::unique_ptr<QMimeData>(MakePanelDragData(side, names));
    }
    // A text/uri-list of another program.
    static std::unique_ptr<QMimeData> ForeignDrag(const std::string &uris) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(uris));
        return data;
    }
    static bool Wait(const std::function<bool()> &cond) { return QTest::qWaitFor(cond, 8000); }
    static bool Exists(const std::filesystem::path &p) {
        std::error_code ec;
        return std::filesystem::symlink_status(p, ec).type() !=
               std::filesystem::file_type::not_found;
    }
};
