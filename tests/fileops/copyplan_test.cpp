// What the copy/move dialog proposes, and its hand-over to the engine.
#include "fileops/copyplan.h"

#include "fileops_testutil.h"

using namespace fotest;

namespace {

// Checks what the copy/move dialog proposes and what is done with its answer. The tests fill a
// panel through SourcePanel, let PlanCopyMoveDialog build a plan from the selection or the caret
// entry, then compare the plan's fields or pass the plan with an answer to FinishCopyMoveDialog.
// The selection itself stays in the panel between these calls, so the order fill, plan, finish
// matters: a selection lost before the last step means that nothing is copied.
class CopyPlanTest : public FileOpsTest {
  protected:
    void SetUp() override {
        FileOpsTest::SetUp();
        Mkdir("src");
        Mkdir("dst");
        // The five files hold different letters, so the content of a copy tells which source it
        // came from.
        Write("src/readme.txt", "r");
        Write("src/A-very-long-file-name-of-thirty-chars.txt", "l");
        Write("src/UPPER.TXT", "u");
        Write("src/Mixed.Txt", "m");
        Write("src/EURO\xE2\x82\xAC.TXT", "e");
        Mkdir("src/folder");
    }
    // The caret is an index into this list: 0 is the parent entry and 2 is readme.txt, so a
    // changed order breaks the tests. A trailing slash marks a folder here, while the selections
    // name it without the slash.
    std::vector<std::string> entries{"../",
                                     "folder/",
                                     "readme.txt",
                                     "UPPER.TXT",
                                     "Mixed.Txt",
                                     "A-very-long-file-name-of-thirty-chars.txt",
                                     "EURO\xE2\x82\xAC.TXT"};
};

TEST_F(CopyPlanTest, Proposals) {
    // Ends in a separator, so a proposed name or mask can be appended directly.
    std::string t = P("dst") + "\\";
    struct Case {
        const char *name;
        int op;
        std::vector<std::string> selected;
        int caret;
        bool sameDir;
        std::string target;
        std::string prompt;
        CopyDialogForm form;
    } cases[] = {
        {"one file",
         OpCopy,
         {"readme.txt"},
         0,
         false,
         t + "readme.txt",
         "Copy \"readme.txt\" to",
         CopyDialogForm::TargetAndMask},
        {"caret file",
         OpMove,
         {},
         2,
         false,
         t + "readme.txt",
         "Rename/Move \"readme.txt\" to",
         CopyDialogForm::TargetAndMask},
        {"one directory",
         OpCopy,
         {"folder"},
         0,
         false,
         t + "*.*",
         "Copy 1 file(s) to ",
         CopyDialogForm::TargetAndMask},
        {"several",
         OpMove,
         {"readme.txt", "UPPER.TXT"},
         0,
         false,
         t + "*.*",
         "Rename/move 2 file(s) to ",
         CopyDialogForm::TargetAndMask},
        {"long name cut in the prompt",
         OpCopy,
         {"A-very-long-file-name-of-thirty-chars.txt"},
         0,
         false,
         t + "A-very-long-file-name-of-thirty-chars.txt",
         "Copy \"A-very-long-file-name-of-...\" to",
         CopyDialogForm::TargetAndMask},
        {"rename in place",
         OpMove,
         {"readme.txt"},
         0,
         true,
         "readme.txt",
         "Rename/Move \"readme.txt\" to",
         CopyDialogForm::PermissionsOnly},
        {"several in place",
         OpMove,
         {"readme.txt", "UPPER.TXT"},
         0,
         true,
         "*.*",
         "Rename/move 2 file(s) to ",
         CopyDialogForm::RenameEachAndPermissions},
        {"shortcut of a mixed-case name",
         OpShortcut,
         {"Mixed.Txt"},
         0,
         false,
         t + "Mixed.Txt.desktop",
         "Create shortcut of \"Mixed.Txt\" as",
         CopyDialogForm::TargetAndMask},
        {"shortcut of an upper-case name",
         OpShortcut,
         {"UPPER.TXT"},
         0,
         false,
         t + "UPPER.TXT.desktop",
         "Create shortcut of \"UPPER.TXT\" as",
         CopyDialogForm::TargetAndMask},
        // "\xE2" (the euro sign's first byte) is a small letter in ISO-8859-1.
        {"shortcut of an upper-case name with a euro sign",
         OpShortcut,
         {"EURO\xE2\x82\xAC.TXT"},
         0,
         false,
         t + "EURO\xE2\x82\xAC.TXT.desktop",
         "Create shortcut of \"EURO\xE2\x82\xAC.TXT\" as",
         CopyDialogForm::TargetAndMask},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourcePanel("src", entries, c.selected, c.caret);
        CopyDialogPlan plan = PlanCopyMoveDialog(c.op, t, 0, LeftSide, false, c.sameDir);
        // The caret case selects nothing, yet its plan counts 1, because planning takes the caret
        // entry. A folder counts as one item whatever it holds.
        EXPECT_EQ(plan.itemCount, std::max<int>(1, int(c.selected.size())));
        // One file proposes its own name, while one folder or several entries propose the mask
        // *.*; with sameDir the folder part is dropped. A shortcut appends .desktop to the full
        // name and keeps its case.
        EXPECT_EQ(plan.target, c.target);
        // The 41-character name is cut to its first 25 characters plus three dots in the prompt,
        // while the target above still carries it whole.
        EXPECT_EQ(plan.prompt, c.prompt);
        EXPECT_EQ(plan.form, c.form);
        // The caret case leaves entry 2 selected by the plan; no FinishCopyMoveDialog call follows
        // here to take that back.
        UndoCaretSelection(0, LeftSide);
    }
}

// With the caret on the parent entry and no selection there is nothing to copy, which the plan
// reports as a count of -1 along with a message. A mouse action with its confirmation turned off
// yields the form None instead.
TEST_F(CopyPlanTest, NothingToWorkOnAndMouseWithoutQuestion) {
    SourcePanel("src", entries, {}, 0);
    CopyDialogPlan plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, LeftSide, false, false);
    EXPECT_EQ(plan.itemCount, -1);
    EXPECT_TRUE(dialogs.AskedContaining("No files selected!"));

    Settings("Confirmation", "MouseActions", "0");
    SourcePanel("src", entries, {"readme.txt"}, 0);
    plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, LeftSide, true, false);
    EXPECT_EQ(plan.form, CopyDialogForm::None);
}

TEST_F(CopyPlanTest, HandOver) {
    // Cancel undoes the temporary selection of the caret entry.
    SourcePanel("src", entries, {}, 2);
    CopyDialogPlan plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, LeftSide, false, false);
    // Planning has really selected the caret entry in the panel, which is the state that Cancel
    // has to undo.
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 2));
    FinishCopyMoveDialog(plan, false, plan.target, "", false, false, 0, LeftSide, 0, 0, 20);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 2));
    EXPECT_FALSE(Exists("dst/readme.txt"));

    // OK runs the copy with the answered target.
    plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, LeftSide, false, false);
    // The panel is not refilled, so the caret still picks readme.txt. The answer differs from
    // plan.target, so a file named renamed.txt proves that the answer decides, not the proposal.
    FinishCopyMoveDialog(plan, true, P("dst") + "\\renamed.txt", "", false, false, 0, LeftSide, 0,
                         0, 20);
    EXPECT_EQ(Read("dst/renamed.txt"), "r");

    // A panel refilled meanwhile has no selection: nothing is copied.
    SourcePanel("src", entries, {"UPPER.TXT"}, 0);
    plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, LeftSide, false, false);
    // Index -1 stands for the whole panel, so this drops the selection the plan was made from.
    SelectPanelItem(LeftSide, false, -1);
    // Emptied so that the message found below must come from the finishing call.
    dialogs.asked.clear();
    FinishCopyMoveDialog(plan, true, plan.target, "", false, false, 0, LeftSide, 0, 0, 20);
    EXPECT_TRUE(dialogs.AskedContaining("the content of the directory was changed"));
    EXPECT_FALSE(Exists("dst/UPPER.TXT"));
}

// The dialog of the right panel hands the engine the right panel, and the
// active side is never changed for the run, not even for its duration.
TEST_F(CopyPlanTest, HandOverOfTheOtherPanelLeavesTheActiveSide) {
    SourcePanel("src", entries, {}, 0, LeftSide);
    SourcePanel("src", entries, {"Mixed.Txt"}, 0, RightSide);
    std::vector<int> activeDuringRun;
    // Notes the active side at each hourglass call, which falls inside the run; a switch that was
    // undone before the end would still show up in the list.
    FileOpsHooksRef().hourglass = [&](bool) { activeDuringRun.push_back(SourceSide); };
    CopyDialogPlan plan = PlanCopyMoveDialog(OpCopy, P("dst") + "\\", 0, RightSide, false, false);
    FinishCopyMoveDialog(plan, true, plan.target, "", false, false, 0, RightSide, 0, 0, 20);
    EXPECT_EQ(Read("dst/Mixed.Txt"), "m");
    EXPECT_FALSE(Exists("dst/readme.txt"));
    EXPECT_EQ(SourceSide, LeftSide);
    EXPECT_EQ(activeDuringRun, (std::vector<int>{LeftSide, LeftSide}));
    EXPECT_EQ(GetPanelSelCount(RightSide), 0);
}

} // namespace
