// Fixed file versions read from real PE images that llvm-rc and lld-link
// build from a version resource script, and files that are no PE image.
#include "fileops/confirm.h"
#include "fileops/peversion.h"

#include "fileops_testutil.h"

using namespace fotest;

namespace {

// Small DLLs are built at run time from resource scripts, and the version readers must give back
// the numbers and texts written there. The first fixture sets only the version and the machine;
// its images go through ReadPeFixedVersion, the text of ReadVersionInfo and the decision of
// OverwritePrompt, and damaged copies go to ParsePeFixedVersion, which takes the bytes from
// memory. VersionTextTest supplies a whole script, takes the version block from the DLL with
// ReadPeVersionBlock and queries that block. A build that fails gives an empty path, which the
// tests check before they use the image.
class PeVersionTest : public FileOpsTest {
  protected:
    // A DLL holding only a version resource; empty when the tools are missing.
    std::string BuildDll(const std::string &name, const std::string &version, bool pe32) {
        std::string rc = L(name + ".rc"), res = L(name + ".res"), dll = L(name);
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before llvm-rc opens it. The product version differs from every file version
        // used here, so a reader that took the wrong field would be noticed.
        std::ofstream(rc) << "1 VERSIONINFO\nFILEVERSION " << version
                          << "\nPRODUCTVERSION 9,9,9,9\n"
                          << "BEGIN\nBLOCK \"StringFileInfo\"\nBEGIN\nBLOCK \"040904b0\"\nBEGIN\n"
                          << "VALUE \"FileDescription\", \"test\\0\"\nEND\nEND\nEND\n";
        int status = 0;
        std::string compile = "llvm-rc /fo ";
        compile += Quote(res);
        compile += " ";
        compile += Quote(rc);
        compile += " 2>&1";
        Shell(compile, &status);
        if (status != 0)
            return {};
        std::string link = "lld-link /dll /noentry /machine:";
        // x86 gives a PE32 image and x64 a PE32+ image. Their optional headers differ in size, so
        // the data directories lie at different offsets and both layouts need a case.
        link += pe32 ? "x86" : "x64";
        link += " /out:";
        link += Quote(dll);
        link += " ";
        link += Quote(res);
        link += " 2>&1";
        Shell(link, &status);
        return status == 0 ? dll : std::string();
    }
};

TEST_F(PeVersionTest, ReadsFixedFileVersion) {
    struct Case {
        const char *version;
        bool pe32;
        // Each half packs two 16-bit numbers, the first in the high word: 1,2 gives 0x00010002 and
        // 3,4 gives 0x00030004. The second case uses 65535 to show that the top value neither
        // turns negative nor spills into its neighbour.
        uint32_t ms, ls;
    } cases[] = {
        {"1,2,3,4", false, 0x00010002, 0x00030004},
        {"65535,0,7,65535", true, 0xFFFF0000, 0x0007FFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        std::string dll =
            BuildDll(std::string("v") + (c.pe32 ? "32" : "64") + ".dll", c.version, c.pe32);
        if (dll.empty())
            GTEST_SKIP() << "llvm-rc and lld-link are needed";
        PeFixedVersion v;
        ASSERT_TRUE(ReadPeFixedVersion(dll, v));
        EXPECT_EQ(v.fileVersionMS, c.ms);
        EXPECT_EQ(v.fileVersionLS, c.ls);
    }
}

TEST_F(PeVersionTest, VersionTextInTheOverwriteQuestion) {
    std::string a = BuildDll("a.dll", "1,0,0,5", false), b = BuildDll("b.dll", "2,0,0,1", false);
    if (a.empty() || b.empty())
        GTEST_SKIP() << "llvm-rc and lld-link are needed";
    std::string text;
    uint32_t ms = 0, ls = 0;
    ReadVersionInfo(P("a.dll"), text, true, ms, ls);
    EXPECT_EQ(text, ", Version 1.0.0.5");
    // Overwrite all older by version: the older version is not copied over
    // the newer one even when its file is younger.
    Shell("touch -d '2030-01-01' " + Quote(a));
    Shell("touch -d '2000-01-01' " + Quote(b));
    uint32_t flags = CF_OVERWRITE_OLDER;
    std::string target = P("b.dll");
    EXPECT_EQ(
        OverwritePrompt(0, P("a.dll"), target, false, false, false, 0, 0, 0, 0, true, true, flags),
        OA_SKIP);
    target = P("a.dll");
    EXPECT_EQ(
        OverwritePrompt(0, P("b.dll"), target, false, false, false, 0, 0, 0, 0, true, true, flags),
        OA_OVERWRITE);
}

TEST_F(PeVersionTest, NotAnImageOrCut) {
    std::string dll = BuildDll("c.dll", "1,2,3,4", false);
    Write("text.exe", "MZ but nothing else of an executable");
    PeFixedVersion v;
    EXPECT_FALSE(ReadPeFixedVersion(L("text.exe"), v));
    EXPECT_FALSE(ReadPeFixedVersion(L("missing.exe"), v));
    ::mkfifo(L("fifo.exe").c_str(), 0644);
    // A plain blocking open of a FIFO without a writer would wait for ever, so this call has to
    // return at all as well as refuse.
    EXPECT_FALSE(ReadPeFixedVersion(L("fifo.exe"), v));
    // The refusals above need no tools and have already been checked, so the test ends here
    // without being marked as skipped.
    if (dll.empty())
        return;
    std::ifstream f(dll, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Every cut of the image is refused or read, never a crash.
    for (size_t n = 0; n < image.size(); n += 7)
        ParsePeFixedVersion(image.substr(0, n), v);
    // The uncut image must still parse; otherwise the cuts above would have been taken from an
    // image that was never valid.
    ASSERT_TRUE(ParsePeFixedVersion(image, v));
    // Flipped bytes give a result or none, never a crash.
    for (size_t i = 0; i < image.size(); i += 3) {
        std::string bad = image;
        // XOR with a mask that is not zero changes whatever byte is there, for example 0x00 to
        // 0xA5. The fresh copy in each round keeps the damage to one byte.
        bad[i] = char(bad[i] ^ 0xA5);
        ParsePeFixedVersion(bad, v);
    }
}

} // namespace

namespace {

// L is made public here because BuildFromScript is a free function and calls it from outside the
// class.
class VersionTextTest : public FileOpsTest {
  public:
    using FileOpsTest::L;
};

// A DLL from a resource script of our own; empty when the tools are missing.
std::string BuildFromScript(VersionTextTest &t, const std::string &name,
                            const std::string &script) {
    const std::string rc = t.L(name + ".rc"), res = t.L(name + ".res"), dll = t.L(name);
    std::ofstream(rc) << script;
    int status = 0;
    Shell("llvm-rc /fo " + Quote(res) + " " + Quote(rc) + " 2>&1", &status);
    if (status != 0)
        return {};
    Shell("lld-link /dll /noentry /machine:x64 /out:" + Quote(dll) + " " + Quote(res) + " 2>&1",
          &status);
    return status == 0 ? dll : std::string();
}

TEST_F(VersionTextTest, TextsTranslationsAndMissingValues) {
    const std::string dll = BuildFromScript(
        *this, "t.dll",
        "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\nBLOCK \"StringFileInfo\"\nBEGIN\n"
        "BLOCK \"040704E4\"\nBEGIN\nVALUE \"FileDescription\", L\"Pr\\x00FCfprogramm\\0\"\n"
        "VALUE \"CompanyName\", \"Firma\\0\"\nEND\nEND\n"
        "BLOCK \"VarFileInfo\"\nBEGIN\nVALUE \"Translation\", 0x407, 1252\nEND\nEND\n");
    if (dll.empty())
        GTEST_SKIP() << "llvm-rc and lld-link are needed";
    std::string block, text;
    ASSERT_TRUE(ReadPeVersionBlock(dll, block));
    // The pair is language, then code page: 1252 in the script is 0x04E4, and both together form
    // the block name 040704E4.
    EXPECT_EQ(VerTranslations(block),
              (std::vector<std::pair<uint16_t, uint16_t>>{{0x0407, 0x04E4}}));
    // The lower-case e4 must find the block written as 040704E4, so keys match in any case.
    ASSERT_TRUE(VerQueryText(block, "\\StringFileInfo\\040704e4\\CompanyName", text));
    EXPECT_EQ(text, "Firma");
    ASSERT_TRUE(VerQueryText(block, "\\StringFileInfo\\040704E4\\FileDescription", text));
    // The wide character 0x00FC comes back as the two UTF-8 bytes C3 BC. The literal is split
    // because the following f would otherwise be read as a further hex digit of the escape.
    EXPECT_EQ(text, "Pr\xc3\xbc"
                    "fprogramm");
    // A language without a table and a value missing from an existing table both have to fail.
    EXPECT_FALSE(VerQueryText(block, "\\StringFileInfo\\040904E4\\CompanyName", text));
    EXPECT_FALSE(VerQueryText(block, "\\StringFileInfo\\040704E4\\LegalCopyright", text));
    // A file that is no image has no block.
    Write("plain.txt", "MZ but nothing more");
    EXPECT_FALSE(ReadPeVersionBlock(L("plain.txt"), block));
}

} // namespace
