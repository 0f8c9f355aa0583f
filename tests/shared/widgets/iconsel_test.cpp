// The icon chooser: every picture of a multi-image .ico made by ImageMagick
// stands in the list, as does the one of a .png and of a theme icon; the
// choice comes back only through OK, the name always as typed.
#include "shared/widgets/iconsel.h"

#include "testutil.h"
#include "testutil/sandbox.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class IconChooser : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-iconsel");
        ico_ = dir_ + "/three.ico";
        // Three sizes, three colours.
        const std::string made =
            qvtest::Shell("/usr/bin/convert -size 16x16 xc:red -size 32x32 xc:blue "
                          "-size 48x48 xc:lime '" +
                          ico_ + "' 2>&1 && echo made");
        haveIco_ = made.find("made") != std::string::npos;
        png_ = dir_ + "/one.png";
        QImage yellow(24, 24, QImage::Format_RGB32);
        yellow.fill(QColor(255, 255, 0));
        ASSERT_TRUE(yellow.save(QString::fromStdString(png_)));
    }
    void TearDown() override { qvtest::RemoveTree(dir_); }

    // Runs the chooser from `file`/`index` and lets `act` work it.
    bool Run(std::string &file, int &index, std::function<void(TChooseIcon *)> act) {
        WhenShown<TChooseIcon>(act);
        return ShowChooseIcon(0, file, index);
    }
    static QRgb Centre(QListWidget *list, int row) {
        const QIcon icon = list->item(row)->icon();
        const QImage img = icon.pixmap(32, 32).toImage();
        return img.pixel(16, 16) & 0xFFFFFF;
    }

    std::string dir_, ico_, png_;
    bool haveIco_ = false;
};

TEST_F(IconChooser, AMultiImageIcoListsEachPicture) {
    if (!haveIco_)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_EQ(IconFileCount(ico_), 3);
    EXPECT_EQ(IconFileImage(ico_, 0, 16).pixel(8, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(IconFileImage(ico_, 1, 16).pixel(8, 8) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(IconFileImage(ico_, 2, 16).pixel(8, 8) & 0xFFFFFF, 0x00FF00u);
    EXPECT_TRUE(IconFileImage(ico_, 3, 16).isNull());

    // In the dialog: the three pictures, the second selected; Right and
    // Enter choose the third.
    std::string file = ico_;
    int index = 1;
    const bool ok = Run(file, index, [&](TChooseIcon *d) {
        ASSERT_EQ(d->lbx_iconlist->count(), 3);
        EXPECT_EQ(d->lbx_iconlist->currentRow(), 1);
        EXPECT_EQ(Centre(d->lbx_iconlist, 0), 0xFF0000u);
        EXPECT_EQ(Centre(d->lbx_iconlist, 1), 0x0000FFu);
        EXPECT_EQ(Centre(d->lbx_iconlist, 2), 0x00FF00u);
        d->lbx_iconlist->setFocus();
        QTest::keyClick(d->lbx_iconlist, Qt::Key_Right);
        QTest::keyClick(d->lbx_iconlist, Qt::Key_Return);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, ico_);
    EXPECT_EQ(index, 2);
}

TEST_F(IconChooser, PngAndThemeIconsAndWhatHasNone) {
    EXPECT_EQ(IconFileCount(png_), 1);
    EXPECT_EQ(IconFileImage(png_, 0, 16).pixel(8, 8) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(IconFileCount(dir_ + "/missing.ico"), 0);
    EXPECT_EQ(IconFileCount(""), 0);
    qvtest::WriteFile(dir_ + "/text.ico", "not a picture");
    EXPECT_EQ(IconFileCount(dir_ + "/text.ico"), 0);
    if (qvtest::Shell("test -f /usr/share/icons/Adwaita/index.theme && echo y") == "y") {
        const QString oldTheme = QIcon::themeName();
        const QStringList oldPaths = QIcon::themeSearchPaths();
        QIcon::setThemeSearchPaths({"/usr/share/icons"});
        QIcon::setThemeName("Adwaita");
        const int count = IconFileCount("edit-copy");
        const QImage img = IconFileImage("edit-copy", 0, 32);
        const int unknown = IconFileCount("no-such-icon-anywhere");
        QIcon::setThemeName(oldTheme);
        QIcon::setThemeSearchPaths(oldPaths);
        EXPECT_EQ(count, 1);
        EXPECT_FALSE(img.isNull());
        EXPECT_EQ(unknown, 0);
    }
}

// A file without pictures: an empty list, OK gives the typed name with
// index 0; "%1" gives index 0 too; Esc keeps the caller's values.
TEST_F(IconChooser, NamesWithoutPicturesAndCancel) {
    const struct {
        std::string typed;
        int startIndex;
    } cases[] = {{dir_ + "/missing.ico", 4}, {"%1", 3}, {"\"%1\"", 2}, {"", 5}};
    for (const auto &c : cases) {
        std::string file = c.typed;
        int index = c.startIndex;
        const bool ok = Run(file, index, [&](TChooseIcon *d) {
            EXPECT_EQ(d->lbx_iconlist->count(), 0) << c.typed;
            QTest::mouseClick(d->OK, Qt::LeftButton);
        });
        EXPECT_TRUE(ok) << c.typed;
        EXPECT_EQ(file, c.typed);
        EXPECT_EQ(index, 0) << c.typed;
    }
    std::string file = png_;
    int index = 7;
    const bool ok = Run(file, index, [&](TChooseIcon *d) {
        EXPECT_EQ(d->lbx_iconlist->count(), 1);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(file, png_);
    EXPECT_EQ(index, 7);
}

// A name with an environment variable shows the expanded file's pictures
// and comes back as typed; typing another name and Enter loads it without
// closing the dialog.
TEST_F(IconChooser, VariablesAndTypedNames) {
    if (!haveIco_)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    setenv("QV_ICON_DIR", dir_.c_str(), 1);
    std::string file = "%QV_ICON_DIR%/three.ico";
    int index = 0;
    bool stayedOpen = false;
    const bool ok = Run(file, index, [&](TChooseIcon *d) {
        EXPECT_EQ(d->lbx_iconlist->count(), 3);
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        d->edt_IconFileName->setFocus();
        d->edt_IconFileName->setText(QString::fromStdString(png_));
        QTest::keyClick(d->edt_IconFileName, Qt::Key_Return);
        stayedOpen = d->isVisible();
        EXPECT_EQ(d->lbx_iconlist->count(), 1);
        d->edt_IconFileName->setText("%QV_ICON_DIR%/three.ico");
        QTest::keyClick(d->edt_IconFileName, Qt::Key_Return);
        EXPECT_EQ(d->lbx_iconlist->count(), 3);
        d->lbx_iconlist->setCurrentRow(1);
        QTest::mouseClick(d->OK, Qt::LeftButton);
    });
    unsetenv("QV_ICON_DIR");
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, "%QV_ICON_DIR%/three.ico");
    EXPECT_EQ(index, 1);
}

} // namespace
