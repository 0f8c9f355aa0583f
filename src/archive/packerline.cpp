// What the formats' packer lines share (see packerline.h).
#include "archive/packerline.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// An entry as listed ("\"-separated, a directory with a trailing "\") in
// the packers' "/" form; `isDir` tells whether it was a directory.
std::string EntryToSlashes(const std::string &entry, bool &isDir) {
    std::string s = entry;
    std::replace(s.begin(), s.end(), '\\', '/');
    isDir = !s.empty() && s.back() == '/';
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

bool IsPackingAction(PackerAction a) {
    return a == PackerAction::Add || a == PackerAction::Move;
}

bool IsPlainPackerName(std::string_view name, bool listLine) {
    if (name.empty() || name.front() == '/')
        return false;
    if (name.find('\0') != std::string_view::npos)
        return false;
    if (listLine && name.find_first_of("\r\n") != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string NotASwitch(const std::string &name) {
    return name[0] == '-' ? "./" + name : name;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string NoSlash(std::string name) {
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

std::vector<std::string> NamesToPack(const PackerJob &job, bool walk) {
    std::vector<std::string> out;
    for (const std::string &name : job.names) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::path(job.folder) / name;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(full, ec))) {
            out.push_back(name);
            continue;
        }
        if (job.recurse && !walk) {
            out.push_back(name + "/");
            continue;
        }
        std::vector<std::string> files;
        const auto take = [&](const std::filesystem::directory_entry &e) {
            std::error_code fec;
            if (e.is_regular_file(fec) && !e.is_symlink(fec))
                files.push_back(name + "/" + e.path().lexically_relative(full).string());
        };
        if (job.recurse)
            for (std::filesystem::recursive_directory_iterator it(full, ec), end; !ec && it != end;
                 it.increment(ec))
                take(*it);
        else
            for (std::filesystem::directory_iterator it(full, ec), end; !ec && it != end;
                 it.increment(ec))
                take(*it);
        std::sort(files.begin(), files.end());
        out.insert(out.end(), files.begin(), files.end());
    }
    return out;
}

int PackerLineBuilder::Entries(std::vector<Entry> &out, bool listLines) const {
    for (const std::string &e : job.names) {
        Entry entry;
        entry.name = EntryToSlashes(e, entry.dir);
        if (!IsPlainPackerName(entry.name, listLines))
            return kTextNotPlainName;
        out.push_back(entry);
    }
    return 0;
}
