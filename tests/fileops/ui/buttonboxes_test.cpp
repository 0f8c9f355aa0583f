// Every button list the program shows, asked the way the program asks
// (AskButtonBox -> the dialog interface -> the program's own dialogs) and
// answered in the real box the way a user answers: a mouse click, the
// mnemonic letter alone and with Alt, and Enter after moving the focus onto
// the button with Tab or the arrow keys. Each button must answer 100 + its
// place in the list, and the box must show exactly the list's captions in
// the list's rows.
#include "fileops/confirm.h"
#include "fileops/deletefile.h"
#include "platform/core/dialogs.h"
#include "shared/texts.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"

#include <QKeySequence>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

namespace {

struct ButtonListCase {
    const char *name;
    std::function<std::string()> list;
};

std::string Text(int id) {
    return TextById(id);
}

// The button lists of the string table and the ones the program composes.
const ButtonListCase kLists[] = {
    {"Delete_4", [] { return Text(4); }},
    {"ProtectedTarget_5", [] { return Text(5); }},
    {"Overwrite_13", [] { return Text(13); }},
    {"SkipCancel_15", [] { return Text(15); }},
    {"SkipRetryAbort_1131", [] { return Text(1131); }},
    {"OverwriteOrRename_1181", [] { return Text(1181); }},
    {"OverwriteOrResume_1181_1255", [] { return Text(1181) + "\t" + Text(1255); }},
    {"PartialDownload_1233", [] { return Text(1233); }},
    {"LocalFileExists_1254", [] { return Text(1254); }},
    {"NotEnoughSpace_1310", [] { return Text(1310); }},
    {"LogonRefused_1364", [] { return Text(1364); }},
    {"ClientOrServer_1380", [] { return Text(1380); }},
    {"OverwriteWithRename", [] { return OverwriteButtonList(true, false); }},
    {"OverwriteWithRenameAndAppend", [] { return OverwriteButtonList(true, true); }},
    {"ReadError", [] { return BuildRetryButtonList(); }},
    {"AccessDenied_1131_1308", [] { return Text(1131) + ";" + Text(1308); }},
    {"MoveLosesMetadata_9009", [] { return Text(9009); }},
    {"ZipEntryExists_9553", [] { return Text(9553); }},
};

// Test names show the list's name.
void PrintTo(const ButtonListCase &c, std::ostream *os) {
    *os << c.name;
}

// Texts of the table that hold ";" or a TAB but are no button lists.
const std::set<int> kNotButtonLists = {1, 136, 1315, 1400, 9001, 9019, 9939};

TEST(ButtonListTable, EveryListOfTheStringTableIsCovered) {
    std::set<std::string> covered;
    for (const ButtonListCase &c : kLists)
        covered.insert(c.list());
    for (int id = 0; id <= 0xFFFF; ++id) {
        const char *text = BuiltinText(id);
        if (text == nullptr || kNotButtonLists.count(id) != 0)
            continue;
        std::string s = text;
        if (s.find_first_of(";\t") != std::string::npos) {
            EXPECT_TRUE(covered.count(s) != 0)
                << "text " << id << " looks like a button list: " << s;
        }
    }
}

enum class Way { Click, Letter, AltLetter, TabThenEnter, ArrowsThenEnter };

const char *NameOf(Way way) {
    switch (way) {
    case Way::Click:
        return "click";
    case Way::Letter:
        return "letter";
    case Way::AltLetter:
        return "Alt+letter";
    case Way::TabThenEnter:
        return "Tab then Enter";
    case Way::ArrowsThenEnter:
        return "arrows then Enter";
    }
    return "?";
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The letter a caption marks with "&", as Qt reads it; 0 for none.
int MnemonicKey(const QString &caption) {
    QKeySequence seq = QKeySequence::mnemonic(caption);
    return seq.isEmpty() ? 0 : seq[0].key();
}

class ButtonBoxAnswers : public ::testing::TestWithParam<ButtonListCase> {
  protected:
    void SetUp() override {
        App();
        unsetenv("QUORVANE_DIALOG_ANSWERS");
        unsetenv("QUORVANE_DIALOG_LOG");
        ClearDialogAnswers();
        InstallWidgetsDialogs();
    }
    void TearDown() override { SetDialogProvider(nullptr); }

    // Shows the list, lets `act` answer in the box, and returns the answer.
    // `act` returns false when it could not reach the button.
    int Ask(const std::string &list, const std::function<bool(TExtMsgForm *)> &act,
            std::string &fault) {
        WhenShown<TExtMsgForm>([&](TExtMsgForm *f) {
            f->activateWindow();
            CheckShownButtons(f, list, fault);
            // Keys and focus reach only the active window.
            if (!QTest::qWaitForWindowActive(f)) {
                fault += "the box never became active";
                f->SetModalResult(2);
            } else if (!act(f)) {
                fault += "the button could not be reached";
                f->SetModalResult(2);
            }
        });
        return AskButtonBox(0, "Question?", list);
    }

    // The box shows the list's captions, none empty, in the list's rows.
    static void CheckShownButtons(TExtMsgForm *f, const std::string &list, std::string &fault) {
        DialogButtons want = SplitButtonList(list);
        std::vector<int> rowOf;
        for (int r = 0; r < 3; ++r)
            rowOf.insert(rowOf.end(), size_t(want.rows[size_t(r)]), r);
        int shown = 0;
        for (QPushButton *b : f->B) {
            if (!b->isVisible())
                continue;
            size_t k = size_t(shown++);
            if (b->text().isEmpty())
                fault += "button " + std::to_string(k + 1) + " has no caption; ";
            if (k < want.captions.size() && b->text().toStdString() != want.captions[k])
                fault += "button " + std::to_string(k + 1) + " shows \"" + b->text().toStdString() +
                         "\"; ";
            if (k > 0 && k < rowOf.size() &&
                (rowOf[k] > rowOf[k - 1]) != (b->y() > f->B[k - 1]->y()))
                fault += "button " + std::to_string(k + 1) + " stands in the wrong row; ";
        }
        if (size_t(shown) != want.captions.size())
            fault += std::to_string(shown) + " buttons for " +
                     std::to_string(want.captions.size()) + " captions";
    }
};

// Answers the box with button `k` (0-based) in the given way.
bool Answer(TExtMsgForm *f, int k, Way way) {
    QPushButton *target = f->B[size_t(k)];
    switch (way) {
    case Way::Click:
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    case Way::TabThenEnter:
    case Way::ArrowsThenEnter:
        for (int i = 0; i < k; ++i)
            Key(way == Way::TabThenEnter ? Qt::Key_Tab : Qt::Key_Right);
        if (QApplication::focusWidget() != target)
            return false;
        Key(Qt::Key_Return);
        return true;
    case Way::Letter:
    case Way::AltLetter: {
        int key = MnemonicKey(target->text());
        int sharing = 0;
        for (QPushButton *b : f->B)
            sharing += b->isVisible() && MnemonicKey(b->text()) == key;
        Qt::KeyboardModifiers mods = way == Way::AltLetter ? Qt::AltModifier : Qt::NoModifier;
        if (sharing == 1) {
            Key(Qt::Key(key), mods);
            return true;
        }
        // A letter several buttons share only moves the focus among them.
        for (int i = 0; i < sharing && QApplication::focusWidget() != target; ++i) {
            Key(Qt::Key(key), mods);
            if (!f->isVisible())
                return false;
        }
        if (QApplication::focusWidget() != target)
            return false;
        Key(Qt::Key_Return);
        return true;
    }
    }
    return false;
}

TEST_P(ButtonBoxAnswers, EveryButtonAnswersWithItsPlace) {
    const std::string list = GetParam().list();
    const DialogButtons buttons = SplitButtonList(list);
    ASSERT_LE(buttons.captions.size(), 8u) << list;
    for (size_t k = 0; k < buttons.captions.size(); ++k) {
        const bool hasLetter = MnemonicKey(QString::fromStdString(buttons.captions[k])) != 0;
        for (Way way :
             {Way::Click, Way::Letter, Way::AltLetter, Way::TabThenEnter, Way::ArrowsThenEnter}) {
            if ((way == Way::Letter || way == Way::AltLetter) && !hasLetter)
                continue;
            std::string fault;
            int answer = Ask(
                list, [&](TExtMsgForm *f) { return Answer(f, int(k), way); }, fault);
            EXPECT_EQ(fault, "") << buttons.captions[k] << " by " << NameOf(way);
            EXPECT_EQ(answer, 101 + int(k)) << buttons.captions[k] << " by " << NameOf(way);
        }
    }
    // Esc answers 2 in every box.
    std::string fault;
    EXPECT_EQ(Ask(
                  list,
                  [](TExtMsgForm *) {
                      Key(Qt::Key_Escape);
                      return true;
                  },
                  fault),
              2);
    EXPECT_EQ(fault, "");
}

// When the trash refuses an entry, the box asks whether to delete it for
// good: Enter alone must not do that. Enter skips; Delete needs its own click
// or letter.
TEST(UntrashableQuestion, EnterSkipsAndDeletingForGoodTakesItsOwnButton) {
    App();
    ClearDialogAnswers();
    InstallWidgetsDialogs();
    struct Row {
        const char *way;
        std::function<void(TExtMsgForm *)> act;
        int answer;
    } rows[] = {
        {"Enter", [](TExtMsgForm *) { Key(Qt::Key_Return); }, 103},
        {"letter D", [](TExtMsgForm *) { Key(Qt::Key_D); }, 101},
        {"click on Delete", [](TExtMsgForm *f) { QTest::mouseClick(f->B[0], Qt::LeftButton); },
         101},
        {"Esc", [](TExtMsgForm *) { Key(Qt::Key_Escape); }, 104},
    };
    for (const Row &r : rows) {
        std::string fault;
        WhenShown<TExtMsgForm>([&](TExtMsgForm *f) {
            f->activateWindow();
            if (!QTest::qWaitForWindowActive(f)) {
                fault = "the box never became active";
                f->SetModalResult(2);
                return;
            }
            if (QApplication::focusWidget() != f->B[2])
                fault = "the focus is not on Skip";
            r.act(f);
        });
        uint32_t flags = 0;
        EXPECT_EQ(AskEraseUntrashable(0, "c:\\tmp\\x", 5, flags), r.answer) << r.way;
        EXPECT_EQ(fault, "") << r.way;
    }
    SetDialogProvider(nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllLists, ButtonBoxAnswers, ::testing::ValuesIn(kLists),
                         [](const ::testing::TestParamInfo<ButtonListCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
