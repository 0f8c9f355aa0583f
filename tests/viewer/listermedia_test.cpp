// Media and the pictures of an outside viewer: the length text, which names
// play as media, and the content test of pictures against files ImageMagick
// made.
#include "viewer/listermedia.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

namespace {

TEST(ListerMedia, DurationTexts) {
    const struct {
        int64_t ms;
        const char *text;
    } cases[] = {
        {0, "0:00"},          {999, "0:00"},        {1000, "0:01"},
        {61000, "1:01"},      {599999, "9:59"},     {3599999, "59:59"},
        {3600000, "1:00:00"}, {3661000, "1:01:01"}, {36000000, "10:00:00"},
        {-5, "0:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDuration(c.ms), c.text) << c.ms;
}

TEST(ListerMedia, MediaByNameAndTheMciExtensions) {
    const std::vector<std::string> mci = {"mp3", "OGG", "dat", "exe"};
    const struct {
        const char *name;
        bool media;
    } cases[] = {
        {"song.wav", true},   {"SONG.WAV", true},   {"film.avi", true},   {"tune.mid", true},
        {"tune.rmi", true},   {"x.mp3", true},      {"x.ogg", true},      {"x.Mp3", true},
        {"data.dat", false},  {"prog.exe", false},  {"notes.txt", false}, {"wav", false},
        {"dir/a.b/c", false}, {"trailing.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsListerMediaName(c.name, mci), c.media) << c.name;
    EXPECT_FALSE(IsListerMediaName("x.mp3", {}));
}

TEST(ListerMedia, PicturesOfImageMagickLookLikePictures) {
    if (qvtest::Shell("command -v convert").empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string dir = qvtest::MakeTempDir("listermedia");
    for (const char *ext : {"png", "gif", "jpg", "bmp", "tif", "pcx", "ppm", "pgm", "pbm", "psd"}) {
        const std::string path = dir + "/p." + ext;
        qvtest::Shell("convert -size 7x5 xc:red '" + path + "'");
        const std::string head = qvtest::ReadFile(path).substr(0, 512);
        ASSERT_FALSE(head.empty()) << ext;
        EXPECT_TRUE(LooksLikeImage(head, std::string("p.") + ext)) << ext;
        // BMP is read by the viewer itself, never handed over.
        EXPECT_EQ(IsOutsidePictureName(std::string("p.") + ext), std::string(ext) != "bmp") << ext;
    }
    qvtest::RemoveTree(dir);
    // Text is no picture, whatever its name; some formats count by name.
    EXPECT_FALSE(LooksLikeImage("Hello, this is plain text.\r\n", "x.jpg"));
    EXPECT_FALSE(LooksLikeImage("", "x.png"));
    EXPECT_TRUE(LooksLikeImage("", "x.wbmp"));
    EXPECT_TRUE(LooksLikeImage("anything", "x.XBM"));
    EXPECT_FALSE(IsOutsidePictureName("x.txt"));
}

} // namespace
