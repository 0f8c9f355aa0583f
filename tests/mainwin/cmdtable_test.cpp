// The command table against the command-name file: every command of the file
// has a row or answers "Function not implemented!" on purpose, the generated
// names carry the numbers the program reads from the file, and the keys, the
// menu and the function-key buttons produce only numbers the dispatcher
// knows. Also the generator's refusals of a broken command-name file.
#include "windowfixture.h"

#include "mainwin/cmdnames.h"
#include "mainwin/dispatch.h"
#include "mainwin/keymap.h"
#include "platform/core/ascii.h"
#include "testutil/sandbox.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace {

// The shipped file in the source tree, and the copy the build puts beside
// the program.
std::vector<std::string> CommandFiles() {
    return {QV_SOURCE_DIR "/data/qorvan.inc", QV_BINARY_DIR "/bin/qorvan.inc"};
}

bool Known(int command) {
    return IsHandledCommand(command) || IsPendingCommand(command);
}

TEST(CommandTable, EveryCommandOfTheFileHasARowOrIsPending) {
    for (const std::string &file : CommandFiles()) {
        CommandNameTable t;
        ASSERT_GT(LoadCommandNames(file, t), 100) << file;
        std::set<int> inFile;
        for (int i = 0; i < t.Count(); ++i) {
            const int n = t.numbers[size_t(i)];
            inFile.insert(n);
            // Exactly one of the two: a row, or the list of pending commands.
            EXPECT_NE(IsHandledCommand(n), IsPendingCommand(n)) << t.names[size_t(i)];
        }
        // Neither list holds a number the file does not name, except the one
        // number that is deliberately no command.
        for (const CommandRow &row : CommandTable())
            EXPECT_TRUE(inFile.count(row.number)) << row.number;
        for (int n : PendingCommands())
            EXPECT_EQ(inFile.count(n) != 0, n != NotACommandShiftF10) << n;
    }
}

TEST(CommandTable, GeneratedNamesCarryTheNumbersTheProgramReads) {
    for (const std::string &file : CommandFiles()) {
        CommandNameTable t;
        const int n = LoadCommandNames(file, t);
        ASSERT_EQ(size_t(n), std::size(kCommandList)) << file;
        for (size_t i = 0; i < std::size(kCommandList); ++i) {
            EXPECT_EQ(t.names[i], kCommandList[i].name) << file;
            EXPECT_EQ(t.numbers[i], kCommandList[i].number) << kCommandList[i].name;
            EXPECT_EQ(ResolveCommand(kCommandList[i].name, t), kCommandList[i].number);
        }
    }
    EXPECT_EQ(cm_Copy, 905);
    EXPECT_EQ(cm_50Percent, 909);
    EXPECT_EQ(cm_Exit, 24340);
}

TEST(CommandTable, ConfigurationPagesOnlyOnConfigurationCommands) {
    std::set<int> withPage;
    for (const CommandRow &row : CommandTable()) {
        EXPECT_EQ(row.handler == FindCommand(cm_Config)->handler, row.configPage != NoConfigPage)
            << row.number;
        if (row.configPage != NoConfigPage)
            withPage.insert(row.number);
    }
    EXPECT_EQ(withPage.size(), 10u);
    EXPECT_EQ(FindCommand(cm_Config)->configPage, 0);
    EXPECT_EQ(FindCommand(cm_PackerConfig)->configPage, 8);
    EXPECT_EQ(FindCommand(4711), nullptr);
}

TEST(CommandTable, KeysProduceOnlyKnownNumbers) {
    std::set<int> produced;
    for (unsigned bits = 0; bits < 128; ++bits)
        for (int altSearch = 0; altSearch < 4; ++altSearch) {
            KeyState st;
            st.focusInCommandLine = bits & 1;
            st.focusInDriveCombo = bits & 2;
            st.quickViewFocused = bits & 4;
            st.sourceTreeView = bits & 8;
            st.renameEditVisible = bits & 16;
            st.minimized = bits & 32;
            st.commandLineHidden = bits & 64;
            st.altSearch = altSearch;
            for (unsigned key = 1; key < 256; ++key)
                for (unsigned mods = 0; mods < 8; ++mods) {
                    const int c = BuiltinKeyAction(uint16_t(key), mods, st).command;
                    if (c != 0)
                        produced.insert(c);
                }
        }
    for (int c : produced)
        EXPECT_TRUE(Known(c)) << c;
    // The walk reached the keys: the copy key, and Shift+F10's non-command.
    EXPECT_TRUE(produced.count(cm_Copy));
    EXPECT_TRUE(produced.count(NotACommandShiftF10));
    EXPECT_GT(produced.size(), 50u);
}

using CommandWiring = MainWindowTest;

// Every item of the bar's menus that runs a command, at any depth.
std::vector<QAction *> CommandItems(QMenuBar *bar) {
    std::vector<QAction *> items;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                walk(a->menu());
            else if (!a->isSeparator())
                items.push_back(a);
        }
    };
    for (QAction *top : bar->actions())
        if (top->menu())
            walk(top->menu());
    return items;
}

TEST_F(CommandWiring, MenuItemsAndButtonsUseKnownNumbers) {
    TQORVANMAIN &w = Show();
    const std::vector<QAction *> items = CommandItems(w.menuBar());
    ASSERT_GT(items.size(), 60u);
    for (QAction *a : items) {
        const int tag = a->property("tag").toInt();
        EXPECT_TRUE(Known(tag)) << a->text().toStdString() << " " << tag;
        EXPECT_EQ(w.MenuItem(tag), a) << tag;
    }
    // F3 to F8 carry their commands; the Exit button's tag is none.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Known(w.KeyButtons[i]->property("tag").toInt())) << i;
    EXPECT_EQ(w.KeyButtons[6]->property("tag").toInt(), 1);
    EXPECT_FALSE(Known(1));
}

TEST_F(CommandWiring, PendingCommandsAnswerNotImplemented) {
    TQORVANMAIN &w = Show();
    const std::string before = Crudini("Configuration", "ShowHiddenSystem");
    for (int c : PendingCommands()) {
        dialogs_.asked.clear();
        w.ExecuteCommand(c, 0);
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c;
        EXPECT_EQ(dialogs_.asked[0].text, "Function not implemented!") << c;
    }
    // Nothing else happened on the way.
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "a.txt", "b.bin"}));
    EXPECT_EQ(Crudini("Configuration", "ShowHiddenSystem"), before);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(CommandWiring, MenuItemsAndButtonsRunTheirCommands) {
    TQORVANMAIN &w = Show();
    // The archive test through its menu item and the edit command through
    // its button, both on ".." where there is no file to work on.
    SetPanelCaret(SourceSide, 0);
    dialogs_.asked.clear();
    w.MenuItem(cm_TestArchive)->trigger();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "No files selected!");
    dialogs_.asked.clear();
    QTest::mouseClick(w.KeyButtons[1], Qt::LeftButton); // F4 Edit
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "No files selected!");
    // Commands with a row act.
    dialogs_.asked.clear();
    w.MenuItem(cm_SrcBrief)->trigger();
    EXPECT_EQ(Panels[SourceSide].viewMode, ViewBrief);
    EXPECT_TRUE(w.MenuItem(cm_SrcBrief)->isChecked());
    w.MenuItem(cm_SrcBySize)->trigger();
    EXPECT_EQ(Panels[SourceSide].sortColumn, 2);
    EXPECT_TRUE(w.MenuItem(cm_SrcBySize)->isChecked());
    EXPECT_FALSE(w.MenuItem(cm_SrcByName)->isChecked());
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(CommandWiring, PerPanelRowsReachTheirPanelAndState) {
    TQORVANMAIN &w = Show();
    SourceSide = RightSide;
    struct Case {
        int command, side, filter;
    } filters[] = {
        {cm_LeftExecutableFiles, LeftSide, FilterPrograms},
        {cm_RightUserSpec, RightSide, FilterUser},
        {cm_SrcAllFiles, RightSide, FilterAll},
        {cm_LeftUserSpec, LeftSide, FilterUser},
        {cm_SrcExecutableFiles, RightSide, FilterPrograms},
        {cm_LeftAllFiles, LeftSide, FilterAll},
    };
    for (const Case &c : filters) {
        w.ExecuteCommand(c.command, 0);
        EXPECT_EQ(Panels[c.side].filter, c.filter) << c.command;
    }
    struct SortCase {
        int command, side, column;
    } sorts[] = {
        {cm_LeftByExt, LeftSide, 1},    {cm_RightByDateTime, RightSide, 3},
        {cm_SrcUnsorted, RightSide, 4}, {cm_LeftBySize, LeftSide, 2},
        {cm_RightByName, RightSide, 0}, {cm_SrcByDateTime, RightSide, 3},
        {cm_LeftUnsorted, LeftSide, 4}, {cm_SrcByExt, RightSide, 1},
    };
    for (const SortCase &c : sorts) {
        w.ExecuteCommand(c.command, 0);
        EXPECT_EQ(Panels[c.side].sortColumn, c.column) << c.command;
    }
    // The source panel's marks follow.
    EXPECT_TRUE(w.MenuItem(cm_SrcByExt)->isChecked());
    EXPECT_TRUE(w.MenuItem(cm_SrcExecutableFiles)->isChecked());
}

// ---- Bare command numbers in the sources ----

// The code without comments; string and character literals keep their
// quotes but lose their contents (unless a single word), so neither can look
// like a call.
std::string CodeOnly(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(text.find("*/", i + 2), text.size());
            // Line breaks stay, so that line numbers count them.
            out += std::string(
                size_t(std::count(text.begin() + long(i), text.begin() + long(end), '\n')), '\n');
            out += ' ';
            i = std::min(end + 2, text.size());
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            size_t j = i + 1;
            while (j < text.size() && text[j] != quote && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            // A single word ("tag") stays: it cannot look like a call.
            const std::string inner = text.substr(i + 1, j - i - 1);
            const bool word = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
                return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_';
            });
            out += quote;
            if (word)
                out += inner;
            out += quote;
            i = j + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Lines of `code` that hand the dispatcher a number instead of a command's
// name: ExecuteCommand(905, ...), UM_COMMAND with a number, a menu item
// tagged with one, or a number the command-name file names kept in a
// command constant (kDeleteCommand = 908) or compared with a command
// (c == 908). The numbers belong to the file (adding or moving a
// command is one line there), so the code uses the generated names.
std::vector<std::string> BareCommandNumbers(const std::string &text) {
    std::set<long> commands;
    for (const CommandListEntry &e : kCommandList)
        commands.insert(e.number);
    static const std::regex always(
        R"((ExecuteCommand\s*\(\s*\(?\s*|UM_COMMAND\s*,\s*(WPARAM\s*\(\s*)?|"tag"\s*\)?\s*,\s*)[1-9][0-9]*\s*[,)])");
    static const std::regex named(
        R"((\bconstexpr\s+\w+\s+\w*(Command|Cmd)\w*\s*=\s*|\b(c|cmd|command|\w*Command)\s*[!=]=\s*)([1-9][0-9]*)\b)");
    std::vector<std::string> found;
    std::istringstream in(CodeOnly(text));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        bool bad = std::regex_search(line, always);
        for (auto it = std::sregex_iterator(line.begin(), line.end(), named);
             !bad && it != std::sregex_iterator(); ++it)
            bad = commands.count(std::stol((*it)[4].str())) != 0;
        if (bad)
            found.push_back(std::to_string(number) + ": " + line);
    }
    return found;
}

TEST(CommandTable, BareNumbersForTheDispatcherAreFound) {
    struct Case {
        const char *code;
        bool bare;
    } cases[] = {
        {"w->ExecuteCommand(900, 0);", true},
        {"ExecuteCommand( (905), 0);", true},
        {"PostMessage(h, UM_COMMAND, 498, 0);", true},
        {"PostMessage(h, UM_COMMAND, WPARAM(561), 0);", true},
        {"a->setProperty(\"tag\", 900);", true},
        {"constexpr int kDeleteCommand = 908;", true},
        {"if (c == 113 || c == 213)", true},
        {"!click && c == 908 ? 1 : 0", true},
        {"if (command != 1003)", true},
        {"w->ExecuteCommand(cm_LanguageConfig2, 0);", false},
        {"PostMessage(h, UM_COMMAND, WPARAM(c), 0);", false},
        {"a->setProperty(\"tag\", 0);", false},
        {"a->setProperty(\"tag\", 700 + i);", false},
        // Numbers that name no command, comments and texts are not commands.
        {"constexpr int kMaxShownName = 32;", false},
        {"constexpr int kHelpSplit = 510;", false},
        {"if (kind == 101)", false},
        {"constexpr int16_t kOpenCmd = 1001;", true},
        {"if (c == 4711)", false},
        {"// ExecuteCommand(905, 0) once ran here", false},
        {"Log(\"ExecuteCommand(905, 0)\");", false},
        {"/* UM_COMMAND, 498 */ f();", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!BareCommandNumbers(c.code).empty(), c.bare) << c.code;
    // The line number of a find counts the lines of comments too.
    const std::vector<std::string> found =
        BareCommandNumbers("// one\n/* two\n three */\nExecuteCommand(905, 0);\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("4: ", 0), 0u) << found[0];
}

TEST(CommandTable, SourcesHandTheDispatcherNamesOnly) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(QV_SOURCE_DIR "/src")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << f.rdbuf();
        ++files;
        for (const std::string &line : BareCommandNumbers(text.str()))
            ADD_FAILURE() << entry.path().string() << ":" << line;
    }
    EXPECT_GT(files, 100u);
}

// ---- The generator ----

class CommandGenerator : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-gencmds");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { qvtest::RemoveTree(dir_); }
    // Runs the generator on `text`; the exit status, the header in `out` and
    // the message in `err`.
    int Run(const std::string &text, std::string &out, std::string &err) {
        std::ofstream(dir_ + "/in.inc", std::ios::binary) << text;
        std::remove((dir_ + "/out.h").c_str());
        int status = 0;
        qvtest::Shell("python3 '" QV_SOURCE_DIR "/tools/gen-commands' '" + dir_ + "/in.inc' '" +
                          dir_ + "/out.h' 2>'" + dir_ + "/err'",
                      &status);
        out = qvtest::ReadFile(dir_ + "/out.h");
        err = qvtest::ReadFile(dir_ + "/err");
        return status;
    }
    std::string dir_;
};

TEST_F(CommandGenerator, RefusesWhatTheProgramWouldMisread) {
    std::string many, longLine = "cm_A=1;" + std::string(505, 'x') + "\n";
    for (int i = 1; i <= 201; ++i)
        many += "cm_N" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"a name twice in another case", "cm_Copy=905\ncm_COPY=906\n", "in.inc:2: cm_COPY repeats"},
        {"a number twice", "; x\ncm_Copy=905\ncm_Copy2=905\n", "in.inc:3: 905 is already"},
        {"zero", "cm_None=0\n", "in.inc:1: \"0\" is not a command number"},
        {"beyond 16 bits", "cm_Big=32768\n", "is not a command number"},
        {"negative", "cm_Neg=-5\n", "is not a command number"},
        {"hexadecimal", "cm_Hex=$1F\n", "is not a command number"},
        {"a blank before the comment", "cm_Copy=905 ;x\n", "is not a command number"},
        {"a blank in the name", "cm_Copy =905\n", "is not a C++ name"},
        {"indented", "  cm_Copy=905\n", "is not a C++ name"},
        {"without cm_", "Copy=905\n", "is not a C++ name"},
        {"not an identifier", "cm_Copy-2=905\n", "is not a C++ name"},
        {"no equals sign", "cm_Copy\n", "expected \"name=number\""},
        {"more than the program reads", many, "in.inc:201: the program reads only"},
        {"a line the program cuts", longLine, "in.inc:1: longer than"},
        {"not UTF-8", "cm_A=1;caf\xe9\n", "not UTF-8"},
    };
    for (const Case &c : cases) {
        std::string out, err;
        EXPECT_NE(Run(c.text, out, err), 0) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(CommandGenerator, WritesNamesCommentsAndTheList) {
    std::string out, err;
    ASSERT_EQ(Run("; the file's own comment\r\n\r\ncm_A=1;first\r\ncm_B2=32767\r\n"
                  "cm_C=3;ends in c:\\\\\r\ncm_D=4\r\n",
                  out, err),
              0)
        << err;
    EXPECT_NE(out.find("// first\ninline constexpr int cm_A = 1;\n"), std::string::npos) << out;
    EXPECT_NE(out.find("inline constexpr int cm_B2 = 32767;\n"), std::string::npos);
    // A comment never ends in a backslash, which would swallow the next line.
    EXPECT_NE(out.find("// ends in c:\ninline constexpr int cm_C = 3;\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"cm_A\", cm_A},\n    {\"cm_B2\", cm_B2},\n    {\"cm_C\", cm_C},\n"
                       "    {\"cm_D\", cm_D},\n};"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("the file's own comment"), std::string::npos);
}

} // namespace
