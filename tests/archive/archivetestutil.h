// What the archive tests share: the expected listings of the sample
// archives, listing a whole archive, CRC-32 of data, a progress window that
// records (and may stop) what an unpacker reports.
#pragma once

#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/builtinreaders.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "testutil/sandbox.h"

#include "platform/core/winmsg.h"
#include "shared/crcutil.h"
#include "testutil/fixtures.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qvarc {

struct Expected {
    std::string name; // with "\\"
    uint64_t size = 0;
    uint32_t crc = 0;
    std::string method, flags;
};

// Archive file name -> entries, from expected_listings.tsv, for the samples
// in the folder `format` ("zip", "tar", ...).
inline std::map<std::string, std::vector<Expected>> ExpectedListings(const std::string &format) {
    std::map<std::string, std::vector<Expected>> all;
    std::ifstream in(qvtest::SampleArchives() + "/expected_listings.tsv");
    std::string line;
    const std::string prefix = format + "/";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string part;
        while (std::getline(ss, part, '\t'))
            f.push_back(part);
        if (f.size() < 4)
            continue;
        Expected e;
        e.name = f[1];
        for (char &c : e.name)
            if (c == '/')
                c = '\\';
        e.size = f[2].empty() ? 0 : std::stoull(f[2]);
        e.crc = f[3].empty() ? 0 : uint32_t(std::stoul(f[3], nullptr, 16));
        e.method = f.size() > 4 ? f[4] : std::string();
        e.flags = f.size() > 5 ? f[5] : std::string();
        all[f[0].substr(prefix.size())].push_back(e);
    }
    return all;
}

inline std::vector<ArchiveEntry> List(const std::string &archive, ListingResult *last = nullptr) {
    std::vector<ArchiveEntry> out;
    ArchiveListingPtr listing;
    ArchiveEntry e;
    ListingResult r = OpenArchiveListing(archive, listing, e);
    while (r == LISTING_ENTRY && out.size() < 1000000) {
        out.push_back(e);
        r = NextArchiveEntry(listing, e);
    }
    CloseArchiveListing(listing);
    if (last != nullptr)
        *last = r;
    return out;
}

inline uint32_t Crc(const std::string &data) {
    return ~UpdateCrc32(data.data(), data.size(), 0xFFFFFFFFu);
}

// A tree of text, random, repetitive and empty files below root/src for
// archives made by the packers.
inline void MakeSourceTree(const std::string &root) {
    int status = 0;
    qvtest::Shell("cd '" + root +
                      "' && mkdir -p src/sub/deeper && seq 1 30000 > src/a.txt && "
                      "head -c 40000 /dev/urandom > src/sub/r.bin && : > src/empty && "
                      "yes 'the same line again' | head -c 200000 > src/sub/deeper/rep.txt && "
                      "(seq 1 5000; head -c 20000 /dev/urandom | od -An -tx1) > src/mixed.txt",
                  &status);
    ASSERT_EQ(status, 0);
}

// Records the percentages an unpacker sends and answers "cancelled" to
// `stopAt`, reading and writing the 32-bit value of the progress protocol
// as the real progress window does (percent in the low word, 0xFFFF there
// when cancelled).
struct PercentWindow : MessageTarget {
    std::vector<int> seen;
    unsigned controlId = 0;
    int stopAt = -2;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_COMMAND)
            return 0;
        controlId = unsigned(wParam);
        auto *value = reinterpret_cast<int32_t *>(lParam);
        const int percent = int16_t(*value & 0xFFFF);
        seen.push_back(percent);
        if (percent == stopAt)
            *value = int32_t((uint32_t(*value) & 0xFFFF0000u) | 0xFFFFu);
        return 0;
    }
};

// A private folder per test with the program's readers registered.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-arc");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        RegisterBuiltinArchiveReaders();
        ClearDialogAnswers();
    }
    void TearDown() override {
        SetEscapeTest(nullptr);
        UnregisterBuiltinArchiveReaders();
        ClearDialogAnswers();
        qvtest::RemoveTree(root_);
    }
    std::string Program(const std::string &rel) { return LinuxToProgram(root_ + "/" + rel); }
    std::string File(const std::string &name, const std::string &content) {
        qvtest::WriteFile(root_ + "/" + name, content);
        return Program(name);
    }
    // Unpacks every entry of `archive` below `folder` through the reader's
    // unpacker, as unpacking a whole panel does; the results by name.
    std::map<std::string, int> UnpackAll(const std::string &archive, const std::string &folder) {
        std::map<std::string, int> results;
        for (const ArchiveEntry &e : List(archive)) {
            const ArchiveReader *reader = FindArchiveReader(e.type);
            const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
            if (reader == nullptr || reader->Unpacker() == nullptr || dest.empty()) {
                results[e.name] = kNoUnpacker;
                continue;
            }
            results[e.name] = reader->Unpacker()(archive, dest, e.attributes, e.headerOffset, 0, 0);
        }
        return results;
    }
    static constexpr int kNoUnpacker = -100;
    std::string root_;
};

} // namespace qvarc
