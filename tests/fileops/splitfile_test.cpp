// Splitting into numbered parts and joining them again, on real files: the
// parts joined by cat equal the source, the checksum file agrees with zlib,
// and cancels, kills, full disks and hostile checksum files leave every name
// complete or absent.
#include "fileops/splitfile.h"

#include "fileops_testutil.h"

#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>

namespace {

using fotest::FileOpsTest;
using fotest::Quote;
using qvtest::Shell;

// Files are split with TSplitFile and joined with TCombineFile inside the test's own folder, and
// the result codes, the names left behind and the bytes are compared. SetUp provides "src" for
// input and "out" for output. The Split helper uses a new object without an overwrite handler, so
// tests about questions to the user set up their own TSplitFile. CombineFileTest builds on this
// fixture and mostly joins what Split has just written, or parts written by hand where the
// checksum file must be missing or odd. Helpers for counting names, cleaning names and reading
// sizes are checked by tables.
class SplitFileTest : public FileOpsTest {
  protected:
    void SetUp() override {
        FileOpsTest::SetUp();
        Mkdir("src");
        Mkdir("out");
    }
    int64_t Size(const std::string &name) {
        struct stat st {};
        // A missing file gives -1, which keeps it apart from an empty one with size 0.
        return ::stat(L(name).c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
    }
    static std::string Crc32Hex(const std::string &data) {
        char buf[16];
        uLong c = crc32(0L, Z_NULL, 0);
        c = crc32(c, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()));
        // Eight capital hex digits with leading zeros, the form the checksum file is compared
        // with. They fit the buffer because a CRC-32 never exceeds 32 bits.
        std::snprintf(buf, sizeof buf, "%08lX", c);
        return buf;
    }
    // AskToOverwrite stays unset, so a part that already exists or a full disk ends the run with
    // an error code instead of a question.
    int Split(const std::string &input, const std::string &out, int64_t bytes,
              ProgressEvent progress = {}) {
        TSplitFile s;
        s.InputName = P(input);
        s.OutputPath = P(out);
        s.BytesPerFile = bytes;
        s.OnProgressMessage = std::move(progress);
        return s.Split();
    }
    // Everything in a folder, names sorted, one a line (temporary files too).
    std::string Names(const std::string &name) {
        // Every newline becomes a space, the last one too, so expected lists end in a space and an
        // empty folder gives an empty string.
        return Shell("ls -A " + Quote(L(name)) + " | sort | tr '\\n' ' '");
    }
};

TEST_F(SplitFileTest, FloppyPartsJoinedByCatEqualTheSourceAndTheCrcFileAgreesWithZlib) {
    Random("src/big.bin", 3000000);
    EXPECT_EQ(Split("src/big.bin", "out", 1457664), SplitDone);
    EXPECT_EQ(Size("out/big.001"), 1457664);
    EXPECT_EQ(Size("out/big.002"), 1457664);
    // The rest after two full parts: 3000000 - 2 * 1457664 = 84672.
    EXPECT_EQ(Size("out/big.003"), 84672);
    EXPECT_EQ(Names("out"), "big.001 big.002 big.003 big.crc ");
    Shell("cat " + Quote(L("out/big.001")) + " " + Quote(L("out/big.002")) + " " +
          Quote(L("out/big.003")) + " > " + Quote(L("joined")));
    const std::string source = Read("src/big.bin");
    // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of the message when the test
    // fails.
    EXPECT_TRUE(Read("joined") == source);
    EXPECT_EQ(Read("out/big.crc"),
              "filename=big.bin\r\nsize=3000000\r\ncrc32=" + Crc32Hex(source) + "\r\n");
}

TEST_F(SplitFileTest, NamesOfPartsAndChecksumFiles) {
    // Only the last extension is replaced, so a.tar.gz gives a.tar.001. 25 bytes at 10 make parts
    // of 10, 10 and 5. An empty source has no parts but still gets its checksum file, and the
    // capital name DATA.BIN gets .CRC in capitals. In the last row 30 bytes at 3 would be ten
    // parts; with the size raised to 10 they are three.
    struct Case {
        const char *input;
        int64_t size, bytes;
        const char *names;
    } cases[] = {
        {"setup.exe", 25, 10, "setup.001 setup.002 setup.003 setup.crc "},
        {"DATA.BIN", 5, 100, "DATA.001 DATA.CRC "},
        {"noext", 5, 100, "noext.001 noext.crc "},
        {"a.tar.gz", 5, 100, "a.tar.001 a.tar.crc "},
        {"empty.txt", 0, 100, "empty.crc "},
        {"tiny.dat", 30, 3, "tiny.001 tiny.002 tiny.003 tiny.crc "}, // raised to 10 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        // The folder is emptied for each row because Names compares everything in it.
        Shell("rm -rf " + Quote(L("out")) + " && mkdir " + Quote(L("out")));
        Random(std::string("src/") + c.input, c.size);
        EXPECT_EQ(Split(std::string("src/") + c.input, "out", c.bytes), SplitDone);
        EXPECT_EQ(Names("out"), c.names);
    }
}

TEST_F(SplitFileTest, MoreThan999PartsEndBeforeAnythingIsWritten) {
    // 10000 bytes at 10 would need part 1000, which no longer fits three digits. The 9990 bytes
    // below make exactly 999 parts, the largest set allowed.
    Random("src/f.bin", 10000);
    EXPECT_EQ(Split("src/f.bin", "out", 10), SplitTooManyParts);
    EXPECT_EQ(Names("out"), "");
    Random("src/g.bin", 9990);
    EXPECT_EQ(Split("src/g.bin", "out", 10), SplitDone);
    EXPECT_EQ(Size("out/g.999"), 10);
}

TEST_F(SplitFileTest, BadTargetsAndInputs) {
    Random("src/f.bin", 100);
    EXPECT_EQ(Split("src/none", "out", 10), SplitCannotOpen);
    EXPECT_EQ(Split("src/f.bin", "missing", 10), SplitBadTarget);
    // Only the input is set. A run without an output path ends with another code than one whose
    // output folder does not exist.
    TSplitFile s;
    s.InputName = P("src/f.bin");
    EXPECT_EQ(s.Split(), SplitCannotCreate);
}

TEST_F(SplitFileTest, PartThatIsTheInputItselfIsRefusedAndTheInputStays) {
    // Splitting "x.001" into its own folder would write part 1 over it.
    Random("src/x.001", 50);
    const std::string before = Read("src/x.001");
    TSplitFile s;
    s.InputName = P("src/x.001");
    s.OutputPath = P("src");
    s.BytesPerFile = 20;
    int asked = 0;
    // The handler would agree to overwriting and counts its calls. The count of 0 shows that the
    // refusal comes before any question, so no answer can destroy the input.
    s.AskToOverwrite = [&](std::string &, int) { return ++asked, true; };
    EXPECT_EQ(s.Split(), SplitOutputIsInput);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Read("src/x.001") == before);
}

TEST_F(SplitFileTest, ExistingPartIsOverwrittenOnlyWhenTheHandlerAgrees) {
    Random("src/f.bin", 30);
    Write("out/f.001", "old");
    EXPECT_EQ(Split("src/f.bin", "out", 10), SplitWriteError); // no handler: never overwritten
    EXPECT_EQ(Read("out/f.001"), "old");
    TSplitFile s;
    s.InputName = P("src/f.bin");
    s.OutputPath = P("out");
    s.BytesPerFile = 10;
    std::vector<int> types;
    s.AskToOverwrite = [&](std::string &, int type) {
        types.push_back(type);
        // The current question is already counted here: the first call sees size 1 and declines,
        // the second sees 2 and agrees.
        return types.size() > 1;
    };
    EXPECT_EQ(s.Split(), SplitAborted);
    EXPECT_EQ(Read("out/f.001"), "old");
    // The same object runs again after its aborted run, so nothing of that run may carry over.
    // Both questions have type 0, the one for a part that already exists.
    EXPECT_EQ(s.Split(), SplitDone);
    EXPECT_EQ(types, (std::vector<int>{0, 0}));
    EXPECT_EQ(Read("out/f.001"), Read("src/f.bin").substr(0, 10));
}

TEST_F(SplitFileTest, CancelLeavesOnlyCompleteParts) {
    Random("src/f.bin", 300000);
    int calls = 0;
    // Progress is passed by reference, and writing -1 into it cancels. Each part is a third of the
    // source, so the first value over 50 falls into part 2, when only f.001 is complete. The -1 is
    // given just once and must be enough.
    const int r = Split("src/f.bin", "out", 100000, [&](int16_t &p) {
        if (p > 50 && ++calls == 1)
            p = -1;
    });
    EXPECT_EQ(r, SplitAborted);
    const std::string source = Read("src/f.bin");
    EXPECT_EQ(Names("out"), "f.001 ");
    EXPECT_TRUE(Read("out/f.001") == source.substr(0, 100000));
}

TEST_F(SplitFileTest, KillDuringTheRunLeavesNoIncompletePartUnderItsName) {
    Random("src/f.bin", 1000000);
    const int status = qvtest::RunInChild([&] {
        int64_t seen = 0;
        Split("src/f.bin", "out", 300000, [&](int16_t &p) {
            // Part 1 ends at 30 percent and part 2 at 60, so the first value from 45 up is meant
            // to hit the middle of part 2.
            if (p >= 45 && ++seen == 1)
                qvtest::KillSelf();
        });
        return 0;
    });
    // Had the split run to its end, the child would have returned 0; this makes sure that the kill
    // really took place.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string source = Read("src/f.bin");
    // A killed process runs no destructors, and Names lists hidden files too. The unfinished part
    // must therefore leave no entry at all, not even a temporary one.
    EXPECT_EQ(Names("out"), "f.001 ");
    EXPECT_TRUE(Read("out/f.001") == source.substr(0, 300000));
}

TEST_F(SplitFileTest, FullDiskLeavesOnlyCompletePartsAndNoChecksumFile) {
    // The disk holds 1048576 bytes and the first part alone needs 1457664, so the space runs out
    // within part 1.
    if (!MountTmpfs("small", "1m"))
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    Random("src/f.bin", 3000000);
    EXPECT_EQ(Split("src/f.bin", "small", 1457664), SplitWriteError);
    const std::string source = Read("src/f.bin");
    std::string joined;
    for (int i = 1; i <= 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "small/f.%03d", i);
        if (Exists(name))
            joined += Read(name);
    }
    EXPECT_FALSE(Exists("small/f.crc"));
    EXPECT_TRUE(source.compare(0, joined.size(), joined) == 0) << joined.size();
    // grep counts the names containing qv~, so "0" means that no such file was left on the disk.
    EXPECT_EQ(Shell("ls -A " + Quote(L("small")) + " | grep -c qv~"), "0");
}

// A fixed disk that fills up asks for another name or folder, for a part and
// for the checksum file alike; the set goes on there and joins to the source.
// Declining ends the run as aborted, with every part it left complete.
TEST_F(SplitFileTest, FullDiskAsksForAnotherFolderAndTheSetGoesOnThere) {
    struct Row {
        const char *what;
        int64_t size;      // of the source
        int64_t partBytes; // asked for
        bool goOn;         // the answer to the question
        int result;
    } rows[] = {
        {"a part that does not fit", 3000000, 1457664, true, SplitDone},
        {"declined", 3000000, 1457664, false, SplitAborted},
        {"only the checksum file left over", 1048576 - 4096, 2000000, true, SplitDone},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Undoes the previous row. On the first row nothing is mounted yet, so the message of
        // umount is dropped.
        Shell("umount " + Quote(L("small")) + " 2>/dev/null; rm -rf " + Quote(L("out")) +
              " && mkdir " + Quote(L("out")));
        mounts.clear();
        if (!MountTmpfs("small", "1m"))
            GTEST_SKIP() << "tmpfs cannot be mounted here";
        Random("src/f.bin", r.size);
        // Fill the disk so that only what the row needs is free.
        if (r.partBytes == 2000000) {
            // The filler leaves just the size of the source free. With 1048576 bytes free it takes
            // 4096 and the single part takes the other 1044480, so the space runs out at the
            // checksum file.
            int64_t free = GetDiskFreeBlocks(P("small")) * 512;
            Random("small/filler", free - r.size);
        }
        std::vector<std::pair<std::string, int>> asked;
        TSplitFile s;
        s.InputName = P("src/f.bin");
        s.OutputPath = P("small");
        s.BytesPerFile = r.partBytes;
        s.AskToOverwrite = [&](std::string &name, int type) {
            asked.emplace_back(name, type);
            // The new folder is filled in even when the answer is no, so the declined row also
            // shows that a name given with a refusal is not used.
            name = P("out");
            return r.goOn;
        };
        EXPECT_EQ(s.Split(), r.result);
        ASSERT_FALSE(asked.empty());
        // Type 1 is the question about a full disk; an existing part is asked about with type 0.
        EXPECT_EQ(asked[0].second, 1);
        std::string joined;
        for (int i = 1; i <= 3; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f.%03d", i);
            // A part may be in the old folder or in the new one, but not in both, or the set would
            // be ambiguous. The loop then takes each part from wherever it is.
            EXPECT_FALSE(Exists("small/" + std::string(name)) &&
                         Exists("out/" + std::string(name)));
            if (Exists("small/" + std::string(name)))
                joined += Read("small/" + std::string(name));
            else if (Exists("out/" + std::string(name)))
                joined += Read("out/" + std::string(name));
        }
        const std::string source = Read("src/f.bin");
        EXPECT_EQ(Shell("ls -A " + Quote(L("small")) + " " + Quote(L("out")) + " | grep -c qv~"),
                  "0");
        // The checksum file is written last, so in every row it either follows the set to "out" or
        // does not exist.
        EXPECT_FALSE(Exists("small/f.crc"));
        if (r.result == SplitDone) {
            EXPECT_TRUE(joined == source) << joined.size();
            EXPECT_EQ(Read("out/f.crc"), "filename=f.bin\r\nsize=" + std::to_string(r.size) +
                                             "\r\ncrc32=" + Crc32Hex(source) + "\r\n");
        } else {
            EXPECT_FALSE(Exists("out/f.crc"));
            EXPECT_TRUE(source.compare(0, joined.size(), joined) == 0) << joined.size();
            // A refusal ends the run at once and is not followed by a second question.
            EXPECT_EQ(asked.size(), 1u);
        }
    }
}

// Each character counts within its own kind and carries to the left: 9 wraps to 0, z to a and Z to
// A, so "aZ" becomes "bA". A carry that reaches the dot, as in x.999, or the start of the name, as
// in 99, means there is no next name. Other characters step by code: "-" becomes ".", but after
// "." would come "/", which cannot be part of a name.
TEST_F(SplitFileTest, IncrementNameCharsCountsInsideTheField) {
    struct Case {
        const char *name;
        int pos;            // -1: the last character
        const char *result; // nullptr: no next name
    } cases[] = {
        {"x.001", -1, "x.002"},
        {"x.009", -1, "x.010"},
        {"x.099", -1, "x.100"},
        {"x.999", -1, nullptr},
        {"name01.uue", 5, "name02.uue"},
        {"name09.uue", 5, "name10.uue"},
        {"az", -1, "ba"},
        {"aZ", -1, "bA"},
        {"99", -1, nullptr},
        {"a.Zz", -1, nullptr},
        {"x-", -1, "x."},
        {"x.", -1, nullptr},
    };
    for (const Case &c : cases) {
        std::string s = c.name;
        const bool ok = IncrementNameChars(s, c.pos < 0 ? s.size() - 1 : size_t(c.pos));
        EXPECT_EQ(ok, c.result != nullptr) << c.name;
        // On failure the name must be unchanged, even when digits to the right had to wrap before
        // the carry got stuck.
        EXPECT_EQ(s, c.result ? c.result : c.name);
    }
}

// Both kinds of slash separate folders and only the last piece counts. An empty result means there
// is no usable name: nothing after the last slash, "..", a drive colon or a control character.
TEST_F(SplitFileTest, NamesFromOutsideBecomePlainNames) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"report.doc", "report.doc"},
        {"../../etc/passwd", "passwd"},
        {"a\\b\\c.txt", "c.txt"},
        {"/abs/name", "name"},
        {"..", ""},
        {"dir/..", ""},
        {"", ""},
        {"c:evil", ""},
        {"bad\x01name", ""},
        {"trailing/", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlainNameFromOutside(c.in), c.out) << c.in;
}

// K is 1024 and M is 1048576, in either case and with spaces round the letter, so 1.5 M gives
// 1572864. The decimal sign is passed in by the caller. Text that is no number gives 0, the same
// as "Automatic", so the result does not tell the two apart.
TEST_F(SplitFileTest, PartSizesTyped) {
    struct Case {
        const char *text;
        char decimal;
        int64_t bytes;
    } cases[] = {
        {"100K", '.', 102400},  {"1.5 M", '.', 1572864},
        {"1,5m", ',', 1572864}, {"1457664", '.', 1457664},
        {"12k  ", '.', 12288},  {"Automatic", '.', 0},
        {"", '.', 0},           {"1.5.5", '.', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParsePartSize(c.text, c.decimal), c.bytes) << c.text;
}

// ---- Joining ----

class CombineFileTest : public SplitFileTest {
  protected:
    // One object serves all joins of a test, so a handler stays set for later Combine calls until
    // it is replaced.
    TCombineFile c;
    int Combine(const std::string &input, const std::string &out) {
        c.InputName = P(input);
        c.OutputPath = P(out);
        return c.Combine();
    }
};

TEST_F(CombineFileTest, PartsJoinAgainUnderTheStoredNameFromThePartOrTheCrcFile) {
    Random("src/big.bin", 250000);
    ASSERT_EQ(Split("src/big.bin", "out", 100000), SplitDone);
    Mkdir("j1");
    EXPECT_EQ(Combine("out/big.001", "j1"), SplitDone);
    // The name comes from the filename entry of the checksum file; the name of the part alone
    // would have led to big.out.
    EXPECT_EQ(c.FinalName(), "big.bin");
    EXPECT_TRUE(Read("j1/big.bin") == Read("src/big.bin"));
    Mkdir("j2");
    EXPECT_EQ(Combine("out/big.crc", "j2"), SplitDone);
    EXPECT_TRUE(Read("j2/big.bin") == Read("src/big.bin"));
    EXPECT_EQ(Names("j2"), "big.bin ");
}

TEST_F(CombineFileTest, WithoutChecksumFileTheOutputIsNamedOutOrO00) {
    Write("src/a.001", "one");
    Write("src/a.002", "two");
    // SplitNoCrc is only a warning here: the parts are joined and the output stays.
    EXPECT_EQ(Combine("src/a.001", "out"), SplitNoCrc);
    EXPECT_EQ(c.FinalName(), "a.out");
    EXPECT_EQ(Read("out/a.out"), "onetwo");
    // a.out now exists, so the next free name is taken without a question: first a.o00, then
    // a.o01.
    EXPECT_EQ(Combine("src/a.001", "out"), SplitNoCrc);
    EXPECT_EQ(c.FinalName(), "a.o00");
    EXPECT_EQ(Combine("src/a.001", "out"), SplitNoCrc);
    EXPECT_EQ(c.FinalName(), "a.o01");
}

TEST_F(CombineFileTest, NumberedNamesAreFollowedByTheThreeRules) {
    Write("src/name01.uue", "1");
    Write("src/name02.uue", "2");
    Write("src/name03.uue", "3");
    EXPECT_EQ(Combine("src/name01.uue", "out"), SplitNoCrc);
    // The number before the extension is counted up until name04.uue is not found, and the output
    // is named after the first part.
    EXPECT_EQ(Read("out/name01.out"), "123");
    Write("src/p.uue", "a");
    Write("src/p1.uue", "b");
    Write("src/p2.uue", "c");
    // The first part has no number, so the search goes on with p1.uue and then counts as usual.
    EXPECT_EQ(Combine("src/p.uue", "out"), SplitNoCrc);
    EXPECT_EQ(Read("out/p.out"), "abc");
}

TEST_F(CombineFileTest, WrongCrcAndShortResultAreWarnings) {
    Random("src/f.bin", 25);
    ASSERT_EQ(Split("src/f.bin", "out", 10), SplitDone);
    std::string part = Read("out/f.002");
    // Flipping one bit keeps the length, so the size still agrees and only the checksum can reveal
    // the change.
    part[0] ^= 1;
    Write("out/f.002", part);
    Mkdir("j1");
    EXPECT_EQ(Combine("out/f.001", "j1"), CombineCrcMismatch);
    EXPECT_TRUE(Exists("j1/f.bin"));
    ::unlink(L("out/f.003").c_str());
    Mkdir("j2");
    // Without f.003 only 20 of the 25 bytes arrive. f.002 is still altered, so the checksum is
    // wrong as well, but the size is what gets reported.
    EXPECT_EQ(Combine("out/f.001", "j2"), CombineSizeMismatch);
    EXPECT_EQ(Size("j2/f.bin"), 20);
}

TEST_F(CombineFileTest, MissingPartIsAskedForInAnotherFolder) {
    Random("src/f.bin", 25);
    ASSERT_EQ(Split("src/f.bin", "out", 10), SplitDone);
    Mkdir("disk2");
    Shell("mv " + Quote(L("out/f.002")) + " " + Quote(L("out/f.003")) + " " + Quote(L("disk2")));
    std::vector<std::string> asked;
    // target is false when a part is being looked for and true when the output name is in
    // question. The handler may answer with just a folder.
    c.AskForName = [&](std::string &name, bool target) {
        EXPECT_FALSE(target);
        asked.push_back(name);
        name = P("disk2");
        return true;
    };
    Mkdir("j");
    EXPECT_EQ(Combine("out/f.001", "j"), SplitDone);
    // The question carries the folder searched, with a backslash at its end. It comes only once,
    // because f.003 is then found in the new folder as well.
    EXPECT_EQ(asked, std::vector<std::string>{P("out") + "\\"});
    EXPECT_TRUE(Read("j/f.bin") == Read("src/f.bin"));
}

TEST_F(CombineFileTest, HostileStoredNameStaysInsideTheTarget) {
    Write("src/h.001", "data");
    // Seen from deep/t, this name would lead to "escaped" in the test's top folder, which is the
    // place checked below.
    Write("src/h.crc", "filename=../../escaped\r\nsize=4\r\ncrc32=" + Crc32Hex("data") + "\r\n");
    Mkdir("deep");
    Mkdir("deep/t");
    EXPECT_EQ(Combine("src/h.001", "deep/t"), SplitDone);
    EXPECT_EQ(c.FinalName(), "escaped");
    EXPECT_EQ(Read("deep/t/escaped"), "data");
    EXPECT_FALSE(Exists("escaped"));
    // Nothing usable is left of "..", so the output is named after the part. The missing crc32
    // entry does not turn the result into a warning.
    Write("src/h.crc", "filename=..\r\nsize=4\r\n");
    EXPECT_EQ(Combine("src/h.001", "deep/t"), SplitDone);
    EXPECT_EQ(c.FinalName(), "h.out");
}

TEST_F(CombineFileTest, OutputThatIsOneOfThePartsIsRefused) {
    Write("src/k.001", "first");
    Write("src/k.002", "second");
    // The stored name is that of the second part, and 11 is the true total of 5 and 6 bytes, so
    // nothing but the clash of names can stop the join.
    Write("src/k.crc", "filename=k.002\r\nsize=11\r\n");
    c.AskForName = [](std::string &, bool) { return true; }; // overwrite, unchanged
    EXPECT_EQ(Combine("src/k.001", "src"), SplitOutputIsInput);
    EXPECT_EQ(Read("src/k.001"), "first");
    EXPECT_EQ(Read("src/k.002"), "second");
    // The same clash with the first part, the one the join is started from.
    Write("src/k.crc", "filename=k.001\r\nsize=11\r\n");
    EXPECT_EQ(Combine("src/k.001", "src"), SplitOutputIsInput);
    EXPECT_EQ(Read("src/k.001"), "first");
}

TEST_F(CombineFileTest, CancelLeavesNoOutput) {
    Random("src/f.bin", 200000);
    ASSERT_EQ(Split("src/f.bin", "out", 100000), SplitDone);
    c.OnProgressMessage = [](int16_t &p) {
        if (p > 50)
            p = -1;
    };
    Mkdir("j");
    EXPECT_EQ(Combine("out/f.001", "j"), SplitAborted);
    // Neither the output nor a temporary file may remain after a cancel.
    EXPECT_EQ(Names("j"), "");
}

TEST_F(CombineFileTest, ExistingOutputIsRenamedOrOverwrittenAsTheHandlerSays) {
    Write("src/f.001", "new");
    Write("src/f.crc", "filename=f.txt\r\nsize=3\r\n");
    Write("out/f.txt", "old");
    EXPECT_EQ(Combine("src/f.001", "out"), SplitCannotCreate); // no handler
    EXPECT_EQ(Read("out/f.txt"), "old");
    c.AskForName = [&](std::string &name, bool target) {
        EXPECT_TRUE(target);
        // Agreeing with a changed name sends the output there and leaves the old file alone;
        // agreeing with the name unchanged, as further below, overwrites it.
        name = P("out/g.txt");
        return true;
    };
    EXPECT_EQ(Combine("src/f.001", "out"), SplitDone);
    EXPECT_EQ(Read("out/g.txt"), "new");
    EXPECT_EQ(Read("out/f.txt"), "old");
    c.AskForName = [](std::string &, bool) { return true; };
    EXPECT_EQ(Combine("src/f.001", "out"), SplitDone);
    EXPECT_EQ(Read("out/f.txt"), "new");
}

} // namespace
