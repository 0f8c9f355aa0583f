// Test environment of the widget tests (see testutil.h).
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace {

std::string &Dir() {
    static std::string dir;
    return dir;
}

class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        Dir() = qvtest::MakeTempDir("qv-remote-ui");
        qvtest::UsePrivateFolders(Dir());
        if (!getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char arg0[] = "remote_ui_test";
        static char *argv[] = {arg0, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        qvtest::RemoveTree(Dir());
    }

  private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto *const env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

std::string Name(QWidget *w) {
    return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "'";
}

// The room a control has for its text, and the width its text needs.
bool TextFits(QWidget *w, std::string &why) {
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty())
            return true;
        QRect room = l->contentsRect();
        QFontMetrics fm(l->font());
        if (l->wordWrap()) {
            int need = l->heightForWidth(room.width());
            if (need > room.height()) {
                why = "needs height " + std::to_string(need) + ", has " +
                      std::to_string(room.height());
                return false;
            }
            return true;
        }
        QRect need = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, l->text());
        if (need.width() > room.width() || need.height() > room.height()) {
            why = "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                  ", has " + std::to_string(room.width()) + "x" + std::to_string(room.height());
            return false;
        }
        return true;
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        QString shown = b->text();
        shown.remove(QRegularExpression("&(?!&)"));
        int need = QFontMetrics(b->font()).horizontalAdvance(shown);
        if (need > room.width()) {
            why = "caption needs " + std::to_string(need) + ", has " + std::to_string(room.width());
            return false;
        }
        return true;
    }
    if (auto *c = qobject_cast<QCheckBox *>(w)) {
        if (c->text().isEmpty())
            return true;
        if (c->sizeHint().width() > c->width()) {
            why = "needs " + std::to_string(c->sizeHint().width()) + ", has " +
                  std::to_string(c->width());
            return false;
        }
        return true;
    }
    return true;
}

} // namespace

const std::string &TestDir() {
    return Dir();
}

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

std::vector<std::string> GeometryFaults(QWidget *form) {
    std::vector<std::string> faults;
    std::function<void(QWidget *)> walk = [&](QWidget *parent) {
        std::vector<QWidget *> kids;
        for (QObject *o : parent->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isWindow() || w->isHidden())
                continue;
            kids.push_back(w);
        }
        for (size_t i = 0; i < kids.size(); ++i) {
            QWidget *w = kids[i];
            std::string why;
            if (!TextFits(w, why))
                faults.push_back(Name(w) + " clips its text: " + why);
            if (!parent->rect().contains(w->geometry()))
                faults.push_back(Name(w) + " reaches outside " + Name(parent));
            for (size_t j = i + 1; j < kids.size(); ++j)
                if (w->geometry().intersects(kids[j]->geometry()))
                    faults.push_back(Name(w) + " overlaps " + Name(kids[j]));
            // Inner parts of compound controls (a combo's line edit) are the
            // control's own business.
            if (!qobject_cast<QComboBox *>(w))
                walk(w);
        }
    };
    walk(form);
    return faults;
}
