// Linux paths (see linuxpath.h).
#include "platform/core/linuxpath.h"

#include <filesystem>

namespace {

std::string_view WithoutTrailingSlashes(std::string_view p) {
    // Stopping at one character keeps the root: "//" is cut to "/", not to nothing.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    return p;
}

} // namespace

std::string LinuxParentOf(std::string_view path) {
    std::string_view p = WithoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // The only slash left is the root's, as in "/a", where substr(0, 0) would give an empty
    // string.
    if (slash == 0)
        return "/";
    return std::string(p.substr(0, slash));
}

std::string LinuxLeafOf(std::string_view path) {
    std::string_view p = WithoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string LinuxJoin(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out != "/")
        out += '/';
    out += name;
    return out;
}

std::string LinuxNormalize(std::string_view path) {
    // A trailing "/" survives: "/a/b/" stays as it is, and "/a/b/.." becomes "/a/".
    return std::filesystem::path(path).lexically_normal().string();
}
