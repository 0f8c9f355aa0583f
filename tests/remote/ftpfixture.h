// What the FTP client tests share: random file content, and a fixture with
// a private folder (server tree in srv/), a client that logs into log_, and
// the local clock set to UTC.
#pragma once

#include "platform/core/fsposix.h"
#include "remote/morvaftp.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qvtest {

// The names in a folder, sorted (no "." or "..").
inline std::vector<std::string> FolderNames(const std::string &dir) {
    std::vector<std::string> names;
    FsDir d;
    if (d.Open(dir) != 0)
        return names;
    FsDirEntry e;
    while (d.Next(e))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// A client logged on to `host` ("address:port") as alice, giving up on a
// silent server after 5 seconds and asking nothing; null when the log-on failed.
inline std::unique_ptr<TMorvaFtp> LoggedOnClient(const std::string &host) {
    auto t = std::make_unique<TMorvaFtp>();
    t->hostname = host;
    t->username = "alice";
    t->password = "secret";
    t->UnattendedMode = true;
    t->SetTimeouts(5000, 5000, 5000);
    if (t->Connect() != CONNECT_OK)
        return nullptr;
    return t;
}

class FtpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        root_ = MakeTempDir("qv-ftpc");
        ASSERT_FALSE(root_.empty());
        UsePrivateFolders(root_);
        // The servers' own users read the tree.
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/srv").c_str(), 0755), 0);
    }
    void TearDown() override { RemoveTree(root_); }
    // A client that gives up on a silent server after 5 seconds, asks
    // nothing, and dates listing lines as if today were 17 December 2026.
    std::unique_ptr<TMorvaFtp> Client(const std::string &host, const std::string &user) {
        auto t = std::make_unique<TMorvaFtp>();
        t->hostname = host;
        t->username = user;
        t->password = "secret";
        t->UnattendedMode = true;
        t->SetTimeouts(5000, 5000, 5000);
        t->SetListingClock([] { return ListingToday{2026, 12, 17}; });
        t->OnStatusMessage = [this](TProtoFtp &, const std::string &l) { log_.push_back(l); };
        return t;
    }
    // How many log lines hold `text`.
    size_t Logged(const std::string &text) const {
        size_t n = 0;
        for (const std::string &l : log_)
            n += l.find(text) != std::string::npos;
        return n;
    }

    std::string root_;
    std::vector<std::string> log_;
};

} // namespace qvtest
