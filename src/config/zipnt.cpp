// ZIP-NT builds by their contents (zipnt.h).
#include "config/zipnt.h"

#include "platform/core/fsposix.h"

namespace {

// The known builds: the block sum, the length, and what they are.
struct KnownBuild {
    uint32_t sum;
    uint64_t length;
    ZipNtKind kind;
    int variant;
};
constexpr KnownBuild kBuilds[] = {
    {0x03AF15B8, 91136, ZipNtKind::Usable, 3},     {0x32C6FA71, 112128, ZipNtKind::Usable, 1},
    {0x233272DD, 104448, ZipNtKind::Later, 2},     {0x2CFE1F8D, 108032, ZipNtKind::Later, 2},
    {0x03AF2BE4, 91136, ZipNtKind::NeedsPatch, 3}, {0x32C70847, 112128, ZipNtKind::NeedsPatch, 1},
};
// Larger files are none of the builds and are not read.
constexpr uint64_t kLongestBuild = 112128;

} // namespace

uint32_t ZipNtChecksum(const std::string &data) {
    uint32_t sum = 0;
    for (size_t i = 0; i < data.size(); ++i)
        sum += uint32_t(i % 1024 + 1) * uint32_t(static_cast<unsigned char>(data[i]));
    return sum;
}

ZipNtBuild ClassifyZipNt(uint32_t sum, uint64_t length) {
    for (const KnownBuild &b : kBuilds)
        if (b.sum == sum && b.length == length)
            return {b.kind, b.variant};
    return {};
}

ZipNtBuild IdentifyZipNt(const std::string &linuxPath) {
    FsStat st;
    if (linuxPath.empty() || FsStatPath(linuxPath, st) != 0 || !st.isRegular)
        return {ZipNtKind::Unreadable, 0};
    if (st.size > kLongestBuild)
        return {};
    std::string data;
    if (FsReadFile(linuxPath, data) != 0)
        return {ZipNtKind::Unreadable, 0};
    return ClassifyZipNt(ZipNtChecksum(data), data.size());
}
