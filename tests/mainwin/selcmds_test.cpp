// Commands on a panel as a whole in the shown window: selecting groups by
// mask (through the mask box and the keypad keys), all, none and the rest;
// swapping the panels' folders; names to the clipboard; the edit command
// with a recording editor; folder sizes with Space, also through link loops.
#include "windowfixture.h"

#include "fileops/ui/findwin.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/selcmds.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <unistd.h>

namespace {

class PanelCommands : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (const char *name : {"f1.txt", "f2.TXT", "no_ext", "Read Me.txt", "z.tar.gz"})
            std::ofstream(leftDir_ / name) << name;
        std::ofstream(leftDir_ / "sub" / "inner.txt") << "12345";
        std::filesystem::create_directories(leftDir_ / "old.d");
    }
    void TearDown() override {
        MarkDirectories.Reset();
        InitSelectionMask(); // the next test's box offers the start's mask
        MainWindowTest::TearDown();
    }

    // The selected names, sorted by their bytes.
    std::vector<std::string> Selected(int side) {
        std::vector<std::string> out = MainWindowTest::Selected(side);
        std::sort(out.begin(), out.end());
        return out;
    }
    void Unselect() { SelectPanelItem(LeftSide, false, -1); }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const DialogRequest &r : dialogs_.asked)
            out.push_back(r.text);
        return out;
    }
};

using Names_ = std::vector<std::string>;

TEST_F(PanelCommands, SelectGroupByMasksAndExclusions) {
    ShowLeft();
    struct Case {
        const char *mask;
        bool markDirs;
        Names_ want;
    };
    const Case cases[] = {
        {"*.txt", false, {"Read Me.txt", "a.txt", "f1.txt", "f2.TXT"}},
        {"f*", false, {"f1.txt", "f2.TXT"}},
        {"*.txt|f*", false, {"Read Me.txt", "a.txt"}},
        {"*.bin;*.gz", false, {"b.bin", "z.tar.gz"}},
        {"\"Read Me.txt\" no_ext", false, {"Read Me.txt", "no_ext"}},
        {"*.d", false, {}},
        {"*.d", true, {"old.d"}},
        {"*|*.txt", true, {"b.bin", "no_ext", "old.d", "sub", "z.tar.gz"}},
        {"nothing.here", false, {}},
    };
    for (const Case &c : cases) {
        MarkDirectories = c.markDirs;
        Unselect();
        const int matched = SelectGroup(LeftSide, c.mask, true);
        EXPECT_EQ(Selected(LeftSide), c.want) << c.mask;
        EXPECT_EQ(matched, int(c.want.size())) << c.mask;
    }
    // Unselecting takes folders too, whatever MarkDirectories says.
    MarkDirectories = true;
    SelectGroup(LeftSide, "*", true);
    MarkDirectories = false;
    SelectGroup(LeftSide, "s*;*.txt", false);
    EXPECT_EQ(Selected(LeftSide), (Names_{"b.bin", "no_ext", "old.d", "z.tar.gz"}));
}

TEST_F(PanelCommands, KeypadKeysSelectThroughTheMaskBox) {
    ShowLeft();
    // Num +: the box offers the last mask; the user types another and
    // presses Enter.
    std::string offered;
    WhenShown<TCOMBOINPUT>([&](TCOMBOINPUT *d) {
        offered = d->ComboEdit->currentText().toStdString();
        d->ComboEdit->setEditText("*.txt|a*");
        QTest::keyClick(d->ComboEdit->lineEdit(), Qt::Key_Return);
    });
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(offered, "*.*");
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "f1.txt", "f2.TXT"}));
    EXPECT_EQ(LastSelectionMask, "*.txt|a*");

    // Num -: Esc in the box changes nothing.
    WhenShown<TCOMBOINPUT>([](TCOMBOINPUT *d) {
        d->ComboEdit->setEditText("*");
        QTest::keyClick(d->ComboEdit->lineEdit(), Qt::Key_Escape);
    });
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "f1.txt", "f2.TXT"}));

    // Num - with OK: the named files leave the selection.
    WhenShown<TCOMBOINPUT>([](TCOMBOINPUT *d) {
        d->ComboEdit->setEditText("f1*");
        d->OK->click();
    });
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "f2.TXT"}));

    // A mask that matches nothing says so and leaves the selection and the
    // remembered mask alone.
    dialogs_.asked.clear();
    WhenShown<TCOMBOINPUT>([](TCOMBOINPUT *d) {
        d->ComboEdit->setEditText("*.none");
        d->OK->click();
    });
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(Texts(), (Names_{"No matches found!"}));
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "f2.TXT"}));
    EXPECT_EQ(LastSelectionMask, "f1*");
}

// "&Define..." in the mask box opens Find Files in its definition mode; its
// start button saves the template under the name typed into the real input
// box, and the template, chosen in the mask box's list, selects.
TEST_F(PanelCommands, DefineInTheMaskBoxMakesATemplateThatSelects) {
    ShowLeft();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::string caption, startCaption;
    bool searchInOff = false;
    WhenShown<TCOMBOINPUT>(
        [](TCOMBOINPUT *d) { QTest::mouseClick(d->DefineButton, Qt::LeftButton); });
    WhenShown<TFindFile>([&](TFindFile *f) {
        caption = f->windowTitle().toStdString();
        startCaption = f->StartBtn->text().toStdString();
        searchInOff = !f->SearchIn->isEnabled() && !f->DupeFinderBox->isEnabled();
        QApplication::setActiveWindow(f);
        f->SearchName->setFocus();
        QTest::keyClicks(f->SearchName->lineEdit(), "f*.txt");
        WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *in) {
            in->InputLine->setText("[fs]");
            QTest::keyClick(in->InputLine, Qt::Key_Return);
        });
        QTest::keyClick(f->SearchName->lineEdit(), Qt::Key_Return);
    });
    // Back in the mask box once the window has closed: the new template is
    // listed; choosing it and OK selects with it.
    std::vector<std::string> listed;
    EveryPass([&] {
        TCOMBOINPUT *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *f = dynamic_cast<TFindFile *>(w); f && f->isVisible())
                return false;
            if (auto *c = dynamic_cast<TCOMBOINPUT *>(w); c && c->isVisible())
                box = c;
        }
        if (box == nullptr || box->ListPredefined->findItems("(fs)", Qt::MatchExactly).isEmpty())
            return false;
        for (int i = 0; i < box->ListPredefined->count(); ++i)
            listed.push_back(box->ListPredefined->item(i)->text().toStdString());
        QListWidgetItem *item = box->ListPredefined->findItems("(fs)", Qt::MatchExactly).front();
        QTest::mouseClick(box->ListPredefined->viewport(), Qt::LeftButton, {},
                          box->ListPredefined->visualItemRect(item).center());
        box->OK->click();
        return true;
    });
    Unselect();
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    SetDialogProvider(&dialogs_);
    EXPECT_EQ(caption, "Define selection");
    EXPECT_EQ(startCaption, "S&ave");
    EXPECT_TRUE(searchInOff);
    EXPECT_EQ(listed, (Names_{"(fs)"}));
    EXPECT_EQ(Selected(LeftSide), (Names_{"f1.txt", "f2.TXT"}));
}

TEST_F(PanelCommands, AllNoneInvertAndTheCaretExtension) {
    ShowLeft();
    const Names_ files{"Read Me.txt", "a.txt", "b.bin", "f1.txt", "f2.TXT", "no_ext", "z.tar.gz"};
    Key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_EQ(Selected(LeftSide), files);
    Key(Qt::Key_Minus, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_EQ(Selected(LeftSide), Names_{});
    // The cleared selection can be brought back (Num /).
    Key(Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_EQ(Selected(LeftSide), files);

    Unselect();
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
    const int caret = IndexOf(LeftSide, "b.bin");
    SetPanelCaret(LeftSide, caret);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(Selected(LeftSide),
              (Names_{"Read Me.txt", "b.bin", "f1.txt", "f2.TXT", "no_ext", "z.tar.gz"}));
    EXPECT_EQ(GetPanelCaret(LeftSide), caret);
    // With MarkDirectories folders flip too, never "..".
    MarkDirectories = true;
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"a.txt", "old.d", "sub"}));
    MarkDirectories = false;

    // Alt+Num +: the caret file's extension ("*." for none).
    Unselect();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "f1.txt"));
    Key(Qt::Key_Plus, Qt::KeypadModifier | Qt::AltModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "a.txt", "f1.txt", "f2.TXT"}));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "no_ext"));
    Key(Qt::Key_Plus, Qt::KeypadModifier | Qt::AltModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"Read Me.txt", "a.txt", "f1.txt", "f2.TXT", "no_ext"}));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    Key(Qt::Key_Minus, Qt::KeypadModifier | Qt::AltModifier);
    EXPECT_EQ(Selected(LeftSide), (Names_{"no_ext"}));
}

TEST_F(PanelCommands, NamesGoToTheClipboard) {
    ShowLeft();
    for (const char *n : {"a.txt", "Read Me.txt", "sub"})
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, n));
    window_->ExecuteCommand(cm_CopyNamesToClip, 0);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "sub/\r\na.txt\r\nRead Me.txt");
    window_->ExecuteCommand(cm_CopyFullNamesToClip, 0);
    const std::string dir = leftDir_.string() + "/";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              dir + "sub/\r\n" + dir + "a.txt\r\n" + dir + "Read Me.txt");
    // Nothing selected: the caret entry, which stays unselected.
    Unselect();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "b.bin"));
    window_->ExecuteCommand(cm_CopyNamesToClip, 0);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "b.bin");
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
}

TEST_F(PanelCommands, SwapAndMatchThePanelsFolders) {
    ShowLeft();
    window_->ExecuteCommand(cm_Exchange, 0);
    EXPECT_EQ(Names(LeftSide), (Names_{"..", "c.doc"}));
    EXPECT_EQ(IndexOf(RightSide, "Read Me.txt") < GetPanelItemCount(RightSide), true);
    window_->ExecuteCommand(cm_Exchange, 0);
    EXPECT_EQ(Names(RightSide), (Names_{"..", "c.doc"}));
    window_->ExecuteCommand(cm_MatchSrc, 0);
    EXPECT_EQ(Names(RightSide), Names(LeftSide));

    // A panel showing only the selected entries.
    Unselect();
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "b.bin"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "old.d"));
    window_->ExecuteCommand(cm_ShowOnlySelected, 0);
    EXPECT_EQ(Names(LeftSide), (Names_{"..", "old.d", "b.bin"}));
}

// F4 starts the editor with the file as exactly one argument, never
// through a shell, whatever the name holds.
class EditCommand : public PanelCommands {
  protected:
    void SetUp() override {
        script_ = std::filesystem::path("/tmp") / ("qv-editor-" + std::to_string(getpid()));
        std::filesystem::create_directories(script_);
        log_ = script_ / "argv.log";
        editor_ = script_ / "record editor";
        std::ofstream(editor_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                               << log_.string() << ".part\"\nmv \"" << log_.string() << ".part\" \""
                               << log_.string() << "\"\n";
        std::filesystem::permissions(editor_, std::filesystem::perms::owner_all);
        PanelCommands::SetUp();
    }
    void TearDown() override {
        PanelCommands::TearDown();
        std::filesystem::remove_all(script_);
        unsetenv("VISUAL");
    }
    // The arguments the editor got, one a line; empty when it did not run.
    std::vector<std::string> Recorded() {
        QTest::qWaitFor([&] { return std::filesystem::exists(log_); }, 5000);
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        std::filesystem::remove(log_);
        return out;
    }
    std::string Quoted() const { return "\"" + editor_.string() + "\""; }
    std::filesystem::path script_, log_, editor_;
};

TEST_F(EditCommand, F4GivesTheEditorOneArgumentPerFile) {
    const std::string odd = "it's a \"quoted\" name; $(touch x) *.txt";
    std::ofstream(leftDir_ / odd) << "odd";
    extraIni_ = "[Configuration]\r\nEditor=" + Quoted() + "\r\n";
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n" + extraIni_);
    ShowLeft();
    for (const std::string name : {"a.txt", "Read Me.txt", odd.c_str(), "no_ext"}) {
        SetPanelCaret(LeftSide, IndexOf(LeftSide, name));
        Key(Qt::Key_F4);
        EXPECT_EQ(Recorded(), (Names_{(leftDir_ / name).string()})) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "x"));
    // A folder is no file to edit.
    dialogs_.asked.clear();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "sub"));
    Key(Qt::Key_F4);
    EXPECT_EQ(Texts(), (Names_{"No files selected!"}));
}

TEST_F(EditCommand, EditorTextsPlaceholderAndEnvironmentDefault) {
    struct Case {
        std::string editorLine; // "" = not set: $VISUAL
        Names_ before;          // the arguments in front of the file
        Names_ after;
    };
    const Case cases[] = {
        {Quoted() + " --wait \"%1\" +1", {"--wait"}, {"+1"}},
        {Quoted() + " -n", {"-n"}, {}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        std::string ini =
            "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ + "\r\n";
        if (!c.editorLine.empty())
            ini += "[Configuration]\r\nEditor=" + c.editorLine + "\r\n";
        else
            setenv("VISUAL", editor_.c_str(), 1);
        WriteConfig("QORVAN.INI", ini);
        ResetPanels();
        ShowLeft();
        SetPanelCaret(LeftSide, IndexOf(LeftSide, "Read Me.txt"));
        Key(Qt::Key_F4);
        Names_ want = c.before;
        want.push_back((leftDir_ / "Read Me.txt").string());
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Recorded(), want) << c.editorLine;
        window_.reset();
    }
}

TEST_F(EditCommand, ShiftF4CreatesTheNamedFileWithoutEmptyingOne) {
    extraIni_ = "[Configuration]\r\nEditor=" + Quoted() + "\r\n";
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n" + extraIni_);
    ShowLeft();
    QueueDialogAnswer(IDOK, "new file.txt");
    Key(Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(Recorded(), (Names_{(leftDir_ / "new file.txt").string()}));
    EXPECT_TRUE(std::filesystem::is_regular_file(leftDir_ / "new file.txt"));
    QueueDialogAnswer(IDOK, "a.txt");
    Key(Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(Recorded(), (Names_{(leftDir_ / "a.txt").string()}));
    std::ifstream in(leftDir_ / "a.txt");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "hello");
}

// Alt+F3 shows the caret file in the configured viewer ([Extensions] for
// its extension first), again as one argument; "none" means the built-in one.
TEST_F(EditCommand, AltF3UsesTheConfiguredViewer) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Configuration]\r\nViewer=" + Quoted() +
                                  " -R\r\n[Extensions]\r\nbin=" + Quoted() + " --hex ^.bin\r\n");
    ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "Read Me.txt"));
    Key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(Recorded(), (Names_{"-R", (leftDir_ / "Read Me.txt").string()}));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "b.bin"));
    Key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(Recorded(), (Names_{"--hex", (leftDir_ / "b.bin").string()}));
    dialogs_.asked.clear();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "sub"));
    Key(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(Texts(), (Names_{"No files selected!"}));
}

// Space on a folder counts what lies below it; a link back up is not
// followed, sizes past 4 GB stay whole.
TEST_F(PanelCommands, SpaceCountsFoldersWithoutFollowingLinks) {
    namespace fs = std::filesystem;
    fs::create_directories(leftDir_ / "sub" / "deeper");
    fs::create_symlink("..", leftDir_ / "sub" / "deeper" / "loop");
    fs::create_directory_symlink(leftDir_, leftDir_ / "sub" / "back");
    { std::ofstream big(leftDir_ / "old.d" / "big.bin"); }
    fs::resize_file(leftDir_ / "old.d" / "big.bin", (uint64_t(5) << 30) + 7);
    fs::create_directory_symlink(leftDir_ / "sub", leftDir_ / "linked");
    ShowLeft();
    const int sub = IndexOf(LeftSide, "sub");
    SetPanelCaret(LeftSide, sub);
    Key(Qt::Key_Space);
    EXPECT_EQ(Panels[LeftSide].collection->At(sub)->Size(), 5u);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, sub));
    // A second Space only unselects.
    Key(Qt::Key_Space);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, sub));

    window_->ExecuteCommand(cm_CalculateSpace, 0);
    auto sizeOf = [&](const std::string &n) {
        return Panels[LeftSide].collection->At(IndexOf(LeftSide, n))->Size();
    };
    EXPECT_EQ(sizeOf("old.d"), (uint64_t(5) << 30) + 7);
    EXPECT_EQ(sizeOf("sub"), 5u);
    // The listed link to a folder is left as it was listed.
    EXPECT_NE(sizeOf("linked"), 5u);
}

} // namespace

namespace {

// Esc during the size command stops it: the folder being counted shows 0
// and the folders after it are not counted.
TEST_F(PanelCommands, EscStopsTheSizeCommand) {
    const std::filesystem::path big = leftDir_ / "big";
    std::filesystem::create_directories(big);
    constexpr int files = 12000;
    for (int i = 0; i < files; ++i)
        std::ofstream(big / ("f" + std::to_string(i))) << "x";
    for (bool esc : {false, true}) {
        TQORVANMAIN &w = ShowLeft();
        int passes = 0;
        EveryPass([&] {
            if (!esc || ++passes < 3)
                return false;
            QTest::keyClick(w.P[LeftSide].list, Qt::Key_Escape);
            return true;
        });
        w.ExecuteCommand(cm_CalculateSpace, 0);
        auto sizeOf = [&](const std::string &n) {
            return Panels[LeftSide].collection->At(IndexOf(LeftSide, n))->Size();
        };
        if (esc) {
            EXPECT_GE(passes, 3);
            EXPECT_EQ(sizeOf("big"), 0u);
            EXPECT_NE(sizeOf("sub"), 5u);
        } else {
            EXPECT_EQ(sizeOf("big"), uint64_t(files));
            EXPECT_EQ(sizeOf("sub"), 5u);
        }
        window_.reset();
        ResetPanels();
    }
}

} // namespace
