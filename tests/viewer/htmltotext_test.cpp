// HTML to text: pages as tables of markup and the text they give (lists,
// tables, entities, links, broken tags), the retries for pages without a
// body, inline text against w3m, and hostile pages that must end, stay
// bounded, stop when asked and never read past their data.
#include "viewer/htmltotext.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace {

// A page held in memory; counts what is read and fails a read past its end.
class PageSource : public ListerSource {
  public:
    explicit PageSource(std::string text) : text_(std::move(text)) {}
    int64_t Length() override { return int64_t(text_.size()); }
    // A read that starts exactly at the end is allowed and gives 0; one that starts beyond it also
    // gives 0 but sets readPast, which is what the tests look at. A negative position or length
    // gives -1.
    int64_t ReadAt(int64_t pos, uint8_t *buf, int64_t n) override {
        if (pos < 0 || n < 0)
            return -1;
        if (pos > int64_t(text_.size())) {
            readPast = true;
            return 0;
        }
        // A read that starts inside the page but asks for more is cut to what is left: at position
        // 8 of 10 bytes, a request for 100 gives 2.
        const int64_t got = std::min<int64_t>(n, int64_t(text_.size()) - pos);
        std::copy_n(text_.data() + pos, got, buf);
        bytesRead += got;
        return got;
    }
    bool readPast = false;
    // Counts the bytes handed out, not those asked for, so a large request near the end adds only
    // what was left.
    int64_t bytesRead = 0;

  private:
    std::string text_;
};

// A page of any length made of one piece repeated, never held whole.
class EndlessSource : public ListerSource {
  public:
    EndlessSource(std::string piece, int64_t length) : piece_(std::move(piece)), length_(length) {}
    int64_t Length() override { return length_; }
    // The byte at a position depends on that position alone, so reads may come in any order or
    // overlap. With a piece of 30 bytes, position 31 gives piece_[1]. The piece must not be empty,
    // as its size is the divisor.
    int64_t ReadAt(int64_t pos, uint8_t *buf, int64_t n) override {
        // Beyond the end the difference is negative and is raised to 0, so such a read gives
        // nothing instead of a negative count.
        const int64_t got = std::max<int64_t>(0, std::min(n, length_ - pos));
        for (int64_t i = 0; i < got; ++i)
            buf[i] = uint8_t(piece_[size_t((pos + i) % int64_t(piece_.size()))]);
        bytesRead += got;
        return got;
    }
    int64_t bytesRead = 0;

  private:
    std::string piece_;
    int64_t length_;
};

// Converts through a temporary file as the viewer does; the text and the
// result.
struct Converted {
    // The length of the text in bytes, or a negative code: the tests below expect -1 for a page
    // without a body, -2 when the head ended but no body came, and -3 when the text could not be
    // written.
    int64_t result;
    std::string text;
    HtmlLinks links;
};

Converted ConvertPage(ListerSource &source, int retry = 0, bool braces = true,
                      const std::function<bool()> &stop = {}) {
    // mkstemp writes the final name into this array, so it can't be a string literal. The file is
    // unlinked while still open: it stays usable through the descriptor and is gone once that is
    // closed, even when an expectation fails in between.
    char name[] = "/tmp/htmltotextXXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::unlink(name);
    Converted c;
    c.result = HtmlToText(source, fd, retry, braces, c.links, stop);
    // The size comes from the file itself and not from the result, so a page that ends with a
    // negative code still shows what text it wrote. A failed lseek gives -1, which the next line
    // turns into an empty text.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    c.text.resize(size_t(std::max<off_t>(0, size)));
    // pread takes its own offset, so it doesn't matter that the file position now stands at the
    // end.
    EXPECT_EQ(::pread(fd, c.text.data(), c.text.size(), 0), ssize_t(c.text.size()));
    ::close(fd);
    return c;
}

// For pages held in memory; besides converting, it checks that no read started beyond the page, so
// the tests that call it needn't.
Converted Convert(const std::string &page, int retry = 0, bool braces = true) {
    PageSource source(page);
    Converted c = ConvertPage(source, retry, braces);
    EXPECT_FALSE(source.readPast);
    return c;
}

// The title holds a "t" that belongs to the head, so a converter that let the head through would
// show it in the text of each case.
std::string Body(const std::string &inside) {
    return "<html><head><title>t</title></head><body>" + inside + "</body></html>";
}

TEST(HtmlToText, PagesGiveTheirText) {
    const struct {
        const char *name;
        std::string page;
        std::string text;
    } cases[] = {
        {"blanks collapse", Body("  Hello \n\t  world  "), "Hello world "},
        {"head is left out", "<html><head><title>T</title></head><body>x</body>", "x"},
        {"paragraphs", Body("one<p>two<p>three"), "one\r\n\r\ntwo\r\n\r\nthree"},
        {"br and hr", Body("a<br>b<hr>c"), "a\r\nb\r\n" + std::string(36, '-') + "\r\nc"},
        {"headings", Body("<h1>Title</h1>text"), "Title\r\ntext"},
        {"div", Body("a<div>b</div>c"), "a\r\nb\r\nc"},
        {"unordered list", Body("<ul><li>one<li> two</ul>after"), "  * one\r\n  * two\r\nafter"},
        {"lists in lists", Body("<ul><li>item<ol start=3><li>a<li>b</ol></ul>"),
         "  * item\r\n    3. a\r\n    4. b\r\n"},
        {"ordered list without start", Body("<ol><li>x<li>y</ol>"), "  1. x\r\n  2. y\r\n"},
        {"table cells", Body("<table><tr><td>a<td>b<tr><td>c<td>d</table>z"), "a  b\r\nc  d\r\nz"},
        {"definition list", Body("<dl><dt>term<dd>meaning</dl>"), "term meaning"},
        {"pre keeps blanks", Body("<pre>a  b\n  c</pre>d"), "a  b\n  c\r\nd"},
        {"script and comment", Body("a<script>if (a < b) x = '<a href=y>';</script>b<!-- c -->d"),
         "abd"},
        {"entities", Body("&lt;&gt;&amp;&quot;&tilde;&Auml;&Auml&auml;&nbsp;x"),
         "<>&\"~\xC3\x84\xC3\x84\xC3\xA4 x"},
        {"numeric entities", Body("&#65;&#x41;&#X42;&#8211;&#8364;&#150;&#;&#x;"),
         "AAB\xE2\x80\x93\xE2\x82\xAC\xE2\x80\x93&#;&#x;"},
        {"unknown entity stays", Body("&bogus; &amp"), "&bogus; &"},
        {"images", Body("<img alt=\"Logo\"><img src=a/b.gif><img alt=.>"), "[Logo]"},
        {"image in a link", Body("<a href=x.html><img src=pics/dog.png></a>"), "{[dog.png]}"},
        {"link braces", Body("see <a href=\"b.html\">there</a>."), "see {there}."},
        {"frames", "<frameset><frame name=top src=t.html><frame src=dir/m.html></frameset>",
         "{top}\r\n{m.html}\r\n"},
        {"area", Body("<map><area href=a/x.html alt=X><area href=y/z.htm></map>"), "{X}{z.htm}"},
        {"single quotes", Body("<a href='q.html'>q</a>"), "{q}"},
        {"broken tag at the end", Body("text") + "<a href=\"x", "text{}"},
        {"unclosed comment", Body("a<!-- never ends"), "a"},
        // A tag ends the blank run before it: the blank after it counts again.
        {"stray ampersand and less", Body("a & b <> c"), "a & b  c"},
        {"zero bytes are blanks", Body(std::string("a\0b", 3)), "a b"},
        {"latin-1 page", Body("caf\xE9"), "caf\xC3\xA9"},
    };
    for (const auto &c : cases) {
        const Converted got = Convert(c.page);
        EXPECT_EQ(got.text, c.text) << c.name;
        // Only the frames case has no "<body". Its text is still compared above, though the result
        // is -1, because the frame links are written before the missing body is known.
        if (c.page.find("<body") != std::string::npos)
            EXPECT_EQ(got.result, int64_t(got.text.size())) << c.name;
        else
            EXPECT_EQ(got.result, -1) << c.name; // no body: the viewer tries again
    }
}

// The offsets are bytes in the converted text "x {one} y {two}z": the first link starts at 2 and
// is 5 long with its braces, the second starts at 10, and the "z" of the last anchor is at 15.
TEST(HtmlToText, LinksAndAnchorsAreRecordedWhereTheirTextIs) {
    const Converted c = Convert(Body("<a name=\"#top\"></a>x <a href=\"b.html#s\">one</a> y "
                                     "<a href=\"http://h/?a=1&amp;b=2\">two</a><a name=end>z</a>"));
    EXPECT_EQ(c.text, "x {one} y {two}z");
    ASSERT_EQ(c.links.links.size(), 2u);
    EXPECT_EQ(c.links.links[0].target, "b.html#s");
    EXPECT_EQ(c.text.substr(size_t(c.links.links[0].start), size_t(c.links.links[0].length)),
              "{one}");
    // The target is stored with its entities decoded, "&amp;" as "&", ready to be followed.
    EXPECT_EQ(c.links.links[1].target, "http://h/?a=1&b=2");
    ASSERT_EQ(c.links.anchors.size(), 2u);
    // The page says name="#top"; the leading "#" is dropped, so the anchor is found by its bare
    // name.
    EXPECT_EQ(c.links.anchors[0].name, "top");
    EXPECT_EQ(c.links.anchors[0].pos, 0);
    EXPECT_EQ(c.links.anchors[1].name, "end");
    EXPECT_EQ(c.text.substr(size_t(c.links.anchors[1].pos)), "z");
    // The lookup ignores case and gives a pointer into the anchors list itself, or null when there
    // is no such name.
    EXPECT_EQ(c.links.FindAnchor("END"), &c.links.anchors[1]);
    EXPECT_EQ(c.links.FindAnchor("nowhere"), nullptr);
    // Hit tests over the text.
    const int64_t one = c.links.links[0].start, two = c.links.links[1].start;
    // A link covers its braces, and its end is exclusive: offset 6 is the closing brace and still
    // hits, offset 7 is the blank after it and gives -1.
    EXPECT_EQ(c.links.LinkAt(one), 0);
    EXPECT_EQ(c.links.LinkAt(one + 4), 0);
    EXPECT_EQ(c.links.LinkAt(one + 5), -1);
    EXPECT_EQ(c.links.LinkAt(two + 1), 1);
    EXPECT_EQ(c.links.LinkAt(0), -1);
    // The answer is an index into the links. When no link starts at or after the offset it is the
    // number of links, here 2, so a caller must compare it with the size before using it.
    EXPECT_EQ(c.links.FirstLinkAtOrAfter(0), 0u);
    EXPECT_EQ(c.links.FirstLinkAtOrAfter(one + 5), 1u);
    EXPECT_EQ(c.links.FirstLinkAtOrAfter(int64_t(c.text.size())), 2u);

    // Without braces the text is the link's text alone.
    const Converted plain = Convert(Body("<a href=b.html>one</a>"), 0, false);
    EXPECT_EQ(plain.text, "one");
    ASSERT_EQ(plain.links.links.size(), 1u);
    EXPECT_EQ(plain.links.links[0].length, 3);
}

// The caller picks the retry from the first result: -2 leads to retry 1, which starts after the
// head, and -1 leads to retry 2, which starts at the beginning of the page.
TEST(HtmlToText, PagesWithoutABodyAreTriedAgain) {
    // The end of the head but no body: -2, and retry 1 takes the rest.
    const std::string headOnly = "<html><head><title>x</title></head>after <b>head</b>";
    Converted first = Convert(headOnly);
    EXPECT_EQ(first.result, -2);
    EXPECT_EQ(first.text, "");
    Converted second = Convert(headOnly, 1);
    EXPECT_EQ(second.text, "after head");
    EXPECT_EQ(second.result, int64_t(second.text.size()));
    // A fragment: -1, and retry 2 takes everything.
    const std::string fragment = "just <i>some</i> text";
    EXPECT_EQ(Convert(fragment).result, -1);
    EXPECT_EQ(Convert(fragment, 2).text, "just some text");
}

// DecodeEntity leaves the position on the last character it used, not behind it, so a loop's own
// increment moves on. In "&Auml;x" that is the semicolon at 5, in "&Aumlx" the "l" at 4. An
// unknown name gives "&" and leaves the position at 0, so the rest is read as plain text.
TEST(HtmlToText, EntitiesAndAttributes) {
    const struct {
        std::string text;
        std::string decoded;
        size_t last; // where the pointer ends
    } entities[] = {
        {"&Auml;x", "\xC3\x84", 5}, {"&Aumlx", "\xC3\x84", 4},   {"&#65;", "A", 4},
        {"&#x41", "A", 4},          {"&nbsp;", " ", 5},          {"&yuml;", "\xC3\xBF", 5},
        {"&unknown;", "&", 0},      {"&#99999999999;", "-", 13}, {"&#0;", " ", 3},
        {"&amp;amp;", "&", 4},
    };
    // "&amp;amp;" gives one "&" and stops at 4: what follows is not decoded a second time. A
    // number too large for a character gives "-", and number 0 gives a blank.
    for (const auto &e : entities) {
        size_t pos = 0;
        EXPECT_EQ(DecodeEntity(e.text, pos), e.decoded) << e.text;
        EXPECT_EQ(pos, e.last) << e.text;
    }
    // An attribute may be asked for with or without its "=". The name has to match whole: "src="
    // must skip data-src and find "yes". A missing attribute gives an empty value, and an unclosed
    // quote gives the rest of the tag.
    const struct {
        const char *tag;
        const char *name;
        const char *value;
    } attributes[] = {
        {"<a href=\"x y.html\">", "href", "x y.html"},
        {"<a HREF = x.html>", "href", "x.html"},
        {"<a href=x.html>", "href", "x.html"},
        {"<a name=top href=y>", "name=", "top"},
        {"<img data-src=no src=yes>", "src=", "yes"},
        {"<a title=\"x\" href='q'>", "href", "q"},
        {"<a href=\"unterminated", "href", "unterminated"},
        {"<a>", "href", ""},
        {"<ol start=7>", "start=", "7"},
    };
    for (const auto &a : attributes)
        EXPECT_EQ(GetTagAttribute(a.tag, a.name), a.value) << a.tag;
    // Values are cut at 1,023 bytes, however long the tag is.
    EXPECT_EQ(GetTagAttribute("<a href=" + std::string(5000, 'x') + ">", "href").size(), 1023u);
}

// Inline text where the conversion and w3m's agree: blanks, entities and
// line breaks.
TEST(HtmlToText, InlineTextAgreesWithW3m) {
    if (qvtest::Shell("command -v w3m").empty())
        GTEST_SKIP() << "w3m is not installed";
    const std::string dir = qvtest::MakeTempDir("htmlw3m");
    const char *pages[] = {
        "Hello   <b>big</b>\n   world",
        "a &lt; b &amp;&amp; c &gt; d",
        "caf&eacute; &Auml;rger &uuml;ber &copy; &#8211; &#x263A;",
        "line one<br>line two<br>line three",
    };
    for (const char *inside : pages) {
        qvtest::WriteFile(dir + "/p.html", "<html><body>" + std::string(inside) + "</body></html>");
        // The width of 500 columns keeps w3m from wrapping these short lines. sed then strips
        // trailing blanks and drops empty lines, since the two programs may differ there; the loop
        // below does the same to our text.
        std::string w3m = qvtest::Shell("w3m -dump -T text/html -O UTF-8 -cols 500 '" + dir +
                                        "/p.html' | sed -e 's/[[:space:]]*$//' -e '/^$/d'");
        std::string ours = Convert("<html><body>" + std::string(inside) + "</body></html>").text;
        std::string lines;
        for (size_t at = 0; at < ours.size();) {
            size_t end = ours.find("\r\n", at);
            // On the last line no break is found, and npos as the length takes the rest of the
            // text.
            std::string line = ours.substr(at, end == std::string::npos ? end : end - at);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty())
                lines += line + "\n";
            at = end == std::string::npos ? ours.size() : end + 2;
        }
        if (!lines.empty())
            lines.pop_back(); // the shell's output ends without its last line end
        EXPECT_EQ(lines, w3m) << inside;
    }
    qvtest::RemoveTree(dir);
}

// Hostile pages: every one ends, stays bounded and never reads past its data.
TEST(HtmlToText, HostilePagesEndAndStayBounded) {
    // Most of these repeat one opening character or tag that is not closed, which would cost the
    // most if each one started a new search to the end of the page.
    const std::string damaged[] = {
        std::string(300000, '<'),
        "<body>" + std::string(300000, '&'),
        "<body><a href=\"" + std::string(300000, 'x'),
        "<body><!--" + std::string(300000, '-'),
        "<body>" + std::string(100000, '\0'),
        "<body><script>" + std::string(200000, '<') + "</script>after",
        "<body>" + std::string(70000, ' ') + "<a href=x>" + std::string(20000, 'y'),
        "<body><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol>"
        "<ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><ol><li>deep"
        "</ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol>"
        "</ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol></ol>"
        "</ol></ol></ol></ol></ol><li>x",
    };
    for (const std::string &page : damaged) {
        PageSource source(page);
        const Converted c = ConvertPage(source);
        EXPECT_FALSE(source.readPast);
        // The page may be read once, plus 65,536 bytes. A converter that went back over its input
        // for each broken tag would soon exceed this.
        EXPECT_LE(source.bytesRead, int64_t(page.size()) + 65536);
        // Text can be longer than its source, as when one Latin-1 byte becomes two in UTF-8; the
        // factor of 4 and the 100 bytes leave room for that while still catching runaway output.
        EXPECT_LE(c.text.size(), page.size() * 4 + 100);
        for (const ListerLink &l : c.links.links)
            EXPECT_LE(l.start + l.length, int64_t(c.text.size()));
    }
    // Random tag soup, fed through the converter whole.
    std::mt19937 rng(46);
    // The pieces are halves of tags, quotes and entities, so that joining them at random leaves
    // many unclosed or wrongly nested.
    const char *pieces[] = {"<a href=",  "\"",        "'",      ">",          "<",
                            "</a>",      "&",         "#",      "x",          ";",
                            "<!--",      "-->",       "<li>",   "<ol start=", "9",
                            " ",         "\n",        "<pre>",  "</pre>",     "<script>",
                            "</script>", "<img alt=", "<body>", "&#",         "&Auml"};
    for (int round = 0; round < 200; ++round) {
        std::string page;
        // From 0 to 399 pieces, so an empty page can come up too; the retry below is drawn from 0,
        // 1 and 2.
        const int n = int(rng() % 400);
        for (int i = 0; i < n; ++i)
            page += pieces[rng() % std::size(pieces)];
        PageSource source(page);
        const Converted c = ConvertPage(source, int(rng() % 3));
        EXPECT_FALSE(source.readPast);
        for (const ListerLink &l : c.links.links)
            EXPECT_LE(l.start + l.length, int64_t(c.text.size()));
    }
}

TEST(HtmlToText, AnEndlessPageIsCutAtTheLimitAndSaysSo) {
    // 200 MB of links: only the first kHtmlInputLimit bytes are read.
    EndlessSource source("<body><a href=x.html>link</a> ", int64_t(200) << 20);
    const Converted c = ConvertPage(source);
    EXPECT_LE(source.bytesRead, kHtmlInputLimit + 65536 + 1); // the head, the page, one byte more
    EXPECT_GE(source.bytesRead, kHtmlInputLimit);
    EXPECT_GT(c.result, 0);
    // The limit appears as a number in the text, so the reader is told that the page was cut.
    EXPECT_NE(c.text.find(std::to_string(kHtmlInputLimit)), std::string::npos);
    // Each 30-byte piece gives about 7 bytes of text, "{link} ", so the text stays well below the
    // limit even with the notice added.
    EXPECT_LT(c.text.size(), size_t(kHtmlInputLimit));
    EXPECT_GT(c.links.links.size(), 1000u);
}

TEST(HtmlToText, StopEndsTheConversionWithTheTextMadeSoFar) {
    EndlessSource source("<body><p>paragraph ", int64_t(32) << 20);
    int asked = 0;
    // The first question is answered with no, so some of the page is converted; the second with
    // yes. The count of 2 below shows that the converter doesn't ask again after that.
    const Converted c = ConvertPage(source, 0, true, [&] { return ++asked >= 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_LT(source.bytesRead, int64_t(32) << 20);
    EXPECT_GT(c.result, 0);
    // The text made before the stop has reached the file in full: the result equals what is found
    // there.
    EXPECT_EQ(c.result, int64_t(c.text.size()));
}

TEST(HtmlToText, AFullDiskIsAnErrorNotAShortText) {
    // Writes to /dev/full fail with "no space left on device". HtmlToText is called directly
    // because ConvertPage would give it a temporary file of its own.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    PageSource source(Body(std::string(100000, 'x')));
    HtmlLinks links;
    EXPECT_EQ(HtmlToText(source, full, 0, true, links), -3);
    ::close(full);
}

} // namespace
