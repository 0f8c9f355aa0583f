// The panels of a 640-pixel window: the free-space text fits its field
// without a number cut, and the full view's date and attribute columns fit
// between their stops and the list's edge.
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "shared/numdate.h"
#include "shared/texts.h"
#include "shared/widgets/mypanel.h"
#include "windowfixture.h"

namespace {

using NarrowWindow = MainWindowTest;

TEST_F(NarrowWindow, EveryColumnFitsAtSixHundredFortyPixels) {
    TQORVANMAIN &w = Show();
    w.resize(640, 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.width() == 640; }, 30000));
    QCoreApplication::processEvents();
    const std::string freeText = TextById(657);
    for (int side : {LeftSide, RightSide}) {
        SCOPED_TRACE(side);
        TMyPanel *info = w.P[side].info;
        const QString caption = info->Caption();
        EXPECT_LE(info->fontMetrics().horizontalAdvance(caption), info->contentsRect().width() - 1)
            << caption.toStdString();
        // The free space is there, whole, with its unit.
        EXPECT_TRUE(caption.endsWith(QString::fromStdString(freeText))) << caption.toStdString();

        const QFontMetrics fm(MainFonts.panelFont);
        const auto width = [&fm](const std::string &s) {
            return fm.horizontalAdvance(QString::fromStdString(s));
        };
        const uint32_t widest = PackDosDateTime({2028, 12, 28, 20, 58, 0});
        EXPECT_LT(width(FormatDateColumn(widest)), TabStops.b2 - TabStops.b1)
            << FormatDateColumn(widest);
        EXPECT_LE(TabStops.b2 + width("rahslc"), w.P[side].list->viewport()->width());
    }
}

} // namespace
