// Find Files and the duplicate finder on real trees, judged by find, grep and
// fdupes: name masks, sizes, dates, texts (case, whole words, NOT containing,
// UTF-8 words), links and a link loop, a folder nobody may read, a search
// inside a zip archive, Esc in the middle of a 2 GB file, and duplicate
// groups.
#include "archive/archive.h"
#include "archive/builtinreaders.h"
#include "fileops/dupes.h"
#include "fileops/findfiles.h"
#include "fileops_testutil.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

using namespace fotest;

// Builds trees under the scratch folder, runs a search over dir/tree and compares the outcome with
// a shell tool as plain text. Search returns the finder's list, Rel turns it into sorted relative
// paths with one newline each, and Peer brings a command's output into that same form, so a single
// string comparison shows missing, extra and wrong paths alike. SetUp has to come first because
// the dates and the archive searches rest on the time zone and the readers it installs.
class FindFilesTest : public FileOpsTest {
  protected:
    qvtest::SavedEnv env;

    void SetUp() override {
        FileOpsTest::SetUp();
        // The time zone is pinned so that touch, find and the date limits of a search read the
        // same wall-clock time. tzset makes this process take the new value; the shell commands
        // inherit it through the environment.
        env.Clear(std::vector<const char *>{"TZ"});
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        RegisterBuiltinArchiveReaders();
        InitArchiveBinding();
    }
    // Hands the whole scratch folder to uid 65534. A test calls this after its tree is built and
    // then gives single files back to root; in the reverse order the recursive chown would undo
    // that.
    void OpenForNobody() {
        ::chmod(dir.c_str(), 0777);
        Shell("chown -R 65534:65534 " + Quote(dir));
    }
    void TearDown() override {
        UnregisterBuiltinArchiveReaders();
        FileOpsTest::TearDown();
        // Once the saved variables are back, tzset has to run again, or the process would keep
        // using the zone it read in SetUp.
        env.Restore();
        ::tzset();
    }
    // dir/name with `text`, written at `stamp` ("2021-03-04 05:06").
    void File(const std::string &name, const std::string &text,
              const std::string &stamp = "2021-06-01 12:00") {
        // Creates the parent folders first, so a test can name a nested file directly.
        Shell("mkdir -p \"$(dirname " + Quote(L(name)) + ")\"");
        Write(name, text);
        // The stamp is set after the write, because writing sets the modification time to now.
        Shell("touch -d " + Quote(stamp) + " " + Quote(L(name)));
    }
    // The results' paths relative to dir/tree, "/"-separated, sorted.
    std::string Rel(const std::vector<FoundFile> &found, bool filesOnly = true) {
        // Result paths use backslashes; the trailing one keeps a sibling such as "tree2" from
        // passing as part of the tree.
        const std::string root = P("tree") + "\\";
        std::vector<std::string> names;
        for (const FoundFile &f : found) {
            if (filesOnly && f.IsDirectory())
                continue;
            // A path outside the tree is kept with "?" in front, so it shows up as a difference
            // instead of being cut at a wrong place.
            std::string p =
                f.path.substr(0, root.size()) == root ? f.path.substr(root.size()) : "?" + f.path;
            std::replace(p.begin(), p.end(), '\\', '/');
            names.push_back(p);
        }
        // Sorting by bytes gives the same order as the "LC_ALL=C sort" in Peer, also for names
        // with umlauts.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string &n : names)
            out += n + "\n";
        return out;
    }
    // What a shell command prints below dir/tree, one path a line, sorted.
    std::string Peer(const std::string &cmd) {
        // The tool itself runs in a UTF-8 locale, because its -i and -w options need one to handle
        // letters like ö. Only the sort uses the C locale, to match Rel. The sed strips the "./"
        // that find and grep put in front.
        const std::string out = Shell("cd " + Quote(L("tree")) + " && LC_ALL=C.UTF-8 " + cmd +
                                      " | sed 's|^\\./||' | LC_ALL=C sort");
        // Shell gives the output without its last newline, while Rel ends each path with one. No
        // output stays an empty string, which is what Rel returns for no results.
        return out.empty() ? out : out + "\n";
    }
    // Uses a fresh finder unless the caller passes its own, which a test does when it has to
    // cancel the run or read its counters afterwards. The results are returned as a copy, so they
    // outlive the local finder.
    std::vector<FoundFile> Search(const TMatchFile &tpl, FileFinder *finder = nullptr) {
        FindFilesRequest req;
        req.tpl = tpl;
        req.roots = {P("tree")};
        FileFinder local;
        FileFinder &f = finder ? *finder : local;
        f.Run(req);
        return f.results;
    }
    static TMatchFile Names(const std::string &mask) {
        TMatchFile tpl;
        ParseTemplateNameMask(mask, tpl);
        return tpl;
    }
    // The flags stand in the order case, whole words, NOT containing: Text("hello", false, true,
    // false) looks for the word hello in any case.
    static TMatchFile Text(const std::string &text, bool caseSensitive, bool words, bool notIn) {
        TMatchFile tpl;
        tpl.findTextOn = true;
        tpl.caseSensitive = caseSensitive;
        tpl.findText = text;
        tpl.wholeWords = words;
        tpl.notContaining = notIn;
        return tpl;
    }
    void MakeTree() {
        // Exactly 12 bytes, so the search for files smaller than 12 must leave it out.
        File("tree/a.txt", "Hello world\n", "2021-01-10 10:00");
        // The upper-case ending checks that masks ignore case. With 6 bytes it is also the one hit
        // of the "equal" search.
        File("tree/b.TXT", "hello\n", "2021-02-10 10:00");
        // Here hello has an x before it and "world" after it, so the plain text search finds it
        // and the whole-word search must not.
        File("tree/c.doc", std::string(3000, 'x') + "helloworld\n", "2021-03-10 10:00");
        File("tree/sub/d.txt", "Die Größe zählt\n", "2021-04-10 10:00");
        // Spelled with SS, two letters where größe has one ß, so grep -i does not take it for a
        // match and neither may the finder.
        File("tree/sub/e.log", "DIE GRÖSSE\n", "2021-05-10 10:00");
        File("tree/sub/deep/f.txt", "nothing here\n", "2021-06-10 10:00");
        // The text follows 5000 zero bytes and ends the file without a newline: a search must not
        // stop at a zero byte and must still look at the very last bytes.
        File("tree/sub/deep/g.bin", std::string(5000, '\0') + "hello", "2021-07-10 10:00");
        // The content größer contains größe, but not as a whole word, which separates the two
        // UTF-8 searches. The file name serves the "part of name" case.
        File("tree/größe.txt", "größer\n", "2021-08-10 10:00");
        File("tree/empty.txt", "", "2021-09-10 10:00");
    }
};

// Names, sizes, dates and texts, each search beside the peer that answers it.
TEST_F(FindFilesTest, ResultsEqualFindAndGrep) {
    MakeTree();
    auto sized = [](TemplateSizeMode mode, int64_t bytes) {
        TMatchFile t;
        t.sizeMode = mode;
        t.sizeValue = bytes;
        return t;
    };
    // The flag of ParseTemplateDate picks the limit, false for the first day and true for the
    // last. Dates are written month first, and the last day counts in full: "6/10/2021" pairs with
    // find's limit of 2021-06-11 00:00, so f.txt, stamped 10:00 on June 10, is a hit.
    auto dated = [](const std::string &from, const std::string &to) {
        TMatchFile t;
        t.dateMode = TDM_BETWEEN;
        ParseTemplateDate(false, from, t);
        ParseTemplateDate(true, to, t);
        return t;
    };
    struct Case {
        const char *what;
        TMatchFile tpl;
        std::string peer;
    };
    // Each row pairs a template with a command that must list the same files. A mask without
    // wildcards, such as "öß", matches anywhere in the name, hence the stars on find's side. The c
    // in find's sizes means bytes; without it find would count blocks of 512 bytes.
    const std::vector<Case> cases = {
        {"all", Names("*.*"), "find . -type f"},
        {"mask", Names("*.txt"), "find . -type f -iname '*.txt'"},
        {"two masks", Names("*.doc;*.log"),
         "find . -type f \\( -iname '*.doc' -o -iname '*.log' \\)"},
        {"part of name", Names("öß"), "find . -type f -iname '*öß*'"},
        {"larger", sized(TSM_LARGER, 100), "find . -type f -size +100c"},
        {"smaller", sized(TSM_SMALLER, 12), "find . -type f -size -12c"},
        {"equal", sized(TSM_EQUAL, 6), "find . -type f -size 6c"},
        {"dates", dated("3/1/2021", "6/10/2021"),
         "find . -type f -newermt '2021-03-01 00:00' ! -newermt '2021-06-11 00:00'"},
        {"text", Text("hello", false, false, false), "grep -rli hello ."},
        {"text with case", Text("Hello", true, false, false), "grep -rl Hello ."},
        {"whole words", Text("hello", false, true, false), "grep -rliw hello ."},
        {"not containing", Text("hello", false, false, true), "grep -rLi hello ."},
        {"UTF-8 word", Text("größe", false, true, false), "grep -rliw größe ."},
        {"UTF-8 not containing", Text("größe", false, false, true), "grep -rLi größe ."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rel(Search(c.tpl)), Peer(c.peer)) << c.what;
}

// Folders are results too; links are listed, never entered, and a loop ends.
TEST_F(FindFilesTest, LinksAreListedNotFollowed) {
    File("tree/x/a.txt", "a");
    File("outside/b.txt", "b");
    // Three kinds of link: out leads to a folder beside the tree, x/up leads back to the tree and
    // so forms a loop, and al points to a plain file. Following out would add out/b.txt to the
    // results.
    Shell("cd " + Quote(L("tree")) +
          " && ln -s ../outside out && ln -s .. x/up && ln -s x/a.txt al");
    const auto all = Search(Names("*.*"));
    // -mindepth 1 drops the tree folder itself, which the finder does not report either. Both
    // sides list al, out, x, x/a.txt and x/up.
    EXPECT_EQ(Rel(all, false), Peer("find . -mindepth 1"));
    int dirs = 0;
    // The isLink test keeps links to folders out of the count, so x is the one real folder.
    for (const FoundFile &f : all)
        dirs += f.IsDirectory() && !f.isLink;
    EXPECT_EQ(dirs, 1);
}

// A proc file system mounted inside the tree is not entered; searched
// itself, it is.
TEST_F(FindFilesTest, KernelFileSystemsAreNotEntered) {
    File("tree/a.txt", "a");
    Mkdir("tree/p");
    int status = 0;
    // Mounting takes rights that a test run may not have, so a failure skips the test.
    Shell("mount -t proc proc " + Quote(L("tree/p")) + " 2>&1", &status);
    if (status != 0)
        GTEST_SKIP() << "cannot mount proc";
    mounts.push_back(L("tree/p"));
    // The mount point is still listed as a folder, but nothing below it appears.
    EXPECT_EQ(Rel(Search(Names("*.*")), false), "a.txt\np\n");
    FindFilesRequest req;
    ParseTemplateNameMask("version", req.tpl);
    req.roots = {P("tree/p")};
    // Without recursion only the top of the proc tree is read, not the folders of the running
    // processes, which change all the time.
    req.recursive = false;
    FileFinder finder;
    finder.Run(req);
    ASSERT_EQ(finder.results.size(), 1u);
    EXPECT_EQ(finder.results[0].path, P("tree/p") + "\\version");
}

// A folder nobody may read yields nothing, the rest is searched; a file
// nobody may read is no match for "NOT containing" either.
TEST_F(FindFilesTest, UnreadableFolderAndFileAsNobody) {
    MakeTree();
    File("tree/locked/secret.txt", "hello");
    File("tree/closed.txt", "closed");
    OpenForNobody();
    // This must follow OpenForNobody, which would otherwise give both back to nobody. Mode 700
    // closes the folder and 600 the file to everyone but root.
    Shell("chown root:root " + Quote(L("tree/locked")) + " " + Quote(L("tree/closed.txt")) +
          " && chmod 700 " + Quote(L("tree/locked")) + " && chmod 600 " +
          Quote(L("tree/closed.txt")));
    // The peer commands run under the same unprivileged user as the search below. They are run
    // beforehand, while the test still has the rights to change user.
    const std::string as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    const std::string names = Peer(as + "find . -type f -iname '*.txt' 2>/dev/null");
    const std::string without = Peer(as + "grep -rLi hello . 2>/dev/null");
    // Makes sure that grep itself leaves the unreadable file out; otherwise the comparison would
    // demand the wrong answer.
    ASSERT_EQ(without.find("closed.txt"), std::string::npos);
    // The lambda turns failed checks into a return value, 1 if there was one, which the test
    // compares with 0 outside. A separate code tells that the change of user was impossible, and
    // that skips the test.
    int code = qvtest::RunAsNobody([&] {
        EXPECT_EQ(Rel(Search(Names("*.txt"))), names);
        EXPECT_EQ(Rel(Search(Text("hello", false, false, true))), without);
        return HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
}

// Inside a zip archive: the matching entries, in the archive-path form, also
// by their text.
TEST_F(FindFilesTest, SearchInsideZipArchive) {
    if (!Have("zip"))
        GTEST_SKIP() << "zip missing";
    File("src/one.txt", "hello zip\n");
    File("src/sub/two.txt", "nothing\n");
    File("src/three.doc", "hello doc\n");
    // zip runs inside src and packs ".", so the entries are called one.txt and sub/two.txt,
    // without "src/" in front.
    Shell("mkdir -p " + Quote(L("tree")) + " && cd " + Quote(L("src")) + " && zip -qr " +
          Quote(L("tree/pack.zip")) + " .");
    // The mask applies to the entries: pack.zip itself does not match *.txt and still gets
    // searched.
    TMatchFile tpl = Names("*.txt");
    tpl.searchArchives = true;
    EXPECT_EQ(Rel(Search(tpl)), "pack.zip/one.txt\npack.zip/sub/two.txt\n");
    TMatchFile text = Text("hello", false, false, false);
    text.searchArchives = true;
    EXPECT_EQ(Rel(Search(text)), "pack.zip/one.txt\npack.zip/three.doc\n");
    // Without the switch the archive is one file like any other.
    EXPECT_EQ(Rel(Search(Names("*.txt"))), "");
    // The work files of the text search are gone.
    EXPECT_EQ(Shell("find " + Quote(dir + "/tmp") + " -name 'QVS*'"), "");
}

// Every kind of file Enter opens as an archive is searched inside too: a
// ".tgz" (which lists the ".tar" it holds) and an ".lha" made by jlha, beside
// a ".tar.gz" and an ".lzh".
TEST_F(FindFilesTest, SearchInsideTgzAndLhaLikeEnterOpensThem) {
    if (!Have("tar") || !Have("gzip") || !Have("jlha"))
        GTEST_SKIP() << "tar, gzip or jlha missing";
    File("src/one.txt", "hello\n");
    File("src/two.doc", "other\n");
    Mkdir("tree");
    const std::string src = Quote(L("src"));
    // Opening either compressed tar shows one entry, the .tar, named after the archive: i.tgz
    // holds i.tar. That is why the *.txt search further down expects hits from the two LHA files
    // alone.
    Shell("cd " + src + " && tar czf " + Quote(L("tree/i.tgz")) + " one.txt two.doc");
    Shell("cd " + src + " && tar czf " + Quote(L("tree/e.tar.gz")) + " one.txt two.doc");
    Shell("cd " + src + " && jlha aq " + Quote(L("tree/k.lha")) + " one.txt two.doc");
    // The .lzh is a copy of the .lha, so the two differ in nothing but their ending.
    Shell("cp " + Quote(L("tree/k.lha")) + " " + Quote(L("tree/c.lzh")));
    TMatchFile tars = Names("*.tar");
    tars.searchArchives = true;
    EXPECT_EQ(Rel(Search(tars)), "e.tar.gz/e.tar\ni.tgz/i.tar\n");
    TMatchFile texts = Names("*.txt");
    texts.searchArchives = true;
    EXPECT_EQ(Rel(Search(texts)), "c.lzh/one.txt\nk.lha/one.txt\n");
}

// Esc during the text search of a 2 GB file ends it long before the end.
TEST_F(FindFilesTest, CancelStopsInsideABigFile) {
    Mkdir("tree");
    // truncate makes a sparse file that takes hardly any disk space and reads as zeros. Since
    // needle does not occur, a search that is not cancelled would have to read all 2 GB.
    Shell("truncate -s 2G " + Quote(L("tree/big.bin")));
    int argc = 1;
    char name[] = "findfiles_test";
    char *argv[] = {name, nullptr};
    // QTimer needs an application object. It keeps a reference to argc and uses argv, so both are
    // declared before it and outlive it.
    QCoreApplication app(argc, argv);
    FileFinder finder;
    QTimer esc;
    // A timer with interval 0 fires whenever events are handled, so the search has to let events
    // through while it reads. Waiting for bytesRead makes sure that the cancel arrives inside the
    // file and not before it is opened.
    QObject::connect(&esc, &QTimer::timeout, [&] {
        if (finder.bytesRead > 0)
            finder.cancel = true; // what Esc in the window does
    });
    esc.start(0);
    // With NOT containing, a file read to its end would be a hit. The empty list therefore also
    // shows that a half-read file is not reported.
    const auto found = Search(Text("needle", false, false, true), &finder);
    EXPECT_TRUE(finder.aborted);
    EXPECT_TRUE(found.empty());
    EXPECT_GT(finder.bytesRead, 0);
    // The limit is 64 MiB, 1/32 of the file.
    EXPECT_LT(finder.bytesRead, int64_t(64) << 20);
}

TEST(FindFilesRoots, SplitAtSemicolons) {
    // Blanks around a root are trimmed and the empty piece between ";;" is dropped.
    EXPECT_EQ(SplitSearchRoots("c:\\;  d:\\x ;;e:"),
              (std::vector<std::string>{"c:\\", "d:\\x", "e:"}));
    EXPECT_TRUE(SplitSearchRoots(" ").empty());
}

// Adds the duplicate finder on top of the search: Dupes feeds the files found in dir/tree to
// DupeFinder, which changes that list in place and marks the end of each group. Groups and
// FdupesGroups write both sides as one sorted line per group, so neither the order of the groups
// nor that of their members matters.
class DupesTest : public FindFilesTest {
  protected:
    // Groups as sorted lines of sorted relative paths ("a b c").
    std::string Groups(const std::vector<FoundFile> &found) {
        const std::string root = P("tree") + "\\";
        std::vector<std::string> lines;
        std::vector<std::string> group;
        for (const FoundFile &f : found) {
            std::string p = f.path.substr(root.size());
            std::replace(p.begin(), p.end(), '\\', '/');
            group.push_back(p);
            // Groups lie one after another in a flat list; groupEnd on the last member is what
            // separates them.
            if (f.groupEnd) {
                std::sort(group.begin(), group.end());
                std::string line;
                for (const std::string &g : group)
                    line += (line.empty() ? "" : " ") + g;
                lines.push_back(line);
                group.clear();
            }
        }
        // Files left over here mean that the list ended without a groupEnd mark.
        EXPECT_TRUE(group.empty()) << "last group not marked";
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string &l : lines)
            out += l + "\n";
        return out;
    }
    // fdupes' groups in the same form.
    std::string FdupesGroups(const std::string &as = {}) {
        // -H makes fdupes count hard links to one file as duplicates, which it does not do by
        // default; the tree contains such a link.
        const std::string raw =
            Shell("cd " + Quote(L("tree")) + " && " + as + "fdupes -rH . 2>/dev/null");
        std::vector<std::string> lines;
        std::vector<std::string> group;
        // fdupes puts a blank line after each group. The added newlines close the last one, whose
        // ending Shell has cut off.
        std::istringstream in(raw + "\n\n");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) {
                if (!group.empty()) {
                    std::sort(group.begin(), group.end());
                    std::string l;
                    for (const std::string &g : group)
                        l += (l.empty() ? "" : " ") + g;
                    lines.push_back(l);
                }
                group.clear();
                continue;
            }
            group.push_back(line.rfind("./", 0) == 0 ? line.substr(2) : line);
        }
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string &l : lines)
            out += l + "\n";
        return out;
    }
    std::vector<FoundFile> Dupes(DupeOptions opt, DupeFinder *finder = nullptr) {
        auto found = Search(Names("*.*"));
        DupeFinder local;
        (finder ? *finder : local).Run(found, opt);
        return found;
    }
    void MakeDupes() {
        File("tree/a1", "same text\n");
        File("tree/sub/a2", "same text\n");
        File("tree/sub/deep/a3", "same text\n");
        File("tree/a4", "Same text\n"); // same size, other bytes
        Random("tree/big1", 100000);
        // Makes a group of four: two copies and a hard link beside the original.
        Shell("cd " + Quote(L("tree")) + " && cp big1 big2 && cp big1 big3 && ln big1 hard1");
        // Same first 4096 bytes, different ends.
        Shell("cd " + Quote(L("tree")) +
              " && head -c 4096 big1 > p1 && cp p1 p2 && echo x >> p1 && echo y >> p2");
        // Two empty files are duplicates of each other for fdupes as well.
        File("tree/e1", "");
        File("tree/e2", "");
        File("tree/x/a1", "other!!!!\n"); // same name and size as a1, other bytes
    }
};

TEST_F(DupesTest, ContentGroupsEqualFdupes) {
    if (!Have("fdupes"))
        GTEST_SKIP() << "fdupes missing";
    MakeDupes();
    DupeOptions opt;
    opt.sameName = false;
    opt.sameContents = true;
    EXPECT_EQ(Groups(Dupes(opt)), FdupesGroups());
}

// By name and size only: the names' case does not count, the bytes do not.
TEST_F(DupesTest, NameAndSizeGroups) {
    File("tree/Read.me", "12345");
    File("tree/x/READ.ME", "abcde");
    File("tree/y/read.me", "abcdef");
    File("tree/z/other", "12345");
    DupeOptions opt;
    // The default options compare name and size. Both 5-byte files called read.me pair up; the
    // third has 6 bytes.
    EXPECT_EQ(Groups(Dupes(opt)), "Read.me x/READ.ME\n");
    opt.sameName = false;
    // With the name ignored, z/other joins because it also has 5 bytes. The options carry over
    // from one step to the next.
    EXPECT_EQ(Groups(Dupes(opt)), "Read.me x/READ.ME z/other\n");
    opt.sameSize = false;
    opt.sameName = true;
    EXPECT_EQ(Groups(Dupes(opt)), "Read.me x/READ.ME y/read.me\n");
}

// A file nobody may read is never a duplicate, in a pair or a larger group.
TEST_F(DupesTest, UnreadableFilesAreNoDuplicates) {
    if (!Have("fdupes"))
        GTEST_SKIP() << "fdupes missing";
    MakeDupes();
    File("tree/pair1", "pair");
    File("tree/pair2", "pair");
    OpenForNobody();
    // Taking pair2 away leaves pair1 alone, so that group disappears. Taking sub/a2 away leaves a1
    // and sub/deep/a3, a smaller group that must remain.
    Shell("cd " + Quote(L("tree")) + " && chown root:root pair2 sub/a2 && chmod 600 pair2 sub/a2");
    const std::string expected =
        FdupesGroups("setpriv --reuid=nobody --regid=nogroup --clear-groups ");
    ASSERT_EQ(expected.find("pair"), std::string::npos);
    int code = qvtest::RunAsNobody([&] {
        DupeOptions opt;
        opt.sameName = false;
        opt.sameContents = true;
        EXPECT_EQ(Groups(Dupes(opt)), expected);
        return HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
}

// An entry of a zip archive and an equal plain file are duplicates.
TEST_F(DupesTest, ArchiveEntryAndPlainFile) {
    if (!Have("zip"))
        GTEST_SKIP() << "zip missing";
    File("src/inner.txt", "packed text\n");
    File("tree/plain.txt", "packed text\n");
    // Same length as the other two texts and one letter different, so size alone would put it in
    // the group.
    File("tree/other.txt", "packed tExt\n");
    Shell("cd " + Quote(L("src")) + " && zip -q " + Quote(L("tree/p.zip")) + " inner.txt");
    TMatchFile tpl = Names("*.txt");
    tpl.searchArchives = true;
    auto found = Search(tpl);
    DupeFinder finder;
    DupeOptions opt;
    opt.sameName = false;
    opt.sameContents = true;
    finder.Run(found, opt);
    EXPECT_EQ(Groups(found), "p.zip/inner.txt plain.txt\n");
}

TEST_F(DupesTest, DigestsAndExactComparison) {
    File("a", std::string(4095, 'a'));
    File("b", std::string(4095, 'a'));
    File("c", std::string(4095, 'a') + "b");
    Md5Digest first{}, whole{};
    // With the last argument true only the start of a file is digested. The result 1 says that
    // this was already the whole file, as for 4095 bytes; 0 says that it may go on, as for the
    // 4096 bytes of c.
    EXPECT_EQ(DigestFile(P("a"), first, true), 1);
    EXPECT_EQ(DigestFile(P("a"), whole, false), 0);
    EXPECT_EQ(first, whole);
    EXPECT_EQ(DigestFile(P("c"), first, true), 0);
    EXPECT_EQ(DigestFile(P("missing"), first, true), -1);
    EXPECT_EQ(Shell("md5sum " + Quote(L("c")) + " | cut -c1-32"), [&] {
        DigestFile(P("c"), whole, false);
        char hex[40];
        // Each byte becomes two digits plus a terminating zero that the next one overwrites: the
        // last starts at 30 and ends at 32, within the 40 characters.
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", whole[size_t(i)]);
        return std::string(hex);
    }());
    EXPECT_EQ(CompareFilesExactly(P("a"), P("b")), 0);
    EXPECT_EQ(CompareFilesExactly(P("a"), P("c")), 1);
    // The negative results tell which side could not be read: -1 the first file, -2 the second.
    EXPECT_EQ(CompareFilesExactly(P("missing"), P("c")), -1);
    EXPECT_EQ(CompareFilesExactly(P("a"), P("missing")), -2);
}

// Cancel before the contents are compared: nothing unconfirmed is reported.
TEST_F(DupesTest, CancelReportsNoUnconfirmedGroup) {
    MakeDupes();
    DupeFinder finder;
    // Cancels at the first poll, when files of equal size are at best candidates for a group.
    finder.poll = [&] { finder.cancel = true; };
    DupeOptions opt;
    opt.sameName = false;
    opt.sameContents = true;
    EXPECT_EQ(Groups(Dupes(opt, &finder)), "");
}

} // namespace
