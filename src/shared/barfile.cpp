// Reading and changing bar files; see barfile.h.
#include "shared/barfile.h"

#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstdlib>

namespace {

// Reads the buttons of a bar file through the settings functions and changes them through a
// scratch copy. Each changing function builds a BarEdit, which copies the current file, sends its
// edits to the copy and replaces the bar file only in Commit. Until then the bar file keeps its
// old content, so inserting and removing can read old buttons from it while writing their new
// positions to the copy. A failed step makes the edit ignore later ones and Commit return false.
constexpr const char *kSection = "Buttonbar";
// Reading and writing a button both loop over this list. A new id also needs its own case in
// Field, whose default would direct it to `iconic`, and in KeyText, whose default gives an empty
// name.
constexpr int kKeyIds[] = {texts::kBarKeyButton, texts::kBarKeyCmd,  texts::kBarKeyParam,
                           texts::kBarKeyPath,   texts::kBarKeyMenu, texts::kBarKeyIconic};

std::string *Field(BarItemValues &v, int textId) {
    switch (textId) {
    case texts::kBarKeyButton:
        return &v.button;
    case texts::kBarKeyCmd:
        return &v.cmd;
    case texts::kBarKeyParam:
        return &v.param;
    case texts::kBarKeyPath:
        return &v.path;
    case texts::kBarKeyMenu:
        return &v.menu;
    default:
        return &v.iconic;
    }
}

// A scratch copy of a bar file in the private temporary folder: the edits go
// there through the settings writer, and the finished text replaces the bar
// file in one step.
class BarEdit {
  public:
    // Each early return leaves ok_ false, which turns Set into a no-op and makes Commit fail.
    explicit BarEdit(const std::string &barFile) {
        target_ = ResolveProfilePath(barFile);
        if (target_.empty())
            return;
        // A bar file that is a link keeps the link; its target gets the bars.
        FsStat st;
        if (FsLinkStatPath(target_, st) == 0 && st.isLink) {
            FsStat through;
            if (FsStatPath(target_, through) != 0 || through.brokenLink)
                return;
            // The replacement has to go to the file behind the link; done on the link's own path
            // it would put a plain file in the link's place.
            target_ = FsResolvePath(target_);
            if (target_.empty())
                return;
        }
        std::string old;
        const int err = FsReadFile(target_, old);
        // A missing file is accepted: the copy starts empty and Commit creates the bar.
        if (err != 0 && err != FS_FILE_NOT_FOUND)
            return; // rewriting a file we could not read would lose it
        const std::string dir = PrivateTempDir();
        if (dir.empty())
            return;
        int openErr = 0;
        FsFd fd = FsCreateTempFile(dir + "/BAR", scratch_, openErr);
        if (!fd)
            return;
        ok_ = FsWriteAll(fd.Get(), old.data(), old.size()) == 0;
        // Close stands first so that it runs even when the write failed; its own result counts
        // too, as a write error may only show on closing.
        ok_ = fd.Close() == 0 && ok_;
    }
    // Runs after success and failure alike, so the scratch copy does not outlive the edit.
    ~BarEdit() {
        if (!scratch_.empty())
            FsRemoveFile(scratch_);
    }
    // A copied object would share the scratch file, and the first destructor would delete it under
    // the other.
    BarEdit(const BarEdit &) = delete;
    BarEdit &operator=(const BarEdit &) = delete;

    void Set(const std::string &key, const std::string &value) {
        if (!ok_)
            return;
        if (value.empty()) {
            ok_ = WritePrivateProfileString(kSection, key.c_str(), nullptr, scratch_);
            return;
        }
        // The reader strips one pair of enclosing quotes.
        const std::string stored = value.front() == '"' ? '"' + value + '"' : value;
        // With the extra pair, the value "a b" c is stored as ""a b" c" and reads back unchanged;
        // without it, a value wholly in quotes would lose them.
        ok_ = WritePrivateProfileString(kSection, key.c_str(), stored.c_str(), scratch_);
    }
    void SetItem(int i, const BarItemValues &v) {
        // Field hands out a pointer to non-const, hence the copy. Empty members delete their keys,
        // so a default BarItemValues clears the whole button.
        BarItemValues copy = v;
        for (int id : kKeyIds)
            Set(BarKeyName(id, i), *Field(copy, id));
    }
    bool Commit() {
        if (!ok_)
            return false;
        std::string data;
        if (FsReadFile(scratch_, data) != 0)
            return false;
        return FsReplaceContent(target_, data) == 0;
    }

  private:
    std::string target_, scratch_;
    // Set to true only once the scratch copy is completely written; after that it can only fall
    // back to false.
    bool ok_ = false;
};

// The text of a key's id (the ids spelled out, so every id asked for is seen).
std::string KeyText(int textId) {
    switch (textId) {
    case texts::kBarKeyMenu:
        return TextById(texts::kBarKeyMenu);
    case texts::kBarKeyCmd:
        return TextById(texts::kBarKeyCmd);
    case texts::kBarKeyParam:
        return TextById(texts::kBarKeyParam);
    case texts::kBarKeyPath:
        return TextById(texts::kBarKeyPath);
    case texts::kBarKeyButton:
        return TextById(texts::kBarKeyButton);
    case texts::kBarKeyIconic:
        return TextById(texts::kBarKeyIconic);
    default:
        return {};
    }
}

} // namespace

// Only the first "%i" is replaced: "button%i" with 3 gives "button3". A text without it gets the
// number appended, so "cmd" gives "cmd3" and buttons still have distinct keys.
std::string BarKeyName(int textId, int i) {
    std::string name = KeyText(textId);
    const size_t at = name.find("%i");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(i));
    else
        name += std::to_string(i);
    return name;
}

// The number is passed on as the file gives it, without a range check; callers must cope with a
// negative count.
int ReadBarButtonCount(const std::string &barFile) {
    return GetPrivateProfileInt(kSection, "Buttoncount", 0, barFile);
}

BarItemValues ReadBarItem(const std::string &barFile, int i) {
    BarItemValues v;
    for (int id : kKeyIds)
        *Field(v, id) = GetPrivateProfileString(kSection, BarKeyName(id, i), "", barFile);
    return v;
}

void SplitBarIconSource(const std::string &source, std::string &file, int &index) {
    const size_t comma = source.find(',');
    file = source.substr(0, comma);
    index = 0;
    if (comma == std::string::npos)
        return;
    const std::string rest = source.substr(comma + 1);
    char *end = nullptr;
    // strtol reports overflow only through errno and does not reset it, so an old value would
    // spoil the test below. Text after the digits is ignored: "a.ico,3x" gives index 3, while
    // "a.ico,x" keeps 0.
    errno = 0;
    const long n = std::strtol(rest.c_str(), &end, 10);
    if (end != rest.c_str() && errno == 0 && n >= INT_MIN && n <= INT_MAX)
        index = int(n);
}

bool WriteBarFile(const std::string &barFile, const std::vector<BarItemValues> &items) {
    const int old = ReadBarButtonCount(barFile);
    BarEdit edit(barFile);
    edit.Set("Buttoncount", std::to_string(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        edit.SetItem(int(i + 1), items[i]);
    // With 5 old buttons and 3 new ones this clears 4 and 5; when the bar did not shrink the loop
    // does not run.
    for (int i = int(items.size()) + 1; i <= old; ++i)
        edit.SetItem(i, {});
    return edit.Commit();
}

bool InsertBarItem(const std::string &barFile, int p, const BarItemValues &item) {
    // A negative count is treated as an empty bar, so position 1 stays valid.
    const int n = std::max(0, ReadBarButtonCount(barFile));
    if (p < 1 || p > n + 1)
        return false;
    BarEdit edit(barFile);
    edit.Set("Buttoncount", std::to_string(n + 1));
    // With n = 4 and p = 2, buttons 4, 3 and 2 go to 5, 4 and 3. For p = n + 1 nothing moves and
    // the item is appended.
    for (int i = n; i >= p; --i)
        edit.SetItem(i + 1, ReadBarItem(barFile, i));
    edit.SetItem(p, item);
    return edit.Commit();
}

bool RemoveBarItem(const std::string &barFile, int p) {
    const int n = ReadBarButtonCount(barFile);
    if (p < 1 || p > n)
        return false;
    BarEdit edit(barFile);
    edit.Set("Buttoncount", std::to_string(n - 1));
    // With n = 4 and p = 2, buttons 3 and 4 go to 2 and 3, and the leftover keys of 4 are deleted
    // afterwards. Removing the last button skips the loop.
    for (int i = p; i < n; ++i)
        edit.SetItem(i, ReadBarItem(barFile, i + 1));
    edit.SetItem(n, {});
    return edit.Commit();
}
