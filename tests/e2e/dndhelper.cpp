// A small program of the end-to-end drag and drop tests, standing in for
// any other program on the desktop. Its window is titled "DndHelper".
//
//   dndhelper receive OUT     takes drops of files: the text/uri-list of a
//                             drop is written to OUT (beside it first, then
//                             renamed, so OUT is always whole)
//   dndhelper drag LIST       the mouse pressed in the window and moved
//                             drags the files named in LIST (a path a
//                             line, as bytes) as a text/uri-list of file
//                             URLs (each byte of a name that is not plain
//                             ASCII percent-encoded), offered as a copy;
//                             prints the answer and keeps running
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Receiver : public QWidget {
  public:
    explicit Receiver(QString out) : out_(std::move(out)) { setAcceptDrops(true); }

  protected:
    void dragEnterEvent(QDragEnterEvent *e) override {
        if (e->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent *e) override {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
    void dropEvent(QDropEvent *e) override {
        const QByteArray list = e->mimeData()->data(QStringLiteral("text/uri-list"));
        e->setDropAction(Qt::CopyAction);
        e->accept();
        QFile part(out_ + QStringLiteral(".part"));
        if (part.open(QIODevice::WriteOnly) && part.write(list) == list.size() && part.flush()) {
            part.close();
            std::rename(QFile::encodeName(part.fileName()).constData(),
                        QFile::encodeName(out_).constData());
        }
    }

  private:
    QString out_;
};

class Dragger : public QWidget {
  public:
    explicit Dragger(std::vector<std::string> files) : files_(std::move(files)) {}

  protected:
    void mousePressEvent(QMouseEvent *e) override { pressed_ = e->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!(e->buttons() & Qt::LeftButton) || dragged_ ||
            (e->position().toPoint() - pressed_).manhattanLength() <
                QApplication::startDragDistance())
            return;
        dragged_ = true;
        QByteArray list;
        for (const std::string &f : files_)
            list += "file://" +
                    QByteArray(f.data(), qsizetype(f.size())).toPercentEncoding("/-._~") + "\r\n";
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/uri-list"), list);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction answer = drag->exec(Qt::CopyAction, Qt::CopyAction);
        // The program keeps running: the receiver fetches the data only
        // after the drop, and the data goes with the program.
        std::printf("%s\n", answer == Qt::CopyAction ? "copied" : "not taken");
        std::fflush(stdout);
    }

  private:
    std::vector<std::string> files_;
    QPoint pressed_;
    bool dragged_ = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "receive") == 0) {
        Receiver w(QFile::decodeName(argv[2]));
        w.setWindowTitle(QStringLiteral("DndHelper"));
        w.resize(300, 300);
        w.show();
        return app.exec();
    }
    if (argc >= 3 && std::strcmp(argv[1], "drag") == 0) {
        QFile list(QFile::decodeName(argv[2]));
        if (!list.open(QIODevice::ReadOnly))
            return 2;
        std::vector<std::string> files;
        for (const QByteArray &line : list.readAll().split('\n'))
            if (!line.isEmpty())
                files.emplace_back(line.constData(), size_t(line.size()));
        Dragger w(files);
        w.setWindowTitle(QStringLiteral("DndHelper"));
        w.resize(300, 300);
        w.show();
        return app.exec();
    }
    std::fprintf(stderr, "usage: dndhelper receive OUT | dndhelper drag LIST\n");
    return 2;
}
