// The synchronise window's drawn rows: the picture and the colours of every
// kind of row, painted pixel by pixel (the window's rows on screen are
// tested with the window).
#include "fileops/ui/syncrows.h"

#include "testutil.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

const QColor kText(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

tCompareFileItem Row(uint8_t side, uint8_t newer, uint8_t action, int8_t content) {
    tCompareFileItem row("a.txt", "", 1, 0, 0, 1, 0x20, 0, 0);
    row.CompareSide = side;
    row.NewerSide = newer;
    row.SyncAction = action;
    row.ContentState = content;
    return row;
}

QImage Painted(SyncIcon icon) {
    QImage image(kSyncIconWidth, kSyncIconHeight, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter p(&image);
    PaintSyncIcon(p, QPoint(0, 0), icon, kText);
    return image;
}

TEST(SyncRows, EachRowGetsItsPictureAndItsColours) {
    struct Case {
        const char *what;
        uint8_t side, newer, action;
        int8_t content;
        SyncIcon icon;
        QColor colour, selectedColour;
    } cases[] = {
        {"left newer, copied", CS_BOTH, 1, SA_COPY_RIGHT, CT_EQUAL, SyncIcon::ToRight,
         QColor(0, 128, 0), QColor(128, 255, 128)},
        {"right only, copied", CS_RIGHT, 2, SA_COPY_LEFT, CT_EQUAL, SyncIcon::ToLeft,
         QColor(0, 0, 255), QColor(128, 128, 255)},
        {"right only, deleted", CS_RIGHT, 2, SA_DELETE_RIGHT, CT_EQUAL, SyncIcon::DeleteRight,
         QColor(0, 0, 255), QColor(128, 128, 255)},
        {"newer, left alone", CS_BOTH, 1, SA_NONE, CT_EQUAL, SyncIcon::Button, QColor(0, 128, 0),
         QColor(128, 255, 128)},
        {"equal", CS_BOTH, 0, SA_NONE, CT_EQUAL, SyncIcon::Equal, kText, Qt::white},
        {"equal but for CR", CS_BOTH, 0, SA_NONE, CT_CR_ONLY, SyncIcon::EqualText, kText,
         Qt::white},
        {"not compared", CS_BOTH, 0, SA_NONE, CT_NOT_COMPARED, SyncIcon::Question,
         QColor(255, 0, 0), QColor(255, 128, 128)},
        {"sizes differ", CS_BOTH, 0, SA_NONE, CT_SIZES_DIFFER, SyncIcon::Unequal, QColor(255, 0, 0),
         QColor(255, 128, 128)},
        {"contents differ, copied", CS_BOTH, 0, SA_COPY_RIGHT, CT_DIFFERENT, SyncIcon::ToRight,
         QColor(255, 0, 0), QColor(255, 128, 128)},
        {"one side, no newer side", CS_LEFT, 0, SA_NONE, CT_EQUAL, SyncIcon::None, kText,
         Qt::white},
        {"heading", CS_HEADING, 0, SA_NONE, CT_EQUAL, SyncIcon::None, kText, Qt::white},
    };
    for (const Case &c : cases) {
        const tCompareFileItem row = Row(c.side, c.newer, c.action, c.content);
        EXPECT_EQ(SyncIconOf(row), c.icon) << c.what;
        EXPECT_EQ(SyncRowColour(row, false, kText, Qt::white), c.colour) << c.what;
        EXPECT_EQ(SyncRowColour(row, true, kText, Qt::white), c.selectedColour) << c.what;
    }
}

TEST(SyncRows, ThePicturesArePaintedAsDescribed) {
    const QRgb green = qRgb(0, 128, 0), blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
    const QRect all(0, 0, kSyncIconWidth, kSyncIconHeight);
    // Arrows: the head is on the side they point to.
    QImage right = Painted(SyncIcon::ToRight), left = Painted(SyncIcon::ToLeft);
    EXPECT_EQ(right.pixel(13, 7), green);
    EXPECT_EQ(right.pixel(9, 3), green);
    EXPECT_EQ(right.pixel(5, 3), kWhite);
    EXPECT_EQ(left.pixel(1, 7), blue);
    EXPECT_EQ(left.pixel(5, 3), blue);
    EXPECT_EQ(left.pixel(9, 3), kWhite);

    // The equal sign: four lines from x 2 to 13 in the text colour, two
    // pixels lower under a red TXT when only the line ends differ.
    for (SyncIcon icon : {SyncIcon::Equal, SyncIcon::EqualText}) {
        const QImage image = Painted(icon);
        const int down = icon == SyncIcon::EqualText ? 2 : 0;
        for (int y : {5, 6, 9, 10})
            EXPECT_EQ(CountPixels(image, QRect(2, y + down, 12, 1), kText.rgb()), 12) << y;
        EXPECT_EQ(CountPixels(image, QRect(0, 7 + down, 15, 2), kText.rgb()), 0);
        EXPECT_EQ(CountPixels(image, QRect(0, 0, 15, 7), red) > 0, icon == SyncIcon::EqualText);
        if (icon == SyncIcon::EqualText) {
            EXPECT_EQ(CountPixels(image, QRect(1, 1, 5, 1), red), 5); // the first T's bar
            EXPECT_EQ(image.pixel(2, 6), red);                        // and its stem
        }
    }
    // Red marks: a cross from corner to corner, the unequal sign, the question mark.
    const QImage cross = Painted(SyncIcon::DeleteRight);
    EXPECT_EQ(cross.pixel(7, 6), red);
    EXPECT_EQ(cross.pixel(7, 1), kWhite);
    const QImage unequal = Painted(SyncIcon::Unequal);
    EXPECT_GT(CountPixels(unequal, QRect(2, 5, 12, 1), red), 8);
    const QImage question = Painted(SyncIcon::Question);
    EXPECT_EQ(question.pixel(7, 12), red); // the dot
    EXPECT_EQ(CountPixels(question, QRect(2, 5, 12, 1), red) < 8, true);
    // The empty button is a raised frame, and no picture paints nothing.
    const QImage button = Painted(SyncIcon::Button);
    EXPECT_NE(button.pixel(1, 1), button.pixel(13, 12));
    EXPECT_EQ(CountPixels(Painted(SyncIcon::None), all, kWhite), kSyncIconWidth * kSyncIconHeight);
}

} // namespace
