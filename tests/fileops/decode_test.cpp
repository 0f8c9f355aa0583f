// Decoding mail and encoded files: our own encodings and those of other
// programs (sharutils uuencode, uuenview, mpack, macutils binhex) come back
// byte for byte; hostile names stay in the target; failures part way leave
// no file under a final name.
#include "fileops/decode.h"

#include "fileops_testutil.h"

namespace {

using fotest::FileOpsTest;
using fotest::Have;
using fotest::Quote;
using qvtest::Shell;

// Decodes files that TEncode, foreign programs or the tests themselves have written, and judges
// the run by its return code, the names in the target folder and the bytes in them. Originals and
// handwritten mails lie in src, encoded files in enc and results in out. A test that repeats a run
// for the same name calls Clear first, because an output that already exists makes the next one
// take a numbered name.
class DecodeTest : public FileOpsTest {
  protected:
    // A member, so that a test can set its progress handler before Decode and ask for FailedName
    // afterwards.
    TDecode d;
    void SetUp() override {
        FileOpsTest::SetUp();
        Mkdir("src");
        Mkdir("enc");
        Mkdir("out");
    }
    int Decode(const std::string &input, const std::string &out = "out") {
        d.InputName = P(input);
        d.OutputPath = P(out);
        return d.Decode();
    }
    // The default is the largest 32-bit int, which keeps the whole output in one file; a small
    // number splits it into parts.
    int Encode(const std::string &input, TEncodeType type, int lines = 2147483647) {
        TEncode e;
        e.InputName = P(input);
        e.OutputPath = P("enc");
        e.EncodeType = type;
        e.LinesPerFile = lines;
        return e.Encode();
    }
    // Lists hidden names too, so a leftover temporary file would be noticed. Line ends become
    // blanks, hence the blank after the last name in the expected strings; an empty folder gives
    // an empty string.
    std::string Names(const std::string &name) {
        return Shell("ls -A " + Quote(L(name)) + " | sort | tr '\\n' ' '");
    }
    // Gives the decoder just the first part in sort order; it has to find the others by itself.
    std::string FirstIn(const std::string &name) {
        return name + "/" + Shell("ls " + Quote(L(name)) + " | sort | head -1");
    }
    // The patterns stand outside the quotes so that the shell expands them. The second one matches
    // hidden names but not the entries for the folder itself and its parent.
    void Clear(const std::string &name) {
        Shell("rm -rf " + Quote(L(name)) + "/* " + Quote(L(name)) + "/.[!.]*");
    }
};

TEST_F(DecodeTest, OurOwnEncodingsComeBack) {
    Random("src/data.bin", 50000);
    const std::string source = Read("src/data.bin");
    struct Case {
        TEncodeType type;
        int lines;
    } cases[] = {
        {TEncodeType::UuEncode, 2147483647},   {TEncodeType::XxEncode, 2147483647},
        {TEncodeType::MimeEncode, 2147483647}, {TEncodeType::UuEncode, 300},
        {TEncodeType::XxEncode, 400},          {TEncodeType::MimeEncode, 250},
    };
    // A uuencoded line holds at most 63 bytes, so 50000 bytes need at least 794 lines, and 300
    // lines a file make at least three parts.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.type)) + " " + std::to_string(c.lines));
        Clear("enc");
        Clear("out");
        ASSERT_EQ(Encode("src/data.bin", c.type, c.lines), EncodeDone);
        EXPECT_EQ(Decode(FirstIn("enc")), DecodeDone);
        EXPECT_EQ(Names("out"), "data.bin ");
        // Compared inside EXPECT_TRUE, which keeps 50000 random bytes out of a failure message.
        EXPECT_TRUE(Read("out/data.bin") == source);
    }
}

TEST_F(DecodeTest, OtherProgramsEncodingsComeBack) {
    Random("src/data.bin", 70000);
    const std::string source = Read("src/data.bin");
    struct Case {
        const char *program, *command; // run in enc/, the source is ../src/data.bin
    } cases[] = {
        {"uuencode", "uuencode ../src/data.bin data.bin > data.uue"},
        {"uuenview", "uuenview -u -od . ../src/data.bin"},
        {"uuenview", "uuenview -x -od . ../src/data.bin"},
        {"uuenview", "uuenview -u -300 -od . ../src/data.bin"},
        {"mpack", "mpack -s test -o data.msg ../src/data.bin"},
        {"mpack", "mpack -s test -m 20000 -o data ../src/data.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        if (!Have(c.program)) {
            // An absent program fails the test, but the remaining programs are still tried.
            ADD_FAILURE() << c.program << " is not installed";
            continue;
        }
        Clear("enc");
        Clear("out");
        Shell("cd " + Quote(L("enc")) + " && " + c.command + " 2>/dev/null");
        const int r = Decode(FirstIn("enc"));
        EXPECT_EQ(r, DecodeDone) << Names("enc");
        EXPECT_TRUE(Read("out/data.bin") == source) << Names("out");
    }
}

TEST_F(DecodeTest, HostileNamesStayInsideTheTarget) {
    // The extra level shows where an escape would land: from deep/t, a/../../evil4 ends up in deep
    // and ../../evil in the test's own folder. Both are checked after the loop.
    Mkdir("deep");
    Mkdir("deep/t");
    // Drops the begin line, so that each uuencoded case can put its own hostile one before the
    // same body.
    const std::string uu = Shell("printf 'hello' | uuencode x 2>/dev/null | sed -n '2,$p'");
    // The text with the zero byte is built with its length of 19, since a plain literal would end
    // at that byte. Names that cannot be used, such as the parent folder's, fall back to
    // uue000.txt.
    struct Case {
        std::string text, expect;
    } cases[] = {
        {"begin 644 ../../evil\n" + uu + "\n", "evil"},
        {"begin 644 /etc/evil2\n" + uu + "\n", "evil2"},
        {"begin 644 ..\n" + uu + "\n", "uue000.txt"},
        {"Content-Type: application/octet-stream; name=\"..\\\\..\\\\evil3\"\n"
         "Content-Transfer-Encoding: base64\n\naGVsbG8=\n",
         "evil3"},
        {"Content-Type: text/plain\nContent-Disposition: attachment; filename=\"a/../../evil4\"\n\n"
         "hello\n",
         "evil4"},
        {std::string("begin 644 nul\0name\n", 19) + uu + "\n", "uue000.txt"},
    };
    if (uu.empty())
        GTEST_SKIP() << "uuencode is not installed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expect);
        Clear("deep/t");
        qvtest::WriteFile(L("src/mail"), c.text);
        EXPECT_EQ(Decode("src/mail", "deep/t"), DecodeDone);
        EXPECT_EQ(Names("deep/t"), c.expect + " ");
        // Some bodies end with a line break and others do not, so just the five letters are
        // compared.
        EXPECT_EQ(Read("deep/t/" + c.expect).substr(0, 5), "hello");
    }
    EXPECT_EQ(Names("deep"), "t ");
    EXPECT_EQ(Shell("ls " + Quote(dir) + " | grep -c evil"), "0");
}

TEST_F(DecodeTest, MultipartMailWritesTheTextPartAndTheAttachment) {
    Write("src/mail.eml",
          "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n"
          " boundary=\"XYZ\"\r\n\r\npreamble\r\n--XYZ\r\nContent-Type: text/plain\r\n\r\n"
          "Hello there\r\n--XYZ\r\nContent-Type: application/octet-stream\r\n"
          "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
          "filename=\"file.dat\"\r\n\r\nAAECAwQF\r\n--XYZ--\r\n");
    // The preamble before the first boundary is not written anywhere. The text part has no name
    // and gets mime000.txt, while the attachment keeps its own.
    EXPECT_EQ(Decode("src/mail.eml"), DecodeDone);
    EXPECT_EQ(Names("out"), "file.dat mime000.txt ");
    EXPECT_EQ(Read("out/mime000.txt"), "Hello there\r\n");
    // The length is given because the data starts with a zero byte.
    EXPECT_EQ(Read("out/file.dat"), std::string("\0\1\2\3\4\5", 6));
}

TEST_F(DecodeTest, QuotedPrintableBody) {
    Write("src/qp.eml", "Content-Type: text/plain; name=\"qp.txt\"\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                        "caf=C3=A9 and a soft=\r\n break   \r\n");
    EXPECT_EQ(Decode("src/qp.eml"), DecodeDone);
    // The equals sign at the line end joins the two lines, and the blanks before the real line end
    // are dropped.
    EXPECT_EQ(Read("out/qp.txt"), "caf\xC3\xA9 and a soft break\r\n");
}

TEST_F(DecodeTest, TextOnlyDecodesNothing) {
    Write("src/note.txt", "Just words.\r\nNothing encoded here.\r\n");
    EXPECT_EQ(Decode("src/note.txt"), DecodeNothing);
    EXPECT_EQ(Names("out"), "");
}

TEST_F(DecodeTest, WrongSumIsAChecksumError) {
    Random("src/data.bin", 1000);
    ASSERT_EQ(Encode("src/data.bin", TEncodeType::UuEncode), EncodeDone);
    std::string text = Read("enc/data.uue");
    // The searched label is 12 characters long, so this points at the first digit of the sum,
    // which runs up to the next slash. The data lines stay as they were, so nothing but the sum
    // can disagree.
    const size_t at = text.find("sum -r/size ") + 12;
    text.replace(at, text.find('/', at) - at, "1");
    Write("enc/data.uue", text);
    EXPECT_EQ(Decode("enc/data.uue"), DecodeChecksumError);
}

TEST_F(DecodeTest, MissingPartLeavesNoFileUnderAFinalName) {
    Random("src/data.bin", 30000);
    for (TEncodeType type : {TEncodeType::UuEncode, TEncodeType::MimeEncode}) {
        SCOPED_TRACE(int(type));
        Clear("enc");
        Clear("out");
        ASSERT_EQ(Encode("src/data.bin", type, 200), EncodeDone);
        // Takes away a part from the middle, so the decoder starts normally and meets the gap
        // later.
        const std::string second = Shell("ls " + Quote(L("enc")) + " | sort | sed -n 2p");
        ::unlink(L("enc/" + second).c_str());
        EXPECT_EQ(Decode(FirstIn("enc")), DecodeMissingPart);
        EXPECT_EQ(Names("out"), "");
    }
}

TEST_F(DecodeTest, CancelLeavesNoFileUnderAFinalName) {
    Random("src/data.bin", 500000);
    ASSERT_EQ(Encode("src/data.bin", TEncodeType::MimeEncode), EncodeDone);
    // The value is passed by reference and works both ways: it reports the progress, and setting
    // it to -1 stops the run. Waiting until it exceeds 30 makes the cancel come in the middle of
    // the work.
    d.OnProgressMessage = [](int16_t &p) {
        if (p > 30)
            p = -1;
    };
    EXPECT_EQ(Decode("enc/data.b64"), DecodeAborted);
    EXPECT_EQ(Names("out"), "");
}

TEST_F(DecodeTest, ExistingOutputsGetNumberedNamesWithoutAHandler) {
    Write("src/a.eml", "Content-Type: text/plain\r\n\r\nfirst\r\n");
    EXPECT_EQ(Decode("src/a.eml"), DecodeDone);
    EXPECT_EQ(Decode("src/a.eml"), DecodeDone);
    EXPECT_EQ(Names("out"), "mime000.txt mime001.txt ");
    Write("src/b.eml", "Content-Type: text/plain; name=\"b.txt\"\r\n\r\nsecond\r\n");
    EXPECT_EQ(Decode("src/b.eml"), DecodeDone);
    EXPECT_EQ(Decode("src/b.eml"), DecodeDone);
    // For a named output the number replaces the extension, so the second b.txt becomes b.001.
    EXPECT_EQ(Names("out"), "b.001 b.txt mime000.txt mime001.txt ");
}

TEST_F(DecodeTest, NoFreeNameLeftEndsWithTwo) {
    Write("src/a.eml", "Content-Type: text/plain\r\n\r\nx\r\n");
    // The padded numbers 000 to 999 occupy every name the fallback can count through.
    Shell("cd " + Quote(L("out")) + " && for i in $(seq -w 0 999); do : > mime$i.txt; done");
    EXPECT_EQ(Decode("src/a.eml"), DecodeCannotCreate);
    EXPECT_FALSE(d.FailedName().empty());
}

TEST_F(DecodeTest, BinHexFromMacutilsAndACorruptedCopy) {
    if (!Have("binhex")) {
        ADD_FAILURE() << "binhex (macutils) is not installed";
        return;
    }
    Random("src/data.bin", 40000);
    const std::string source = Read("src/data.bin");
    Shell("cd " + Quote(L("enc")) + " && binhex -d ../src/data.bin > data.hqx 2>/dev/null");
    EXPECT_EQ(Decode("enc/data.hqx"), DecodeDone);
    EXPECT_TRUE(Read("out/data.bin") == source) << Names("out");
    // A changed byte fails the data fork's CRC.
    std::string text = Read("enc/data.hqx");
    // Lands inside a line at least 200 characters after the colon that opens the data, well behind
    // the header. Both A and B belong to the BinHex alphabet, so the text stays decodable and the
    // CRC has to catch the change.
    const size_t at = text.find('\n', text.find(":") + 200) - 5;
    text[at] = text[at] == 'A' ? 'B' : 'A';
    Write("enc/bad.hqx", text);
    Clear("out");
    EXPECT_EQ(Decode("enc/bad.hqx"), DecodeChecksumError);
}

TEST_F(DecodeTest, BinHexCrcOfTheFormat) {
    const unsigned char text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(BinHexCrc(0, text, sizeof text), 0x31C3); // CRC-16/XMODEM check value
}

} // namespace

namespace {

TEST_F(DecodeTest, KillDuringTheRunLeavesNoFileUnderAFinalName) {
    Random("src/data.bin", 2000000);
    ASSERT_EQ(Encode("src/data.bin", TEncodeType::UuEncode), EncodeDone);
    // The kill ends just the child, and no cleanup code runs in it; the parent then looks at what
    // is left in the folder.
    const int status = qvtest::RunInChild([&] {
        d.OnProgressMessage = [](int16_t &p) {
            if (p >= 50)
                qvtest::KillSelf();
        };
        Decode("enc/data.uue");
        return 0;
    });
    // A normal exit would mean that the progress never reached 50 and the test proved nothing.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names("out"), "");
}

TEST_F(DecodeTest, UnwritableTargetForAnUnprivilegedUser) {
    Write("src/a.eml", "Content-Type: text/plain; name=\"a.txt\"\r\n\r\nx\r\n");
    ::chmod(dir.c_str(), 0755);
    ::chmod(L("src").c_str(), 0755);
    ::chmod(L("src/a.eml").c_str(), 0644);
    ::chmod(L("out").c_str(), 0755); // root's folder: nobody may not write here
    // The modes set above let this user reach and read the mail, so the failure can come from the
    // target folder alone.
    const int r = qvtest::RunAsNobody([&] { return Decode("src/a.eml"); });
    if (r == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(r, DecodeCannotCreate);
    EXPECT_EQ(Names("out"), "");
}

} // namespace
