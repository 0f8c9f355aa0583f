// Encoding as UUE, XXE and MIME base64: the exact lines, the "sum -r" line
// against coreutils, several output files, and what other programs make of
// the result (sharutils uudecode, uudeview, munpack).
#include "fileops/encode.h"

#include "fileops_testutil.h"

#include <regex>

namespace {

using fotest::FileOpsTest;
using fotest::Have;
using fotest::Quote;
using qvtest::Shell;

// Each test writes its input under src/, encodes it into out/ and compares what lands there with
// literal text, with values computed by shell tools, or with what decoders recover. GoogleTest
// builds a fresh fixture per test, so settings and handlers left on `e` last for that test only.
class EncodeTest : public FileOpsTest {
  protected:
    TEncode e;
    // The base set-up must run first, because it creates the temporary folder in which src and out
    // are made.
    void SetUp() override {
        FileOpsTest::SetUp();
        Mkdir("src");
        Mkdir("out");
    }
    // Sets all four fields before each run, so a test can call it repeatedly with different types;
    // handlers on `e` stay installed between calls. The default line limit is the largest int,
    // which keeps the output in one file.
    int Encode(const std::string &input, TEncodeType type, int lines = 2147483647) {
        e.InputName = P(input);
        e.OutputPath = P("out");
        e.EncodeType = type;
        e.LinesPerFile = lines;
        return e.Encode();
    }
    // Every name is followed by a space, the last one too, so expected strings end in a space and
    // an empty folder gives "".
    std::string Names(const std::string &name) {
        return Shell("ls -A " + Quote(L(name)) + " | sort | tr '\\n' ' '");
    }
    // Splits strictly at CR LF: a bare LF stays inside its line, and a final CR LF adds no empty
    // entry. Text without the last terminator is marked, so "a\r\nb" gives "a" and "b<no CR LF>",
    // and an exact comparison fails.
    static std::vector<std::string> Lines(const std::string &text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                out.push_back(text.substr(at) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    // Adding 0 in awk turns the zero-padded checksum into a plain number, "00042" into "42", to
    // match how the encoder and std::to_string write it.
    std::string SumR(const std::string &name) {
        return Shell("sum -r " + Quote(L(name)) + " | awk '{print $1+0}'");
    }
};

// 100 bytes split into 45 + 45 + 10. The first character of a data line is 32 plus its byte count:
// 77 is 'M', 42 is '*'. A full line has 60 more characters; the last 10 bytes are padded to 12 and
// give 16.
TEST_F(EncodeTest, HundredBytesAsUue) {
    Random("src/hundred.bin", 100);
    ASSERT_EQ(Encode("src/hundred.bin", TEncodeType::UuEncode), EncodeDone);
    const std::vector<std::string> lines = Lines(Read("out/hundred.uue"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "begin 644 hundred.bin");
    EXPECT_EQ(lines[1].size(), 61u);
    EXPECT_EQ(lines[1][0], 'M');
    EXPECT_EQ(lines[2][0], 'M');
    EXPECT_EQ(lines[3][0], '*');
    EXPECT_EQ(lines[3].size(), 1u + 16u);
    EXPECT_EQ(lines[4], "`");
    EXPECT_EQ(lines[5], "end");
    EXPECT_EQ(lines[6], "sum -r/size " + SumR("src/hundred.bin") + "/100");
}

// With no data lines only the zero-length closing line remains, written with the character for 0
// in each alphabet: a backquote in UUE, a plus in XXE.
TEST_F(EncodeTest, EmptyInput) {
    Write("src/empty", "");
    ASSERT_EQ(Encode("src/empty", TEncodeType::UuEncode), EncodeDone);
    EXPECT_EQ(Read("out/empty.uue"), "begin 644 empty\r\n`\r\nend\r\nsum -r/size 0/0\r\n");
    ASSERT_EQ(Encode("src/empty", TEncodeType::XxEncode), EncodeDone);
    EXPECT_EQ(Read("out/empty.xxe"), "begin 644 empty\r\n+\r\nend\r\nsum -r/size 0/0\r\n");
}

TEST_F(EncodeTest, SumRAgreesWithCoreutils) {
    for (int64_t size : {1, 45, 4096, 100000}) {
        Random("src/s.bin", size);
        const std::string data = Read("src/s.bin");
        // The fixture's own SumR hides the global function, hence the leading colons.
        EXPECT_EQ(std::to_string(
                      ::SumR(0, reinterpret_cast<const unsigned char *>(data.data()), data.size())),
                  SumR("src/s.bin"))
            << size;
    }
}

// A base64 line carries 57 bytes, so 25 lines at 10 per file give parts of 10, 10 and 5.
TEST_F(EncodeTest, MimeInThreeFilesSharesOneId) {
    Random("src/photo.jpg", 57 * 25);
    ASSERT_EQ(Encode("src/photo.jpg", TEncodeType::MimeEncode, 10), EncodeDone);
    EXPECT_EQ(Names("out"), "photo1.b64 photo2.b64 photo3.b64 ");
    std::regex idRe("id=\"([0-9]{32})\"");
    std::string ids[3];
    for (int i = 0; i < 3; ++i) {
        const std::string text = Read("out/photo" + std::to_string(i + 1) + ".b64");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, idRe)) << i;
        ids[i] = m[1];
        EXPECT_NE(text.find("number=" + std::to_string(i + 1) + "; total=3\r\n"),
                  std::string::npos);
        // Comparing with `i == 0` checks both ways: the header must be in the first part and
        // absent from the others.
        EXPECT_EQ(text.find("MIME-Version: 1.0") != std::string::npos, i == 0);
        EXPECT_EQ(text.find("Content-Disposition: attachment; filename=\"photo.jpg\"") !=
                      std::string::npos,
                  i == 0);
    }
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[1], ids[2]);
}

// The number is as wide as the file count: 12 files give 01, 1000 give 0001. "abcdefgh" loses two
// letters to stay at eight characters with its number, while the already longer "longername" is
// kept whole. A single file gets no number, and only the last extension is replaced.
TEST_F(EncodeTest, OutputNames) {
    struct Case {
        const char *name;
        int64_t files;
        TEncodeType type;
        const char *out;
    } cases[] = {
        {"abcdefgh.dat", 12, TEncodeType::UuEncode, "abcdef01.uue"},
        {"abc.dat", 12, TEncodeType::UuEncode, "abc01.uue"},
        {"longername.dat", 3, TEncodeType::XxEncode, "longername1.xxe"},
        {"file.tar.gz", 1, TEncodeType::MimeEncode, "file.tar.b64"},
        {"noext", 1000, TEncodeType::UuEncode, "noex0001.uue"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeOutputName(c.name, c.files, c.type), c.out) << c.name;
}

// The begin, end and sum lines do not count towards the limit, so the files hold 1 + 10 = 11 and 3
// + 2 = 5 lines.
TEST_F(EncodeTest, LinesPerFileBelowTenIsTen) {
    Random("src/f.bin", 45 * 12);
    ASSERT_EQ(Encode("src/f.bin", TEncodeType::UuEncode, 5), EncodeDone);
    // 12 data lines and the closing line: 10 in the first file, 3 in the second.
    EXPECT_EQ(Names("out"), "f1.uue f2.uue ");
    EXPECT_EQ(Lines(Read("out/f1.uue")).size(), 11u);
    EXPECT_EQ(Lines(Read("out/f2.uue")).size(), 5u);
}

TEST_F(EncodeTest, ClosingLineThatFillsAFileGetsNoEmptyExtraFile) {
    // Exactly ten data lines: the closing line goes into a second file.
    Random("src/f.bin", 45 * 10);
    ASSERT_EQ(Encode("src/f.bin", TEncodeType::UuEncode, 10), EncodeDone);
    EXPECT_EQ(Names("out"), "f1.uue f2.uue ");
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(Read("out/f2.uue").rfind("`\r\nend\r\n", 0), 0u);
    Shell("rm -f " + Quote(L("out")) + "/*");
    // Nine data lines and the closing line make exactly ten, so one unnumbered file is enough.
    Random("src/g.bin", 45 * 9);
    ASSERT_EQ(Encode("src/g.bin", TEncodeType::UuEncode, 10), EncodeDone);
    EXPECT_EQ(Names("out"), "g.uue ");
}

// The quote, the CR and the LF each become one underscore in the headers, while the output file's
// own name on disk keeps them.
TEST_F(EncodeTest, NamesInHeadersCannotBreakTheirLines) {
    Random("src/x", 10);
    const std::string odd = "a\"b\r\nContent-Type: text-html\r\nc.bin";
    ASSERT_EQ(::rename(L("src/x").c_str(), L("src/" + odd).c_str()), 0);
    ASSERT_EQ(Encode("src/" + odd, TEncodeType::MimeEncode), EncodeDone);
    ASSERT_EQ(Encode("src/" + odd, TEncodeType::UuEncode), EncodeDone);
    const std::string mime = Read("out/" + odd.substr(0, odd.rfind('.')) + ".b64");
    EXPECT_NE(mime.find("name=\"a_b__Content-Type: text-html__c.bin\"\r\n"), std::string::npos);
    EXPECT_EQ(mime.find("\r\nContent-Type: text-html"), std::string::npos);
    const std::string uue = Read("out/" + odd.substr(0, odd.rfind('.')) + ".uue");
    EXPECT_EQ(Lines(uue)[0], "begin 644 a_b__Content-Type: text-html__c.bin");
}

TEST_F(EncodeTest, ExistingOutputWithoutHandlerTakesANumberedName) {
    Random("src/f.bin", 10);
    Write("out/f.uue", "mine");
    ASSERT_EQ(Encode("src/f.bin", TEncodeType::UuEncode), EncodeDone);
    EXPECT_EQ(Read("out/f.uue"), "mine");
    EXPECT_EQ(Read("out/f.001").rfind("begin 644 f.bin\r\n", 0), 0u);
}

TEST_F(EncodeTest, OverwriteAgreedReplacesButNeverTheInput) {
    Random("src/f.bin", 10);
    Write("out/f.uue", "mine");
    // Leaving both the name and the flag untouched counts as agreeing to overwrite.
    e.OnRequestOutName = [](std::string &, bool &exists) { EXPECT_TRUE(exists); };
    ASSERT_EQ(Encode("src/f.bin", TEncodeType::UuEncode), EncodeDone);
    EXPECT_EQ(Read("out/f.uue").rfind("begin 644 f.bin", 0), 0u);
    // The input itself is never the output, agreed or not.
    Write("out/self.uue", "begin 644 x\r\n");
    // The type, the line limit and the agreeing handler carry over from the run above; the output
    // name worked out for this input is the input itself.
    e.InputName = P("out/self.uue");
    e.OutputPath = P("out");
    EXPECT_EQ(e.Encode(), EncodeCannotCreate);
    EXPECT_EQ(Read("out/self.uue"), "begin 644 x\r\n");
}

TEST_F(EncodeTest, CancelLeavesNoPartialOutput) {
    Random("src/f.bin", 200000);
    // Writing -1 back through the reference asks the encoder to stop.
    e.OnProgressMessage = [](int16_t &p) {
        if (p > 40)
            p = -1;
    };
    EXPECT_EQ(Encode("src/f.bin", TEncodeType::MimeEncode), EncodeAborted);
    EXPECT_EQ(Names("out"), "");
}

// 100000 bytes make 2224 UUE lines with the closing one, five files at 500 each, and 1755 base64
// lines, three files at 600.
TEST_F(EncodeTest, OtherProgramsDecodeWhatWeWrite) {
    Random("src/data.bin", 100000);
    const std::string source = Read("src/data.bin");
    Mkdir("dec");
    struct Case {
        const char *program;
        TEncodeType type;
        int lines;
        const char *command; // run in dec/, %s the encoded file(s)
    } cases[] = {
        {"uudecode", TEncodeType::UuEncode, 2147483647, "uudecode -o data.bin %s"},
        {"uudeview", TEncodeType::UuEncode, 500, "uudeview -i -q %s"},
        {"uudeview", TEncodeType::XxEncode, 2147483647, "uudeview -i -q %s"},
        {"uudeview", TEncodeType::MimeEncode, 2147483647, "uudeview -i -q %s"},
        {"munpack", TEncodeType::MimeEncode, 2147483647, "munpack -q %s"},
        // Debian's munpack cannot join partial messages (not even those
        // mpack writes), so the parts go to uudeview.
        {"uudeview", TEncodeType::MimeEncode, 600, "uudeview -i -q %s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(int(c.type)) + " " +
                     std::to_string(c.lines));
        if (!Have(c.program)) {
            ADD_FAILURE() << c.program << " is not installed";
            continue;
        }
        // Emptying both folders keeps a data.bin decoded in an earlier case from passing for this
        // one, and keeps old parts out of the file list.
        Shell("rm -rf " + Quote(L("out")) + "/* " + Quote(L("dec")) + "/*");
        ASSERT_EQ(Encode("src/data.bin", c.type, c.lines), EncodeDone);
        // The numbers are padded to equal width, so sorting by name also puts the parts in order.
        const std::string files = Shell("ls " + Quote(L("out")) + "/* | sort | tr '\\n' ' '");
        std::string command = c.command;
        command.replace(command.find("%s"), 2, files);
        Shell("cd " + Quote(L("dec")) + " && HOME=" + Quote(L("dec")) +
              " TMPDIR=" + Quote(L("dec")) + " " + command + " </dev/null >/dev/null 2>&1");
        // Only the decoded bytes decide, not the program's exit status. Comparing inside
        // EXPECT_TRUE keeps a failure from printing the binary data.
        EXPECT_TRUE(Read("dec/data.bin") == source) << Names("dec");
    }
}

} // namespace
