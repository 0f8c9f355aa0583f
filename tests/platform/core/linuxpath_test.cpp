/*
 * Pins down how paths are split into parent and leaf and joined again, purely as strings: trailing
 * slashes are dropped, a bare name has the parent "." and ".." is an ordinary leaf.
 */
#include "platform/core/linuxpath.h"

#include <gtest/gtest.h>

namespace {

TEST(LinuxPath, ParentLeafAndJoin) {
    struct Case {
        const char *path, *parent, *leaf;
    } cases[] = {
        {"/a/b", "/a", "b"},   {"/a/b/", "/a", "b"},
        {"/a//", "/", "a"},    {"/a", "/", "a"},
        {"/", "/", ""},        {"//", "/", ""},
        {"name", ".", "name"}, {"dir/name with blanks.x", "dir", "name with blanks.x"},
        {"/a/..", "/a", ".."}, {"/tmp/.qvren-x", "/tmp", ".qvren-x"},
        {"", ".", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LinuxParentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(LinuxLeafOf(c.path), c.leaf) << c.path;
    }
    // The root already ends in a slash, so no second one is added.
    EXPECT_EQ(LinuxJoin("/", "x"), "/x");
    EXPECT_EQ(LinuxJoin("/a", "x"), "/a/x");
    EXPECT_EQ(LinuxJoin(".", "x"), "./x");
    // Joining a parent and a leaf gives the path back.
    for (const char *p : {"/a/b", "/a", "/tmp/x y"})
        EXPECT_EQ(LinuxJoin(LinuxParentOf(p), LinuxLeafOf(p)), p);
}

} // namespace
