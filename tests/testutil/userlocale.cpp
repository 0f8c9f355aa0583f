// Every test program takes its locale from the environment before any test
// runs, as the program does when its application object starts: character
// classes, case mapping and number formats then behave as they would for a
// user with that locale. A locale that LC_ALL asks for but that is not
// installed ends the run, instead of leaving the tests in the C locale.
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

const bool kLocaleTaken = [] {
    if (std::setlocale(LC_ALL, "") == nullptr) {
        const char *wanted = std::getenv("LC_ALL");
        if (wanted != nullptr && *wanted != '\0') {
            std::fprintf(stderr,
                         "the locale %s is not installed (bash tools/qv test generates it)\n",
                         wanted);
            std::exit(1);
        }
    }
    return true;
}();

} // namespace
