// A time zone that a test's dates depend on, set for the length of a scope
// (child processes started meanwhile see it too) and restored afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace qvtest {

class ScopedTz {
  public:
    explicit ScopedTz(const char *tz) {
        if (const char *old = getenv("TZ"))
            old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

  private:
    std::string old_;
    bool had_ = false;
};

} // namespace qvtest
