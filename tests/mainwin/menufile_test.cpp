// Reading the user's menu file: statements, captions, commands by number and
// by name, and each kind of bad line with the user's answer.
#include "mainwin/menus/menufile.h"

#include <gtest/gtest.h>

namespace {

// The two lists run in parallel: the name at an index has the number at the same index, so cm_Copy
// is 905. Keep them the same length.
CommandNameTable Names() {
    CommandNameTable t;
    t.names = {"cm_Copy", "cm_RenMov", "cm_Exit"};
    t.numbers = {905, 906, 24340};
    return t;
}

// What one parse gave: the errors in the order they were reported, and the tree, which is empty
// when no menu came out.
struct Answered {
    std::vector<MenuFileError> errors;
    std::optional<MenuFileTree> tree;
};

// Parses `text`; the error handler answers from `answers` (true = OK), then OK.
Answered Parse(const std::string &text, std::vector<bool> answers = {}) {
    Answered out;
    size_t next = 0;
    // The handler's result steers the parser: true carries on after the bad line, false gives up
    // the menu. Once the prepared answers are used up, every further error is answered with true.
    out.tree = ParseMenuFile(text, Names(), [&](const MenuFileError &e) {
        out.errors.push_back(e);
        return next < answers.size() ? bool(answers[next++]) : true;
    });
    return out;
}

// Keywords and command names match in any case, blanks around a number are ignored, and both END
// and END_POPUP close a popup. The doubled backslash puts the two characters \t into the file
// text; the parser turns them into a real tab.
TEST(MenuFile, BuildsPopupsItemsSeparatorsAndStart) {
    Answered r = Parse("; my menu\r\n"
                       "\r\n"
                       "POPUP \"&Files\"\r\n"
                       "BEGIN\r\n"
                       "  MENUITEM \"&Copy\\tF5\", cm_copy\r\n"
                       "\tmenuitem \"&Move\",   906  \r\n"
                       "  MENUITEM SEPARATOR\r\n"
                       "  POPUP \"More\"\r\n"
                       "    MENUITEM \"E&xit\\tAlt+X\", CM_EXIT\r\n"
                       "  END_POPUP\r\n"
                       "END\r\n"
                       "STARTMENU\r\n"
                       "HELP_BREAK\r\n"
                       "POPUP \"&Help\"\r\n"
                       "  MENUITEM \"&About\", 24350\r\n"
                       "END_POPUP\r\n"
                       "POPUP \"&Last\"\r\n"
                       "END_POPUP\r\n");
    ASSERT_TRUE(r.errors.empty());
    ASSERT_TRUE(r.tree);
    const auto &bar = r.tree->items;
    ASSERT_EQ(bar.size(), 4u); // no Start item appended: the file placed it
    EXPECT_TRUE(r.tree->startGiven);
    const MenuFileNode &files = bar[0];
    EXPECT_EQ(files.kind, MenuFileNode::Kind::Popup);
    EXPECT_EQ(files.caption, "&Files");
    EXPECT_EQ(files.command, 0);
    // Copy, Move, the separator and the nested popup; BEGIN makes no node of its own.
    ASSERT_EQ(files.children.size(), 4u);
    EXPECT_EQ(files.children[0].caption, "&Copy\tF5");
    EXPECT_EQ(files.children[0].command, 905);
    EXPECT_EQ(files.children[1].caption, "&Move");
    EXPECT_EQ(files.children[1].command, 906);
    EXPECT_EQ(files.children[2].kind, MenuFileNode::Kind::Separator);
    ASSERT_EQ(files.children[3].children.size(), 1u);
    EXPECT_EQ(files.children[3].children[0].command, 24340);
    EXPECT_EQ(files.children[3].children[0].caption, "E&xit\tAlt+X");
    EXPECT_EQ(bar[1].kind, MenuFileNode::Kind::Start);
    EXPECT_EQ(bar[1].caption, "&Start");
    EXPECT_TRUE(bar[2].barBreak);
    EXPECT_FALSE(bar[3].barBreak); // the break marks only the next popup
}

// The tree gets a Start item even if the file has no STARTMENU line; startGiven stays false to
// tell the two cases apart.
TEST(MenuFile, StartItemGoesLastWhenNotPlaced) {
    Answered r = Parse("POPUP \"&A\"\nMENUITEM \"x\", 905\nEND_POPUP\n");
    ASSERT_TRUE(r.tree);
    ASSERT_EQ(r.tree->items.size(), 2u);
    EXPECT_EQ(r.tree->items.back().kind, MenuFileNode::Kind::Start);
    EXPECT_FALSE(r.tree->startGiven);
}

// HELP_BREAK stands inside popup a, with no popup after it before the END_POPUP. That line drops
// the mark, so b, the next popup, does not inherit it.
TEST(MenuFile, EndForgetsAPendingHelpBreak) {
    Answered r = Parse("POPUP \"a\"\nHELP_BREAK\nEND_POPUP\nPOPUP \"b\"\nEND_POPUP\n");
    ASSERT_TRUE(r.tree);
    EXPECT_FALSE(r.tree->items[1].barBreak);
}

// The trailing blank and tab go first, then one quote. Doubled quotes are not joined: of the two
// after hi one remains, and the two before it stay.
TEST(MenuFile, CaptionWithoutCommandLosesOneClosingQuote) {
    Answered r = Parse("POPUP \"Say \"\"hi\"\" \t\nEND_POPUP\n");
    ASSERT_TRUE(r.tree);
    EXPECT_EQ(r.tree->items[0].caption, "Say \"\"hi\"");
}

TEST(MenuFile, LinesAreReadUpTo511Characters) {
    // The cut falls inside the closing quote and comma, so no command is left.
    const std::string caption(503, 'c');
    Answered r = Parse("POPUP \"" + caption + "\", 905\nEND_POPUP\n");
    ASSERT_TRUE(r.tree);
    EXPECT_EQ(r.tree->items[0].caption, caption);
}

// Each bad line: which text, which line number, which offending text, and
// what the menu is after the user's answer.
struct BadCase {
    const char *name;
    std::string text;
    std::vector<bool> answers;
    // In the order reported; each entry is the text id, the line counted from 1, and the offending
    // text.
    std::vector<MenuFileError> expected;
    bool menu; // a menu comes out
};

TEST(MenuFile, BadLines) {
    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += "POPUP \"p" + std::to_string(i) + "\"\n";
    for (int i = 0; i < 10; ++i)
        eleven += "END_POPUP\n";
    // Text 640 quotes the whole line with its indent, 641 the caption and 642 the command name. A
    // POPUP without a caption opens nothing, so its END_POPUP is reported too. A popup left open
    // gives no menu even though the answer is OK, with the last line's number and no text.
    const std::vector<BadCase> cases = {
        {"unknown keyword, OK",
         "POPUP \"a\"\n  ITEM \"x\", 905\nEND_POPUP\n",
         {true},
         {{640, 2, "  ITEM \"x\", 905"}},
         true},
        {"unknown keyword, Cancel",
         "POPUP \"a\"\nITEM \"x\", 905\nEND_POPUP\n",
         {false},
         {{640, 2, "ITEM \"x\", 905"}},
         false},
        {"end without popup", "END\n", {true}, {{640, 1, "END"}}, true},
        {"popup without caption",
         "POPUP\nEND_POPUP\n",
         {true},
         {{640, 1, "POPUP"}, {640, 2, "END_POPUP"}},
         true},
        {"item without command",
         "POPUP \"a\"\nMENUITEM \"Lonely\"\nEND_POPUP\n",
         {true},
         {{641, 2, "Lonely"}},
         true},
        {"unknown name",
         "POPUP \"a\"\nMENUITEM \"Gone\", cm_Nothing\nEND_POPUP\n",
         {true},
         {{642, 2, "cm_Nothing"}},
         true},
        {"unknown name, Cancel",
         "POPUP \"a\"\nMENUITEM \"Gone\", cm_Nothing\nEND_POPUP\n",
         {false},
         {{642, 2, "cm_Nothing"}},
         false},
        {"popup left open", "POPUP \"a\"\nMENUITEM \"x\", 905\n", {}, {{643, 2, ""}}, false},
        {"stopped, so no missing-end message",
         "POPUP \"a\"\nBOGUS\n",
         {false},
         {{640, 2, "BOGUS"}},
         false},
        {"eleventh nested popup", eleven, {true}, {{640, 11, "POPUP \"p10\""}}, true},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Answered r = Parse(c.text, c.answers);
        // The sizes must agree before the loop below indexes both lists; a mismatch ends the whole
        // test, not just this case.
        ASSERT_EQ(r.errors.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(r.errors[i].textId, c.expected[i].textId);
            EXPECT_EQ(r.errors[i].line, c.expected[i].line);
            EXPECT_EQ(r.errors[i].text, c.expected[i].text);
        }
        EXPECT_EQ(r.tree.has_value(), c.menu);
    }
}

TEST(MenuFile, UnknownNameStillGivesADisabledItem) {
    Answered r = Parse("POPUP \"a\"\nMENUITEM \"Gone\", cm_Nothing\nEND_POPUP\n");
    ASSERT_TRUE(r.tree);
    const MenuFileNode &item = r.tree->items[0].children.at(0);
    // -1 marks a name that was not found, as distinct from the 0 a popup carries. The item is
    // kept, disabled, so the user still sees it in its place.
    EXPECT_EQ(item.command, -1);
    EXPECT_FALSE(item.enabled);
}

TEST(MenuFile, ErrorTextNamesLineAndTextWithinLimit) {
    EXPECT_EQ(MenuFileErrorText({640, 7, "BOGUS"}), "Syntax error in line 7 of menu file:\rBOGUS");
    EXPECT_EQ(MenuFileErrorText({643, 3, ""}), "Missing END_POPUP after line 3 of menu file:\r");
    // Cut at 255 bytes, never inside a character: the prefix is 45 bytes,
    // so the second "ä" would be cut in two.
    MenuFileError longOne{641, 1, std::string(300, 'x')};
    // 45 bytes of prefix and 300 of text make 345, cut to the full 255, since single-byte
    // characters can be cut anywhere.
    EXPECT_EQ(MenuFileErrorText(longOne).size(), 255u);
    // 45 and 207 make 252 bytes. The first umlaut takes bytes 253 and 254; the second would need
    // 255 and 256, so it is dropped whole and the text ends at 254.
    MenuFileError umlauts{641, 1, std::string(207, 'y')};
    umlauts.text += "\xc3\xa4\xc3\xa4";
    const std::string cut = MenuFileErrorText(umlauts);
    EXPECT_EQ(cut.size(), 254u);
    EXPECT_EQ(cut.substr(cut.size() - 2), "\xc3\xa4");
}

} // namespace
