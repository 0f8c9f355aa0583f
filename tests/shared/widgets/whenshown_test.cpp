// WhenShown (testutil.h): a window a test waits for and that never comes
// fails the test, at the ceiling or when the test ends.
#include "testutil.h"

#include <QDialog>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run only by the last test below, in a process of its own: it must fail.
TEST(WhenShownFault, DISABLED_AWindowThatNeverComes) {
    WhenShown<QDialog>([](QDialog *d) { d->reject(); });
}

TEST(WhenShown, AnswersTheWindowOnceItIsShown) {
    bool answered = false;
    WhenShown<QDialog>([&](QDialog *d) {
        answered = true;
        d->reject();
    });
    QDialog d;
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_TRUE(answered);
}

TEST(WhenShown, AWindowNotShownWithinTheCeilingFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            WhenShown<QDialog>([](QDialog *) {}, 50);
            Pump(500);
        },
        "was not shown within");
}

TEST(WhenShown, AWindowThatNeverComesFailsTheTestWhenItEnds) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string cmd = "'" + std::string(self, size_t(n)) +
                            "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=WhenShownFault.DISABLED_AWindowThatNeverComes 2>&1";
    FILE *f = ::popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, got);
    const int status = ::pclose(f);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find("was never shown while the test ran"), std::string::npos) << out;
    EXPECT_NE(out.find("[  FAILED  ] WhenShownFault.DISABLED_AWindowThatNeverComes"),
              std::string::npos)
        << out;
}

} // namespace
