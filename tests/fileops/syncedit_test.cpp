// The synchronise window's rules without the window: which rows the filter
// buttons show, and how clicks, keys and menu commands change the actions.
#include "fileops/syncedit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::unique_ptr<tCompareFileItem> Row(const std::string &name, int side, int newer, int action,
                                      int content) {
    // Side 0 is a heading, so it gets the folder attribute 0x10 and the other sides get 0x20. The
    // content state is cast to a signed type because -1 is one of its values.
    auto row = std::make_unique<tCompareFileItem>(name, "", 1, 0, 0, 0, side ? 0x20 : 0x10, 0, 0);
    row->CompareSide = uint8_t(side);
    row->NewerSide = uint8_t(newer);
    row->SyncAction = uint8_t(action);
    row->ContentState = int8_t(content);
    return row;
}

// A list of every kind of row, under two headings.
CompareList Sample() {
    // The order matters: a heading stands before the files below it, and the filter has to keep
    // that order. Nine rows contain seven files, as the two headings are not counted.
    CompareList list;
    list.rows.push_back(Row("toright", CS_BOTH, 1, 1, 0));
    list.rows.push_back(Row("toleft", CS_BOTH, 2, 2, 0));
    list.rows.push_back(Row("equal", CS_BOTH, 0, 0, 0));
    list.rows.push_back(Row("crlf", CS_BOTH, 0, 0, -1));
    list.rows.push_back(Row("unequal", CS_BOTH, 0, 0, 3));
    list.rows.push_back(Row("a\\", CS_HEADING, 0, 0, 0));
    list.rows.push_back(Row("a\\leftonly", CS_LEFT, 1, 1, 0));
    list.rows.push_back(Row("b\\", CS_HEADING, 0, 0, 0));
    list.rows.push_back(Row("b\\delete", CS_RIGHT, 2, 4, 0));
    return list;
}

std::string Names(const CompareList &list, const std::vector<int> &rows) {
    std::string out;
    for (int i : rows)
        out += list.rows[size_t(i)]->GetNameText() + " ";
    return out;
}

TEST(SyncFilter, ButtonsChooseRowsAndEmptyHeadingsGo) {
    const CompareList list = Sample();
    // A row must match a button for its direction or equality and also one for singles or
    // duplicates. "toright" is hidden in the fourth case because it exists on both sides, and the
    // last case shows nothing because neither singles nor duplicates are chosen. The content state
    // -1 of "crlf" counts as equal, and a delete on the right goes with right to left.
    struct Case {
        int buttons;
        const char *shown;
        int files;
    } cases[] = {
        {SHOW_ALL, "toright toleft equal crlf unequal a\\ a\\leftonly b\\ b\\delete ", 7},
        {SHOW_EQUAL | SHOW_DUPLICATES, "equal crlf ", 2},
        {SHOW_UNEQUAL | SHOW_DUPLICATES, "unequal ", 1},
        {SHOW_LEFT_TO_RIGHT | SHOW_SINGLES, "a\\ a\\leftonly ", 1},
        {SHOW_RIGHT_TO_LEFT | SHOW_SINGLES | SHOW_DUPLICATES, "toleft b\\ b\\delete ", 2},
        {SHOW_LEFT_TO_RIGHT | SHOW_RIGHT_TO_LEFT | SHOW_EQUAL | SHOW_UNEQUAL, "", 0},
    };
    for (const Case &c : cases) {
        // Starting at -1 makes sure the function sets the count itself, even when it finds no
        // files.
        int files = -1;
        std::vector<int> rows = ShownRows(list, c.buttons, files);
        EXPECT_EQ(Names(list, rows), c.shown) << c.buttons;
        EXPECT_EQ(files, c.files) << c.buttons;
    }
}

TEST(SyncEdit, ClicksCycleTheActions) {
    struct Case {
        const char *what;
        int side, newer, action, content;
        bool asymmetric;
        // The clicks act on the same row one after another, so each step starts from the previous
        // action. A delete on the right goes 4, 0, 2, 4. A pair with a newer side only switches
        // between its default and 0, while one with equal dates but different contents can go
        // either way, 0, 1, 2, 0.
        std::vector<int> cycle; // actions after each click
    } cases[] = {
        {"left newer", CS_BOTH, 1, 1, 0, false, {0, 1, 0}},
        {"right only, asymmetric", CS_RIGHT, 2, 4, 0, true, {0, 2, 4, 0}},
        {"right only", CS_RIGHT, 2, 2, 0, false, {0, 2, 0}},
        {"same date, contents differ", CS_BOTH, 0, 0, 3, false, {1, 2, 0, 1}},
        {"equal", CS_BOTH, 0, 0, 0, false, {0, 0}},
    };
    for (const Case &c : cases) {
        auto row = Row("x", c.side, c.newer, c.action, c.content);
        for (int expected : c.cycle) {
            ClickAction(*row, c.asymmetric);
            EXPECT_EQ(row->SyncAction, expected) << c.what;
        }
    }
}

TEST(SyncEdit, KeysDoubleClicksAndMenuCommands) {
    auto pair = Row("p", CS_BOTH, 1, 1, 0);
    ToggleAction(*pair);
    EXPECT_EQ(pair->SyncAction, 0);
    // The second toggle brings back 1, the action that follows from the newer side, since the row
    // was at 0 and held no earlier choice in SyncAction.
    ToggleAction(*pair);
    EXPECT_EQ(pair->SyncAction, 1);
    DoubleClickAction(*pair);
    EXPECT_EQ(pair->SyncAction, 2); // the older file over the newer one
    ApplyActionCommand(*pair, ActionCommand::Reverse);
    EXPECT_EQ(pair->SyncAction, 1);
    ApplyActionCommand(*pair, ActionCommand::Remove);
    EXPECT_EQ(pair->SyncAction, 0);
    ApplyActionCommand(*pair, ActionCommand::Default);
    EXPECT_EQ(pair->SyncAction, 1);

    // A file only on the right can be deleted or copied to the left. A command that makes no sense
    // for it either changes nothing, as Reverse does, or clears the action, as ToRight does. A
    // double click has no opposite direction to offer here and keeps 2.
    auto single = Row("s", CS_RIGHT, 2, 4, 0);
    ApplyActionCommand(*single, ActionCommand::Reverse); // no "3 - 4"
    EXPECT_EQ(single->SyncAction, 4);
    ApplyActionCommand(*single, ActionCommand::ToRight); // nothing on the left to copy
    EXPECT_EQ(single->SyncAction, 0);
    ApplyActionCommand(*single, ActionCommand::ToLeft);
    EXPECT_EQ(single->SyncAction, 2);
    DoubleClickAction(*single);
    EXPECT_EQ(single->SyncAction, 2);

    // Equal files have nothing to copy, so even an explicit command leaves 0. A heading is no file
    // and ignores clicks, keys and commands alike.
    auto equal = Row("e", CS_BOTH, 0, 0, 0);
    ApplyActionCommand(*equal, ActionCommand::ToRight);
    EXPECT_EQ(equal->SyncAction, 0);
    auto heading = Row("h\\", CS_HEADING, 0, 0, 0);
    ClickAction(*heading, true);
    ToggleAction(*heading);
    ApplyActionCommand(*heading, ActionCommand::ToLeft);
    EXPECT_EQ(heading->SyncAction, 0);
}

} // namespace
