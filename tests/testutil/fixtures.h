// The third-party sample archives, read in place from beside the checkout
// (QV_FIXTURES_DIR; the environment variable of that name points elsewhere).
// A clone without them skips the tests that read them, each with one line
// naming the folder; CI requires them (.ci/run).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace qvtest {

inline std::string FixturesDir() {
    const char *set = std::getenv("QV_FIXTURES_DIR");
    return set && *set ? set : QV_FIXTURES_DIR;
}

// The folder of the sample archives.
inline std::string SampleArchives() {
    return FixturesDir() + "/archives";
}

// The same, for tests that name it often.
inline const std::string kFixtures = SampleArchives();

inline bool HaveSampleArchives() {
    struct stat st {};
    return ::stat(SampleArchives().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace qvtest

// Skips the test when the sample archives are not there.
#define QV_NEEDS_SAMPLE_ARCHIVES()                                                                 \
    do {                                                                                           \
        if (!qvtest::HaveSampleArchives())                                                         \
            GTEST_SKIP() << "no sample archives in " << qvtest::SampleArchives();                  \
    } while (0)
