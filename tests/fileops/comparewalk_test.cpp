// The walk under a tree comparison on odd trees: links (to files, to folders,
// in a loop, dangling), names that cannot be paths or are not UTF-8, hidden
// and read-only files, folders the user cannot read; and the same rows
// whether a tree is read as the left side or as the right one (which is read
// on a thread of its own while the left one is read).
#include "fileops/compare.h"
#include "fileops_testutil.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace {

using namespace fotest;

class CompareWalkTest : public CopyMoveTest {
  protected:
    qvtest::SavedEnv env;

    void SetUp() override {
        CopyMoveTest::SetUp();
        env.Clear(std::vector<const char *>{"TZ"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        CopyMoveTest::TearDown();
        env.Restore();
        ::tzset();
    }
    std::unique_ptr<CompareList> Compare(const std::string &left, const std::string &right) {
        CompareOptions options;
        options.owner = mainWnd;
        return CompareTrees(P(left), P(right), options);
    }
    // The odd tree below `root`, every file last written at 2020-01-01 00:00:10.
    void MakeOddTree(const std::string &root) {
        const std::string r = Quote(L(root));
        Shell(
            "mkdir -p " + r + "/sub/deep " + r + "/zz && cd " + r +
            " && printf abc > a.txt && printf hidden > .hidden && printf ro > readonly.txt"
            " && chmod 444 readonly.txt && printf x > 'back\\slash' && printf x > co:lon"
            " && printf 'caf\\351' > \"$(printf 'caf\\351.txt')\" && printf 12345 > sub/deep/x.bin"
            " && ln -s . loop && ln -s .. sub/up && ln -s a.txt tofile && ln -s sub subl"
            " && ln -s nowhere broken && printf z > zz/last.txt"
            " && find . -exec touch -h -d @1577836810 {} +");
    }
    // "name side size attributes link" for every row, one a line, from the
    // side the tree was on: side 1 for its files, 0 for headings; the
    // read-only, hidden and system bits.
    static std::string Rows(const CompareList &list, bool right) {
        std::ostringstream out;
        for (const auto &r : list.rows)
            out << r->GetNameText() << ' ' << (r->IsHeading() ? 0 : 1) << ' '
                << (right ? r->RightSize() : r->Size()) << ' '
                << ((right ? r->RightAttr : r->Attr) & 0x07) << ' ' << r->IsLink << '\n';
        return out.str();
    }
    // What was left out, below the compared folder, sorted.
    std::string LeftOut(const CompareList &list, const std::string &root) {
        std::vector<std::string> lines;
        for (const auto &[name, why] : list.leftOut)
            lines.push_back(name.substr(P(root).size()) + ": " + why + "\n");
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string &line : lines)
            out += line;
        return out;
    }
};

TEST_F(CompareWalkTest, OddTreesGiveTheSameRowsFromEitherSide) {
    MakeOddTree("T");
    Mkdir("E");
    // Links are listed as files and never entered: the loop and the link to
    // the parent give one row each, the walk ends.
    const std::string expected = ".hidden 1 6 2 0\n"
                                 "a.txt 1 3 0 0\n"
                                 "broken 1 7 0 1\n"
                                 "caf\xe9.txt 1 4 0 0\n"
                                 "loop 1 0 0 1\n"
                                 "readonly.txt 1 2 1 0\n"
                                 "subl 1 0 0 1\n"
                                 "tofile 1 3 0 1\n"
                                 "sub\\ 0 0 0 0\n"
                                 "sub\\up 1 0 0 1\n"
                                 "sub\\deep\\ 0 0 0 0\n"
                                 "sub\\deep\\x.bin 1 5 0 0\n"
                                 "zz\\ 0 0 0 0\n"
                                 "zz\\last.txt 1 1 0 0\n";
    auto left = Compare("T", "E");
    EXPECT_EQ(Rows(*left, false), expected);
    const std::string leftOut = "\\back\\slash: name cannot be used here\n"
                                "\\co:lon: name cannot be used here\n";
    EXPECT_EQ(LeftOut(*left, "T"), leftOut);

    // The tree as the right side: the same rows and the same names left out.
    auto right = Compare("E", "T");
    EXPECT_EQ(Rows(*right, true), expected);
    EXPECT_EQ(LeftOut(*right, "T"), leftOut);
    for (const auto &row : right->rows)
        EXPECT_EQ(row->CompareSide, row->IsHeading() ? CS_HEADING : CS_RIGHT);

    // Against a copy of itself every row is on both sides and alike.
    Shell("cp -a " + Quote(L("T")) + " " + Quote(L("C")));
    auto both = Compare("T", "C");
    for (const auto &row : both->rows) {
        EXPECT_EQ(row->CompareSide, row->IsHeading() ? CS_HEADING : CS_BOTH) << row->GetNameText();
        EXPECT_EQ(row->SyncAction, SA_NONE) << row->GetNameText();
    }
    EXPECT_EQ(both->rows.size(), left->rows.size());
}

TEST_F(CompareWalkTest, AFolderTheUserCannotReadIsLeftOutAndTheWalkGoesOn) {
    MakeOddTree("T");
    Shell("mkdir -p " + Quote(L("T/closed")) + " && printf s > " + Quote(L("T/closed/in.txt")) +
          " && chmod 000 " + Quote(L("T/closed")) + " && mkdir " + Quote(L("E")) +
          " && chmod 755 " + Quote(dir));
    int code = qvtest::RunAsNobody([&] {
        for (bool closedLeft : {true, false}) {
            auto list = closedLeft ? Compare("T", "E") : Compare("E", "T");
            if (LeftOut(*list, "T").find("closed: ") == std::string::npos)
                return closedLeft ? 1 : 2;
            bool sawLast = false, sawInside = false;
            for (const auto &row : list->rows) {
                sawLast |= row->GetNameText() == "zz\\last.txt";
                sawInside |= row->GetNameText().find("closed") != std::string::npos;
            }
            if (!sawLast || sawInside)
                return closedLeft ? 3 : 4;
        }
        return 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(code, 0);
}

} // namespace
