// Deleting a panel's selection on real trees: for good and into the Trash
// (judged by trash-list and trash-restore), links to folders and files,
// hostile names beside decoys they could be mistaken for, protected files,
// files that cannot go, mounts inside a deleted tree, and Esc in the middle.
#include "fileops/confirm.h"
#include "fileops/deletesel.h"
#include "fileops/makedir.h"
#include "fileops_testutil.h"

#include <sys/stat.h>

#include <sstream>
#include <string>

namespace {

using namespace fotest;

constexpr int kAnswerDelete = 101, kAnswerAll = 102, kAnswerSkip = 103, kAnswerCancel = 104;

class DeleteTest : public CopyMoveTest {
  protected:
    qvtest::SavedEnv env;

    void SetUp() override {
        CopyMoveTest::SetUp();
        env.Clear(std::vector<const char *>{"HOME", "XDG_DATA_HOME"});
        qvtest::UsePrivateHome(dir);
        TargetPanel("");
    }
    void TearDown() override {
        CopyMoveTest::TearDown();
        env.Restore();
    }
    // Runs the delete command on the source panel: for good with `shift`
    // (UseTrash is on by default), else into the Trash.
    void Delete(bool shift) {
        DeleteRequest r;
        r.SourcePanel = source;
        r.Owner = mainWnd;
        r.SourceList = Panels[source].collection.get();
        r.SourceViewMode = Panels[source].viewMode;
        r.TargetViewMode = Panels[1 - source].viewMode;
        r.VisibleRows = 20;
        r.Shift = shift;
        DeleteSelection(r);
    }
    // Every name below `name`, one a line, sorted.
    std::string Names(const std::string &name) {
        return Shell("cd " + Quote(L(name)) + " && find . -mindepth 1 -printf '%P\\n' | sort");
    }
    // What the Trash holds from this test's folder: trash-list also reads the
    // trash folders of every other mounted file system, where tests running
    // beside this one leave their own.
    std::string TrashList() {
        std::istringstream all(Shell("trash-list 2>/dev/null | sed 's/^[^ ]* [^ ]* //' | sort"));
        std::string out, line;
        while (std::getline(all, line))
            if (line.rfind(dir + "/", 0) == 0)
                out += (out.empty() ? "" : "\n") + line;
        return out;
    }
    bool RefreshedBoth() const {
        for (auto [msg, w] : main.got)
            if (msg == UM_REFRESH && w == 3)
                return true;
        return false;
    }
    // A read-only view of dir/name mounted on itself; false when not allowed here.
    bool ReadOnlyBind(const std::string &name) {
        int status = 0;
        Shell("mount --bind " + Quote(L(name)) + " " + Quote(L(name)) + " 2>&1", &status);
        if (status != 0)
            return false;
        mounts.push_back(L(name));
        Shell("mount -o remount,ro,bind " + Quote(L(name)) + " 2>&1", &status);
        return status == 0;
    }
};

// The whole question is asked once; with Yes and "Delete" for the folder a
// tree goes for good, its links as links: what they point to stays.
TEST_F(DeleteTest, TreeGoesForGoodAndLinksGoAsLinks) {
    MakeTree("src");
    Write("outside/kept", "target of a link");
    ::symlink("../outside", L("src/link-to-outside").c_str());
    ::symlink("../outside/kept", L("src/link-to-file").c_str());
    ::symlink("nowhere", L("src/dangling").c_str());
    SourcePanel("src", {"..", "tree/", "link-to-outside/", "link-to-file", "dangling"},
                {"tree", "link-to-outside", "link-to-file", "dangling"});
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerDelete); // the folder is not empty
    dialogs.Answer(kAnswerAll);    // hidden files (a leading dot) too
    Delete(true);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].text,
              "Do you really want to delete the 4 selected files/directories?");
    EXPECT_TRUE(dialogs.AskedContaining("is not empty!"));
    EXPECT_EQ(Names("src"), "single.txt");
    EXPECT_EQ(Read("outside/never"), "must not be copied through a link");
    EXPECT_EQ(Read("outside/kept"), "target of a link");
    EXPECT_TRUE(progress.closed);
    EXPECT_EQ(Shell("ls " + Quote(L("tmp"))), "");
}

// Each hostile name is deleted alone, beside decoys a pattern or a cut name
// could hit; a Linux name holding a backslash is refused and named.
TEST_F(DeleteTest, OnlyTheSelectedNameGoes) {
    const std::vector<std::string> names = {"with blank", "*",         "?",   "-rf",
                                            "trailing.",  "new\nline", "a*b", "star*dir"};
    const std::vector<std::string> decoys = {"trailing", "a", "ab", "axb", "x", "with", "blank"};
    for (const std::string &victim : names) {
        SCOPED_TRACE(victim);
        Shell("rm -rf " + Quote(L("d")));
        Mkdir("d");
        std::vector<std::string> entries = {".."};
        for (const std::string &n : names) {
            if (n == "star*dir") {
                Mkdir("d/" + n);
                Write("d/" + n + "/inside", "x");
                entries.push_back(n + "/");
            } else {
                Write("d/" + n, n);
                entries.push_back(n);
            }
        }
        Mkdir("d/stardecoy");
        Write("d/stardecoy/keep", "k");
        for (const std::string &n : decoys) {
            Write("d/" + n, n);
            entries.push_back(n);
        }
        SourcePanel("d", entries, {victim});
        dialogs.asked.clear();
        dialogs.script.clear();
        dialogs.Answer(IDYES);
        dialogs.Answer(kAnswerDelete); // the folder of that name is not empty
        Delete(true);
        EXPECT_FALSE(Exists("d/" + victim));
        for (const std::string &n : names) {
            if (n != victim) {
                EXPECT_TRUE(Exists("d/" + n)) << n;
            }
        }
        for (const std::string &n : decoys)
            EXPECT_EQ(Read("d/" + n), n);
        EXPECT_EQ(Read("d/stardecoy/keep"), "k");
    }

    Shell("rm -rf " + Quote(L("d")));
    Mkdir("d");
    Write("d/back\\slash", "b");
    Write("d/slash", "decoy");
    SourcePanel("d", {"..", "back\\slash", "slash"}, {"back\\slash"});
    Panels[source].collection->SetLastComponentOnly(false);
    dialogs.asked.clear();
    dialogs.Answer(IDYES);
    Delete(true);
    EXPECT_EQ(Read("d/back\\slash"), "b");
    EXPECT_EQ(Read("d/slash"), "decoy");
    EXPECT_TRUE(dialogs.AskedContaining("1 item(s) could not be deleted and stayed:"));
    EXPECT_TRUE(dialogs.AskedContaining("backslash"));
}

// Into the Trash (the test's own, through XDG_DATA_HOME): trash-list sees
// each entry under its original path, trash-restore brings it back whole.
TEST_F(DeleteTest, TrashKeepsWhatTrashRestoreBringsBack) {
    if (Shell(
            "command -v trash-list >/dev/null && command -v trash-restore >/dev/null && echo y") !=
        "y")
        GTEST_SKIP() << "trash-cli is not installed";
    Mkdir("src");
    Mkdir("src/folder");
    Mkdir("src/folder/sub");
    Write("src/folder/sub/deep", "deep content");
    Write("src/file with blank", "file content");
    Write("src/kept", "not selected");
    SourcePanel("src", {"..", "folder/", "file with blank", "kept"}, {"folder", "file with blank"});
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerDelete);
    Delete(false);
    EXPECT_EQ(Names("src"), "kept");
    EXPECT_EQ(TrashList(), L("src/file with blank") + "\n" + L("src/folder"));

    Shell("cd " + Quote(dir) + " && echo 0 | trash-restore " + Quote(L("src/folder")) +
          " >/dev/null 2>&1");
    EXPECT_EQ(Read("src/folder/sub/deep"), "deep content");
    EXPECT_EQ(TrashList(), L("src/file with blank"));
}

// A file on another file system goes to that file system's own trash folder,
// where trash-list finds it too.
TEST_F(DeleteTest, TrashOnAnotherFileSystemUsesItsTopFolder) {
    if (Shell("command -v trash-list | wc -l") != "1")
        GTEST_SKIP() << "trash-cli is not installed";
    if (!MountTmpfs("vol", "4m"))
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    Write("vol/on-tmpfs", "t");
    SourcePanel("vol", {"..", "on-tmpfs"}, {"on-tmpfs"});
    dialogs.Answer(IDYES);
    Delete(false);
    EXPECT_FALSE(Exists("vol/on-tmpfs"));
    EXPECT_EQ(
        Shell("cat " + Quote(L("vol/.Trash-" + std::to_string(::getuid()) + "/files/on-tmpfs"))),
        "t");
    EXPECT_NE(TrashList().find(L("vol/on-tmpfs")), std::string::npos);
}

// When the Trash refuses, nothing goes for good without the user's word:
// Skip keeps the file, Delete deletes it, Cancel ends the run.
TEST_F(DeleteTest, FailedTrashAsksBeforeDeletingForGood) {
    Shell("mkdir -p " + Quote(dir + "/home/.local/share") + " && echo x > " +
          Quote(dir + "/home/.local/share/Trash"));
    Mkdir("src");
    Mkdir("src/folder");
    Write("src/folder/f", "f");
    Write("src/one", "1");
    Write("src/two", "2");
    struct Case {
        std::string entry;
        std::vector<int> answers;
        bool gone;
        bool endsRun;
    };
    const Case cases[] = {
        {"one", {kAnswerSkip}, false, false},
        {"one", {kAnswerCancel}, false, true},
        {"one", {kAnswerDelete}, true, false},
        {"folder", {kAnswerDelete, kAnswerSkip}, false, false},
        {"folder", {kAnswerDelete, kAnswerDelete}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        SourcePanel("src", {"..", "folder/", "one", "two"}, {c.entry});
        dialogs.asked.clear();
        dialogs.script.clear();
        main.got.clear();
        dialogs.Answer(IDYES);
        for (int a : c.answers)
            dialogs.Answer(a);
        Delete(false);
        EXPECT_TRUE(dialogs.AskedContaining("cannot be moved to the trash"));
        EXPECT_EQ(Exists("src/" + c.entry), !c.gone);
        EXPECT_EQ(RefreshedBoth(), c.endsRun);
        // Enter in the box skips: deleting for good is never the default.
        for (const Question &q : dialogs.asked)
            if (q.text.find("cannot be moved to the trash") != std::string::npos) {
                ASSERT_EQ(q.buttons.size(), 4u);
                EXPECT_EQ(q.buttons[size_t(q.defaultButton - 1)], "&Skip");
            }
    }
    EXPECT_EQ(Read("src/two"), "2");
}

// The first question says where the entries go: into the trash, or (Shift,
// or UseTrash off) away for good.
TEST_F(DeleteTest, TheQuestionNamesTheTrashWhenEntriesGoThere) {
    Mkdir("src");
    Mkdir("src/folder");
    Write("src/one", "1");
    Write("src/two", "2");
    struct Case {
        std::vector<std::string> selected;
        bool shift;
        const char *text;
    } cases[] = {
        {{"one"}, false, "Do you really want to move the selected file one to the trash?"},
        {{"folder"},
         false,
         "Do you really want to move the selected directory folder to the trash?"},
        {{"one", "two"},
         false,
         "Do you really want to move the 2 selected files/directories to the trash?"},
        {{"one"}, true, "Do you really want to delete the selected file one?"},
        {{"folder"}, true, "Do you really want to delete the selected directory folder?"},
        {{"one", "two"}, true, "Do you really want to delete the 2 selected files/directories?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SourcePanel("src", {"..", "folder/", "one", "two"}, c.selected);
        dialogs.asked.clear();
        dialogs.script.clear();
        dialogs.Answer(IDNO);
        Delete(c.shift);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, c.text);
        EXPECT_EQ(Names("src"), "folder\none\ntwo");
    }
}

// Read-only files: asked about with the question's own words unless the
// settings say otherwise; "All" answers the rest of the run.
TEST_F(DeleteTest, ReadOnlyFilesAskOnceWithAll) {
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured);
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(dir + "/config/QORVAN.INI"));
        if (configured)
            Settings("Confirmation", "OverwriteReadonly", "0");
        Mkdir("src");
        for (const char *n : {"ro1", "ro2", "rw"})
            Write(std::string("src/") + n, n);
        ::chmod(L("src/ro1").c_str(), 0444);
        ::chmod(L("src/ro2").c_str(), 0444);
        SourcePanel("src", {"..", "ro1", "ro2", "rw"}, {"ro1", "ro2", "rw"});
        dialogs.asked.clear();
        dialogs.script.clear();
        dialogs.Answer(IDYES);
        dialogs.Answer(kAnswerAll);
        Delete(true);
        int readOnlyQuestions = 0;
        for (const Question &q : dialogs.asked)
            if (q.text.find("is READ ONLY!") != std::string::npos)
                ++readOnlyQuestions;
        EXPECT_EQ(readOnlyQuestions, configured ? 0 : 1);
        EXPECT_EQ(Names("src"), "");
    }
}

// The folder question: Skip keeps the folder and the run goes on, Cancel
// ends the run and both panels are read again.
TEST_F(DeleteTest, FolderQuestionSkipAndCancel) {
    Mkdir("src");
    Mkdir("src/a");
    Write("src/a/f", "f");
    Mkdir("src/b");
    Write("src/b/f", "f");
    Write("src/z", "z");
    SourcePanel("src", {"..", "a/", "b/", "z"}, {"a", "b", "z"});
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerSkip);
    dialogs.Answer(kAnswerCancel);
    Delete(true);
    EXPECT_EQ(Names("src"), "a\na/f\nb\nb/f\nz");
    EXPECT_TRUE(RefreshedBoth());

    dialogs.asked.clear();
    SourcePanel("src", {"..", "a/", "b/", "z"}, {"a", "b", "z"});
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerSkip);
    dialogs.Answer(kAnswerDelete);
    Delete(true);
    EXPECT_EQ(Names("src"), "a\na/f");
}

// A file that cannot go (on a read-only mount inside the tree, or immutable)
// keeps its folder: the folder's question names the file and the reason,
// Skip goes on with the rest, and the summary names what stayed.
TEST_F(DeleteTest, FolderThatCannotBeEmptiedNamesTheFile) {
    Mkdir("src");
    Mkdir("src/tree");
    Mkdir("src/tree/sub");
    Write("src/tree/sub/stuck", "s");
    Write("src/tree/sub/free", "f");
    Write("src/after", "a");
    int status = 0;
    Shell("chattr +i " + Quote(L("src/tree/sub/stuck")) + " 2>&1", &status);
    if (status != 0)
        GTEST_SKIP() << "no immutable files on this file system";
    SourcePanel("src", {"..", "tree/", "after"}, {"tree", "after"});
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerDelete); // the folder is not empty
    dialogs.Answer(kAnswerSkip);   // the file cannot be deleted: skip it
    dialogs.Answer(101);           // the folder could not be deleted: Skip
    Delete(true);
    Shell("chattr -i " + Quote(L("src/tree/sub/stuck")));
    EXPECT_EQ(Names("src"), "tree\ntree/sub\ntree/sub/stuck");
    bool named = false;
    for (const Question &q : dialogs.asked)
        if (q.text.find("could not be deleted!") != std::string::npos &&
            q.text.find("stuck") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
    EXPECT_TRUE(dialogs.AskedContaining("could not be deleted and stayed:"));
    EXPECT_FALSE(RefreshedBoth());
}

// A file system mounted inside the tree is neither entered nor unmounted,
// whether the tree goes for good or into the Trash; it is named at the end.
TEST_F(DeleteTest, MountInsideTheTreeIsLeftAndNamed) {
    for (bool trash : {false, true}) {
        SCOPED_TRACE(trash);
        Mkdir("src");
        Mkdir("src/tree");
        Write("src/tree/mine", "m");
        // A blank in the mount point's name: the mount table writes it escaped.
        if (!MountTmpfs("src/tree/mnt point", "1m"))
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        Write("src/tree/mnt point/theirs", "t");
        Mkdir("ro");
        Write("ro/locked", "l");
        Mkdir("src/tree/bound");
        ::symlink("x", L("src/tree/link").c_str());
        Shell("mount --bind " + Quote(L("ro")) + " " + Quote(L("src/tree/bound")));
        mounts.push_back(L("src/tree/bound"));
        SourcePanel("src", {"..", "tree/"}, {"tree"});
        dialogs.asked.clear();
        dialogs.Answer(IDYES);
        dialogs.Answer(kAnswerDelete);
        Delete(!trash);
        EXPECT_EQ(Read("src/tree/mnt point/theirs"), "t");
        EXPECT_EQ(Read("ro/locked"), "l");
        EXPECT_EQ(Read("src/tree/bound/locked"), "l");
        EXPECT_FALSE(Exists("src/tree/mine"));
        EXPECT_FALSE(Exists("src/tree/link"));
        EXPECT_TRUE(dialogs.AskedContaining("another file system is mounted here"));
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            Shell("umount -l " + Quote(*it));
        mounts.clear();
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("ro")));
    }
}

// Esc (the progress window cancelled) in the middle of a tree: "User abort!",
// the files not reached are all there and whole, both panels are reread.
TEST_F(DeleteTest, EscMidTreeLeavesTheRestIntact) {
    Mkdir("src");
    Mkdir("src/tree");
    for (int i = 0; i < 20; ++i)
        Write("src/tree/f" + std::to_string(100 + i), std::string(1000, char('a' + i % 26)));
    SourcePanel("src", {"..", "tree/"}, {"tree"});
    progress.cancelAtPoll = 6;
    dialogs.Answer(IDYES);
    dialogs.Answer(kAnswerDelete);
    Delete(true);
    EXPECT_TRUE(dialogs.AskedContaining("User abort!"));
    EXPECT_TRUE(RefreshedBoth());
    std::string left = Names("src/tree");
    int count = 0;
    for (int i = 0; i < 20; ++i) {
        std::string n = "src/tree/f" + std::to_string(100 + i);
        if (Exists(n)) {
            ++count;
            EXPECT_EQ(Read(n), std::string(1000, char('a' + i % 26)));
        }
    }
    EXPECT_GT(count, 10);
    EXPECT_LT(count, 20);
}

// A file deleted by somebody else meanwhile ends the run with its message.
TEST_F(DeleteTest, VanishedFileEndsTheRun) {
    Mkdir("src");
    Write("src/a", "a");
    Write("src/b", "b");
    SourcePanel("src", {"..", "a", "b"}, {"a", "b"});
    ::unlink(L("src/a").c_str());
    dialogs.Answer(IDYES);
    Delete(true);
    EXPECT_TRUE(dialogs.AskedContaining("not found!"));
    EXPECT_EQ(Read("src/b"), "b");
    EXPECT_TRUE(RefreshedBoth());
}

// Answers other than Yes to the first question change nothing.
TEST_F(DeleteTest, NoOrCancelDeletesNothing) {
    Mkdir("src");
    Write("src/a", "a");
    for (int answer : {IDNO, IDCANCEL}) {
        SourcePanel("src", {"..", "a"}, {}, 1);
        dialogs.asked.clear();
        dialogs.Answer(answer);
        Delete(true);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, "Do you really want to delete the selected file a?");
        EXPECT_EQ(Read("src/a"), "a");
        EXPECT_EQ(GetPanelSelCount(source), 0);
    }
}

// Permission to delete comes from the folder: a user without write access
// to it gets the question and the file stays.
TEST_F(DeleteTest, ReadOnlyMountAsksAndKeeps) {
    Mkdir("src");
    Mkdir("src/ro");
    Write("src/ro/f", "f");
    if (!ReadOnlyBind("src/ro"))
        GTEST_SKIP() << "bind mounts are not allowed here";
    SourcePanel("src/ro", {"..", "f"}, {"f"});
    dialogs.Answer(IDYES);
    dialogs.Answer(101); // Skip
    Delete(true);
    EXPECT_TRUE(dialogs.AskedContaining("cannot be deleted!"));
    EXPECT_EQ(Read("src/ro/f"), "f");
    EXPECT_TRUE(dialogs.AskedContaining("could not be deleted and stayed:"));
}

// Making folders: a name, a path of three levels below the panel's folder,
// an absolute Linux path; a taken name and a missing panel folder say so.
TEST_F(DeleteTest, MakeDirectoryPathCreatesEveryLevel) {
    Mkdir("p");
    SourcePanel("p", {".."}, {});
    MakeDirectoryPath("one", mainWnd, source);
    EXPECT_EQ(Shell("stat -c %F " + Quote(L("p/one"))), "directory");
    MakeDirectoryPath("a\\b\\c", mainWnd, source);
    EXPECT_EQ(Names("p"), "a\na/b\na/b/c\none");
    MakeDirectoryPath(L("p/lin/ux"), mainWnd, source);
    EXPECT_TRUE(Exists("p/lin/ux"));
    MakeDirectoryPath("name with blank.", mainWnd, source);
    EXPECT_TRUE(Exists("p/name with blank."));
    EXPECT_TRUE(dialogs.asked.empty());

    // A relative Linux path is made below the panel's folder.
    MakeDirectoryPath("x/y", mainWnd, source);
    EXPECT_TRUE(Exists("p/x/y"));
    EXPECT_TRUE(dialogs.asked.empty());
    // A failure names the folder as the user reads it, and the system's reason.
    MakeDirectoryPath("one", mainWnd, source);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text,
              "Error: Directory [" + L("p/one") + "]\rnot created!\r\rFile exists");
    dialogs.asked.clear();
    MakeDirectoryPath(L("p/back\\slash"), mainWnd, source);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_FALSE(Exists("p/back\\slash"));
    dialogs.asked.clear();
    Panels[source].path.clear();
    MakeDirectoryPath("x", mainWnd, source);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, "No source directory!");
}

// Renaming inside a folder never replaces an entry of the new name.
TEST_F(DeleteTest, RenameInDirectoryNeverReplaces) {
    Mkdir("r");
    Write("r/old", "old");
    Write("r/taken", "taken");
    EXPECT_EQ(RenameInDirectory(P("r"), "old", "taken"), 183);
    EXPECT_EQ(Read("r/taken"), "taken");
    EXPECT_EQ(RenameInDirectory(P("r"), "old", "new name"), 0);
    EXPECT_EQ(Read("r/new name"), "old");
    EXPECT_FALSE(Exists("r/old"));
}

} // namespace
