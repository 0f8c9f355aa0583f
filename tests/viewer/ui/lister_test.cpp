// The viewer window on the offscreen platform: what it shows, the keys that
// walk its file list, its start settings, closing with temporary copies and
// files that change while they are shown.
#include "viewer/ui/lister.h"

#include "platform/core/dialogs.h"
#include "viewer/viewersettings.h"

#include "testutil/settingsfiles.h"
#include "viewer/ui/listertestutil.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window that opened the viewer: notes the messages it gets.
class Opener : public MessageTarget {
  public:
    Opener() : handle(RegisterWindow(this)) {}
    ~Opener() override { UnregisterWindow(handle); }
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM) override {
        got.emplace_back(msg, wParam);
        return 0;
    }
    HWND handle;
    std::vector<std::pair<unsigned, WPARAM>> got;
};

// Answers every question with OK and notes it.
class Questions : public DialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        return IDOK;
    }
    std::vector<std::string> asked;
};

class ListerWindow : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        listertest::App();
        SettingsFilesTest::SetUp();
        ListerSharedWrap.reset(); // each test reads [Lister] Wrap afresh
        dir_ = root + "/files";
        ::mkdir(dir_.c_str(), 0700);
        SetDialogProvider(&questions_);
    }
    void TearDown() override {
        listertest::DeleteViewers();
        SetDialogProvider(nullptr);
        SettingsFilesTest::TearDown();
    }
    std::string Write(const std::string &name, const std::string &text) {
        qvtest::WriteFile(dir_ + "/" + name, text);
        return name;
    }
    TLister *Open(const ListerFileList &files) {
        HWND h = OpenLister(opener_.handle, files);
        return ListerOfHandle(h);
    }
    ListerFileList Files(std::vector<std::string> names) {
        return {LinuxToProgram(dir_), std::move(names), false};
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    std::string dir_;
    Opener opener_;
    Questions questions_;
};

std::string Lines(int count, const char *word = "line") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(word) + " " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(ListerWindow, CaptionNamesTheFileAndNAndPWalkTheList) {
    Write("a.txt", Lines(3, "alpha"));
    Write("b.txt", Lines(3, "beta"));
    TLister *lister = Open(Files({"a.txt", "b.txt"}));
    ASSERT_NE(lister, nullptr);
    ASSERT_TRUE(lister->isVisible());
    // The file as the user reads its path.
    const QString a = "Lister - [" + QString::fromStdString(dir_ + "/a.txt") + "]";
    const QString b = "Lister - [" + QString::fromStdString(dir_ + "/b.txt") + "]";
    EXPECT_EQ(lister->windowTitle(), a);
    EXPECT_EQ(lister->VisibleRows().value(0), "alpha 0");
    struct {
        Qt::Key key;
        QString caption;
        const char *first;
    } steps[] = {
        {Qt::Key_N, b, "beta 0"},
        {Qt::Key_N, a, "alpha 0"}, // wraps to the first
        {Qt::Key_P, b, "beta 0"},  // wraps to the last
        {Qt::Key_P, a, "alpha 0"},
    };
    for (auto &s : steps) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lister, s.key);
        EXPECT_EQ(lister->windowTitle(), s.caption);
        EXPECT_EQ(lister->VisibleRows().value(0), s.first);
    }
}

TEST_F(ListerWindow, EveryKindOfLineBreakEndsOneRow) {
    Write("mixed.txt", "a\r\nb\n\rc\rd\ne");
    TLister *lister = Open(Files({"mixed.txt"}));
    ASSERT_NE(lister, nullptr);
    EXPECT_EQ(lister->Mode(), ModeText);
    EXPECT_EQ(lister->VisibleRows(), (QStringList{"a", "b", "c", "d", "e"}));
}

TEST_F(ListerWindow, StartupPicksModeAndFont) {
    Write("text.txt", Lines(50));
    Write("dos.txt", Lines(50) + "\xCD\xCD\xBA\r\n");
    Write("bin.dat", std::string("\0\1\2\3\4\5\6\7\10", 9) + Lines(50));
    struct {
        const char *startup; // nullptr: no key
        const char *file;
        ListerMode mode;
        ListerFontKind font;
        int width;
    } cases[] = {
        {nullptr, "text.txt", ModeText, FontAnsi, 81},
        {nullptr, "bin.dat", ModeBinary, FontAnsi, 75},
        {nullptr, "dos.txt", ModeText, FontAscii, 81},
        {"18", "text.txt", ModeBinary, FontAnsi, 75},   // 0x12
        {"34", "text.txt", ModeBinary, FontAscii, 75},  // 0x22
        {"51", "text.txt", ModeHex, FontAnsi, 16},      // 0x33: hex never has the variable font
        {"49", "text.txt", ModeText, FontVariable, 81}, // 0x31
        {"3", "dos.txt", ModeHex, FontAnsi, 16},        // hex, font detected: ANSI outside text
        {"32", "bin.dat", ModeBinary, FontAscii, 75},   // 0x20: the mode detected
    };
    for (auto &c : cases) {
        WriteMain(c.startup ? std::string("[Lister]\nStartup=") + c.startup + "\n" : "");
        TLister *lister = Open(Files({c.file}));
        ASSERT_NE(lister, nullptr) << c.file;
        EXPECT_EQ(lister->Mode(), c.mode) << (c.startup ? c.startup : "-") << " " << c.file;
        EXPECT_EQ(lister->FontKind(), c.font) << (c.startup ? c.startup : "-") << " " << c.file;
        EXPECT_EQ(lister->LineWidth(), c.width) << (c.startup ? c.startup : "-") << " " << c.file;
        delete lister;
    }
}

TEST_F(ListerWindow, Utf8TextShowsItsLettersAndOneLongLineIsText) {
    Write("town.txt", "Z\xC3\xBCrich\nK\xC3\xB8"
                      "benhavn \xE2\x82\xAC\n");
    Write("ansi.txt", "Z\xFCrich\n");
    Write("oneline.txt", std::string(200, 'x'));
    struct {
        const char *file;
        ListerMode mode;
        QStringList rows;
    } cases[] = {
        {"town.txt", ModeUtf8, {"Z\u00FCrich", "K\u00F8benhavn \u20AC"}},
        {"ansi.txt", ModeText, {"Z\u00FCrich"}}, // not UTF-8: the 8-bit table
        {"oneline.txt",
         ModeText,
         {QString(81, 'x'), QString(81, 'x'), QString(38, 'x')}}, // wrapped as text
    };
    for (auto &c : cases) {
        TLister *lister = Open(Files({c.file}));
        ASSERT_NE(lister, nullptr) << c.file;
        EXPECT_EQ(lister->Mode(), c.mode) << c.file;
        EXPECT_EQ(lister->VisibleRows(), c.rows) << c.file;
        delete lister;
    }
}

TEST_F(ListerWindow, ATwoGigabyteFileOpensWithoutBeingReadWhole) {
    const std::string path = dir_ + "/big.log";
    const int64_t size = (int64_t(2) << 30) + 12345;
    const std::string tail = "\nthe last line\n";
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, "head line\n", 10, 0), 10);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - int64_t(tail.size())),
                  ssize_t(tail.size()));
        ::close(fd);
    }
    WriteMain("[Lister]\nStartup=1\n");
    TLister *lister = Open(Files({"big.log"}));
    ASSERT_NE(lister, nullptr);
    Settle();
    EXPECT_EQ(lister->Core().FileSize(), size);
    lister->ThumbPosition(1000);
    Settle();
    EXPECT_EQ(lister->VisibleRows().last(), "the last line");
    EXPECT_LT(lister->Core().BytesRead(), uint64_t(4) << 20);
}

TEST_F(ListerWindow, TheThumbAtTheBottomShowsTheLastLineAtTheBottom) {
    Write("long.txt", Lines(2000));
    TLister *lister = Open(Files({"long.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->resize(600, 400);
    Settle();
    lister->ThumbPosition(1000);
    QStringList rows = lister->VisibleRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.back(), "line 1999");
    lister->ScrollLines(-2);
    EXPECT_EQ(lister->VisibleRows().back(), "line 1997");
    lister->ScrollLines(5);
    EXPECT_EQ(lister->VisibleRows().back(), "line 1999"); // never beyond the last page
    lister->ThumbPosition(0);
    EXPECT_EQ(lister->VisibleRows().front(), "line 0");
    // The share of the file above the window's end, at the right of the menu bar.
    QLabel *percent = lister->menuBar()->findChild<QLabel *>();
    ASSERT_NE(percent, nullptr);
    lister->repaint();
    EXPECT_EQ(percent->text(), "1 %");
    lister->ThumbPosition(1000);
    lister->repaint();
    EXPECT_EQ(percent->text(), "100 %");
}

// In a long file the first rows all lie at thumb 0; the scroll bar's steps
// still move the view row by row.
TEST_F(ListerWindow, ScrollBarStepsMoveRowsWhereTheThumbCannot) {
    Write("huge.txt", Lines(100000));
    TLister *lister = Open(Files({"huge.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->resize(600, 400);
    Settle();
    QScrollBar *bar = lister->findChild<QAbstractScrollArea *>()->verticalScrollBar();
    const int rows = int(lister->VisibleRows().size()); // a page
    ASSERT_GT(rows, 3);
    struct {
        QAbstractSlider::SliderAction action;
        int first; // the number of the first line shown afterwards
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 1}, {QAbstractSlider::SliderSingleStepAdd, 2},
        {QAbstractSlider::SliderSingleStepSub, 1}, {QAbstractSlider::SliderPageStepAdd, 1 + rows},
        {QAbstractSlider::SliderPageStepSub, 1},   {QAbstractSlider::SliderSingleStepSub, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
    };
    for (auto &s : steps) {
        bar->triggerAction(s.action);
        EXPECT_EQ(lister->VisibleRows().value(0), QString("line %1").arg(s.first)) << int(s.action);
        EXPECT_EQ(bar->value(), 0);
    }
    // Keys of the scroll area are the same steps.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lister,
                    Qt::Key_Down);
    EXPECT_EQ(lister->VisibleRows().value(0), "line 1");
    // Dragging the thumb half way moves there when it is released.
    bar->setSliderDown(true);
    bar->setSliderPosition(500);
    EXPECT_EQ(lister->VisibleRows().value(0), "line 1");
    bar->setSliderDown(false);
    const int64_t half = lister->MaxTopPos() / 2;
    EXPECT_LE(lister->TopPos(), half);
    EXPECT_GT(lister->TopPos(), half - 20); // the start of the row there
}

TEST_F(ListerWindow, ClosingWithTemporaryCopiesDeletesThemAndTellsTheOpener) {
    const std::string work = PrivateTempDir() + "/$qv";
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    qvtest::WriteFile(work + "/copy.txt", Lines(5));
    TLister *lister = Open({LinuxToProgram(work), {"copy.txt"}, true});
    ASSERT_NE(lister, nullptr);
    const HWND handle = lister->Handle();
    QPointer<TLister> alive(lister);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lister,
                    Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_FALSE(IsWindow(handle));
    ASSERT_EQ(opener_.got.size(), 1u);
    EXPECT_EQ(opener_.got[0], (std::pair<unsigned, WPARAM>{WM_USER + 10, handle}));
    EXPECT_NE(::access((work + "/copy.txt").c_str(), F_OK), 0);
    EXPECT_NE(::access(work.c_str(), F_OK), 0);

    // A viewer of ordinary files deletes nothing and posts nothing.
    Write("own.txt", Lines(5));
    lister = Open(Files({"own.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->close();
    Settle();
    EXPECT_EQ(opener_.got.size(), 1u);
    EXPECT_EQ(::access((dir_ + "/own.txt").c_str(), F_OK), 0);
}

TEST_F(ListerWindow, TheOpenerEndingDropsTheCopiesAtOnce) {
    const std::string work = PrivateTempDir() + "/$qv";
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    qvtest::WriteFile(work + "/copy.txt", Lines(5));
    TLister *lister = Open({LinuxToProgram(work), {"copy.txt"}, true});
    ASSERT_NE(lister, nullptr);
    SendMessage(lister->Handle(), WM_USER + 10, 0, 0);
    EXPECT_NE(::access((work + "/copy.txt").c_str(), F_OK), 0);
    SendMessage(lister->Handle(), WM_USER + 10, 0, 0); // once only
    lister->close();
    Settle();
    EXPECT_TRUE(opener_.got.empty()); // nothing left to report
}

TEST_F(ListerWindow, AMissingFileIsReportedAndTheViewerCloses) {
    const HWND h = OpenLister(opener_.handle, Files({"nothere.txt"}));
    Settle();
    EXPECT_FALSE(IsWindow(h));
    ASSERT_EQ(questions_.asked.size(), 1u);
    EXPECT_EQ(questions_.asked[0], "File not found!|" + dir_ + "/nothere.txt");

    // A later name that went missing shows "..." and the viewer stays.
    Write("here.txt", Lines(3));
    Write("gone.txt", Lines(3));
    TLister *lister = Open(Files({"here.txt", "gone.txt"}));
    ASSERT_NE(lister, nullptr);
    ::unlink((dir_ + "/gone.txt").c_str());
    lister->FileNextFileClick();
    EXPECT_EQ(lister->VisibleRows(), QStringList{"..."});
    EXPECT_EQ(questions_.asked.size(), 2u);
    lister->FileNextFileClick();
    EXPECT_EQ(lister->VisibleRows().value(0), "line 0");
}

TEST_F(ListerWindow, AFileThatChangesWhileShownNeverBreaksTheView) {
    const std::string path = dir_ + "/log.txt";
    Write("log.txt", Lines(3000));
    TLister *lister = Open(Files({"log.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->resize(600, 400);
    Settle();
    lister->ThumbPosition(1000);
    lister->repaint();

    ASSERT_EQ(::truncate(path.c_str(), 200), 0); // shrinks below the page shown
    lister->ThumbPosition(500);
    lister->repaint();
    Settle();
    lister->repaint();
    // What is shown is the file's first 200 bytes and nothing after them.
    QString shown = lister->VisibleRows().join("\r\n");
    EXPECT_TRUE(QString::fromStdString(Lines(3000)).startsWith(shown)) << shown.toStdString();
    EXPECT_LE(shown.size(), 200);
    EXPECT_LE(lister->Core().FileSize(), 200);
    EXPECT_LE(lister->TopPos(), 200);

    // Grows again: the rows shown stay inside it; loading it anew (N on a
    // list of one) finds the new end.
    qvtest::WriteFile(path, Lines(3000) + "the end\r\n");
    lister->ThumbPosition(1000);
    lister->repaint();
    Settle();
    shown = lister->VisibleRows().join("\r\n");
    EXPECT_TRUE(QString::fromStdString(Lines(3000)).startsWith(shown)) << shown.toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : lister, Qt::Key_N);
    lister->ThumbPosition(1000);
    EXPECT_EQ(lister->VisibleRows().back(), "the end");

    ASSERT_EQ(::unlink(path.c_str()), 0); // goes
    lister->ThumbPosition(0);
    lister->repaint();
    Settle();
    EXPECT_EQ(lister->VisibleRows().value(0), "line 0");
}

// Selecting with the mouse: a drag from one point to another, a double
// click on a word, a double click on a space.
TEST_F(ListerWindow, TheMouseSelectsRangesAndWords) {
    Write("words.txt", "alpha beta gamma\r\nsecond line here\r\nthird\r\n");
    TLister *lister = Open(Files({"words.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->resize(600, 400);
    Settle();
    QWidget *view = lister->findChild<QAbstractScrollArea *>()->viewport();
    const QFontMetrics m(view->font());
    const int h = m.height() + m.leading();
    const int origin = m.averageCharWidth(); // one character of left margin
    auto xOf = [&](const char *prefix) { return origin + m.horizontalAdvance(prefix); };

    // The hit test: between characters, and past a row's end.
    EXPECT_EQ(lister->HitTestPosition(0, xOf("alpha") + 1, false), 5);
    EXPECT_EQ(lister->HitTestPosition(1, xOf("second") + 1, false), 18 + 6);
    EXPECT_EQ(lister->HitTestPosition(2, 3000, false), -1);
    EXPECT_EQ(lister->HitTestPosition(2, 3000, true), 36 + 5);

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(xOf("alpha ") + 1, h / 2));
    QTest::mouseMove(view, QPoint(xOf("sec") + 1, h + h / 2));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(xOf("sec") + 1, h + h / 2));
    EXPECT_EQ(lister->SelStart(), 6);
    EXPECT_EQ(lister->SelEnd(), 18 + 3);

    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(xOf("alpha be"), h / 2));
    EXPECT_EQ(lister->SelStart(), 6);
    EXPECT_EQ(lister->SelEnd(), 10);
    QTest::qWait(250);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(xOf("alpha") + 2, h / 2));
    EXPECT_EQ(lister->SelStart(), lister->SelEnd()); // a space: nothing
    lister->FileNextFileClick();
    EXPECT_EQ(lister->SelStart(), lister->SelEnd()); // a load empties it
}

// A form the quick-view viewer sits in.
class Host : public QWidget, public FormHandle {
  public:
    Host() : FormHandle(this) {}
};

TEST_F(ListerWindow, QuickViewFollowsTheFilesItIsGiven) {
    Write("one.txt", Lines(3, "one"));
    Write("two.txt", Lines(3, "two"));
    Host host;
    host.resize(500, 300);
    host.show();
    const HWND h = CreateQuickViewLister(host.Handle(), LinuxToProgram(dir_), "one.txt");
    TLister *quick = ListerOfHandle(h);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->parentWidget(), &host);
    EXPECT_FALSE(quick->isWindow());
    quick->setGeometry(0, 0, 500, 300);
    quick->show();
    EXPECT_EQ(quick->VisibleRows().value(0), "one 0");

    ListerLoadFile(Files({"two.txt"}), h);
    EXPECT_EQ(quick->VisibleRows().value(0), "two 0");

    // A name that cannot be opened: no question, the placeholder.
    ListerLoadFile(Files({"missing"}), h);
    EXPECT_TRUE(questions_.asked.empty());
    EXPECT_EQ(quick->VisibleRows(), QStringList{"..."});

    // Temporary copies given to it go when the next file comes and when it
    // is emptied.
    const std::string work = PrivateTempDir() + "/$qv";
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    qvtest::WriteFile(work + "/a.txt", Lines(2, "a"));
    qvtest::WriteFile(work + "/b.txt", Lines(2, "b"));
    ListerLoadFile({LinuxToProgram(work), {"a.txt"}, true}, h);
    EXPECT_EQ(quick->VisibleRows().value(0), "a 0");
    ListerLoadFile({LinuxToProgram(work), {"b.txt"}, true}, h);
    EXPECT_NE(::access((work + "/a.txt").c_str(), F_OK), 0);
    EXPECT_EQ(quick->VisibleRows().value(0), "b 0");
    ListerUnloadFile(h);
    EXPECT_NE(::access((work + "/b.txt").c_str(), F_OK), 0);
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !IsWindow(h); }, 30000));
    EXPECT_TRUE(opener_.got.empty());
}

TEST_F(ListerWindow, ShortFilesHaveNoVerticalRangeAndLongRowsAHorizontalOne) {
    Write("short.txt", Lines(3));
    Write("wide.txt", std::string(70, 'w') + "\r\n" + Lines(3));
    TLister *lister = Open(Files({"short.txt", "wide.txt"}));
    ASSERT_NE(lister, nullptr);
    lister->resize(300, 400);
    Settle();
    auto *area = lister->findChild<QAbstractScrollArea *>();
    EXPECT_EQ(lister->MaxTopPos(), 0);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    const QFontMetrics m(area->viewport()->font());
    const int expected = std::max(0, 81 - area->viewport()->width() / m.averageCharWidth() + 2);
    EXPECT_GT(expected, 0);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), expected);
    // Scrolled right by ten characters, a click at the left edge finds the tenth.
    lister->FileNextFileClick();
    area->horizontalScrollBar()->setValue(10);
    EXPECT_EQ(lister->HitTestPosition(0, 1, false), 9);
}

TEST_F(ListerWindow, TheSavedPlaceIsTakenBack) {
    Write("a.txt", Lines(3));
    WriteMain("[Lister]\nx=40\ny=30\ndx=500\ndy=350\n");
    TLister *lister = Open(Files({"a.txt"}));
    ASSERT_NE(lister, nullptr);
    EXPECT_EQ(lister->geometry().left(), 40);
    EXPECT_EQ(lister->geometry().top(), 30);
    EXPECT_EQ(lister->geometry().width(), 501);
    EXPECT_EQ(lister->geometry().height(), 351);
    delete lister;
    WriteMain("[Lister]\nMaximized=1\n");
    lister = Open(Files({"a.txt"}));
    ASSERT_NE(lister, nullptr);
    EXPECT_TRUE(lister->isMaximized());
}

TEST_F(ListerWindow, FontsFromTheirTextsOrTheSystem) {
    ListerFont f = CreateListerFont(FontAnsi, "DejaVu Sans Mono,-13,b,i,238");
    EXPECT_EQ(f.font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(f.font.pixelSize(), 13);
    EXPECT_TRUE(f.font.bold());
    EXPECT_TRUE(f.font.italic());
    EXPECT_FALSE(f.oem);
    EXPECT_GT(f.lineHeight, 10);
    EXPECT_TRUE(CreateListerFont(FontAnsi, "Terminal,12,255").oem);
    ListerFont dos = CreateListerFont(FontAscii, "");
    EXPECT_TRUE(dos.oem);
    EXPECT_TRUE(QFontInfo(dos.font).fixedPitch());
    EXPECT_EQ(&dos.Table(), &OemCharTable());
    WriteMain("[Lister]\nFont1=DejaVu Sans,20\n"); // the key when no text is given
    EXPECT_EQ(CreateListerFont(FontAnsi).font.pixelSize(), 20);
}

// A page is shown as its text; its temporary file is gone at once. A page
// without a body is converted again from its start.
TEST_F(ListerWindow, HtmlIsShownAsTheConvertedText) {
    Write("page.htm", "<html>\n<body>\nHello\n<br><a href=x.htm>link</a>\n</body></html>\n");
    Write("plain.txt", "<body> alone\nis no page\n");
    Write("nobody.htm", "<html><title>T</title>only text</html>");
    auto tempFiles = [] {
        return qvtest::Shell("ls '" + PrivateTempDir() + "' | grep -c '^HTM' || true");
    };
    TLister *lister = Open(Files({"page.htm", "plain.txt", "nobody.htm"}));
    ASSERT_NE(lister, nullptr);
    EXPECT_EQ(lister->Mode(), ModeHtml);
    // A blank before a tag stays, one after it counts again.
    EXPECT_EQ(lister->VisibleRows(), (QStringList{"Hello ", "{link}  "}));
    EXPECT_EQ(tempFiles(), "0");
    lister->FileNextFileClick();
    EXPECT_EQ(lister->Mode(), ModeText);
    lister->FileNextFileClick();
    EXPECT_EQ(lister->Mode(), ModeHtml);
    EXPECT_EQ(lister->VisibleRows(), (QStringList{"Tonly text"}));
    EXPECT_EQ(tempFiles(), "0");
    delete lister;

    // Switched off in the settings: the page is text.
    WriteMain("[Lister]\nHTMLasText=0\n");
    lister = Open(Files({"page.htm"}));
    ASSERT_NE(lister, nullptr);
    EXPECT_EQ(lister->Mode(), ModeText);
    EXPECT_EQ(lister->VisibleRows().value(1), "<body>");
}

} // namespace
