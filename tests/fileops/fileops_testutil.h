// Shared scaffolding of the file-operation tests: a temporary folder with its
// own settings, a progress window double that records what it is told and
// can cancel, a dialog provider that records every question and answers from
// a script, and helpers to fill the source panel.
#pragma once

#include "fileops/copymove.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fotest {

using qvtest::Shell;

inline std::string Quote(const std::string &s) {
    return "'" + s + "'";
}

// Progress window double: counts the polls of the item percent and writes the
// cancel value back from the chosen poll on.
class FakeProgress : public MessageTarget {
  public:
    HWND handle = 0;
    int polls = 0;
    int cancelAtPoll = -1; // -1: never
    int killAtPoll = -1;   // the process is killed (kill -9) at this poll; -1: never
    std::vector<std::string> texts;
    std::vector<int> percents;
    std::string action;
    bool closed = false;
    int64_t total = -1;
    std::vector<std::pair<int64_t, int64_t>> bytes; // (done before the item, item size)

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_COMMAND)
            return 0;
        switch (wParam) {
        case PC_ITEMPERCENT: {
            auto *v = reinterpret_cast<int32_t *>(lParam);
            int p = *v & 0xFFFF;
            if (p <= 100)
                percents.push_back(p);
            ++polls;
            if (killAtPoll >= 0 && polls >= killAtPoll)
                qvtest::KillSelf();
            bool cancel = cancelAtPoll >= 0 && polls >= cancelAtPoll;
            *v = cancel ? 0xFFFF : 0;
            return 0;
        }
        case PC_TEXT:
            texts.push_back(reinterpret_cast<const char *>(lParam));
            return cancelAtPoll >= 0 && polls >= cancelAtPoll;
        case PC_ACTION:
            action = reinterpret_cast<const char *>(lParam);
            return 0;
        case PC_TOTAL:
            total = *reinterpret_cast<const int64_t *>(lParam);
            return 0;
        case PC_BYTES: {
            auto *v = reinterpret_cast<const int64_t *>(lParam);
            bytes.emplace_back(v[0], v[1]);
            return 0;
        }
        case PC_CLOSE:
            closed = true;
            return 0;
        default:
            return 0;
        }
    }
};

struct Question {
    DialogKind kind;
    std::string text;
    std::vector<std::string> buttons; // a TAB in front of a caption that begins a row
    unsigned flags;
    int defaultButton = 1; // a button box's button that answers Enter
};

// Records every question; answers from the script, 2 (cancel) when it runs dry.
class ScriptedDialogs : public DialogProvider {
  public:
    std::vector<Question> asked;
    std::deque<std::pair<int, std::string>> script;

    int Ask(DialogRequest &req) override {
        asked.push_back(
            {req.kind, req.text, MarkedCaptions(req.buttons), req.flags, req.defaultButton});
        if (script.empty())
            return req.kind == DialogKind::MessageBox && (req.flags & 0x0F) == 0 ? IDOK : 2;
        auto [answer, text] = script.front();
        script.pop_front();
        if (req.kind == DialogKind::Input && answer == IDOK)
            req.input = text;
        return answer;
    }
    void Answer(int a, const std::string &text = {}) { script.emplace_back(a, text); }
    bool AskedContaining(const std::string &part) const {
        for (const Question &q : asked)
            if (q.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Whether a program the tests compare with is on the PATH.
inline bool Have(const char *program) {
    return Shell(std::string("command -v ") + program + " >/dev/null && echo yes") == "yes";
}

class FileOpsTest : public ::testing::Test {
  protected:
    std::string dir;
    FakeProgress progress;
    ScriptedDialogs dialogs;
    std::vector<std::string> mounts;

    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-fileops");
        ASSERT_FALSE(dir.empty());
        // The work files lie in `dir` itself beside these two.
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        qvtest::UseFolder("TMPDIR", dir, "tmp");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        MainIniPath = "QORVAN.INI";
        ClearDialogAnswers();
        SetDialogProvider(&dialogs);
        progress.handle = RegisterWindow(&progress);
        FileOpsHooksRef() = FileOpsHooks{};
        FileOpsHooksRef().openProgress = [this](HWND, ProgressLayout) { return progress.handle; };
        LowSpace = false;
        OperationWindow = 0;
        TemporaryCaretSelection = -1;
        ResetPanels();
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        UnregisterWindow(progress.handle);
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            Shell("umount -l " + Quote(*it) + " 2>/dev/null");
        Shell("chattr -R -i " + Quote(dir) + " 2>/dev/null; rm -rf " + Quote(dir));
        FileOpsHooksRef() = FileOpsHooks{};
    }

    std::string L(const std::string &name) const { return dir + "/" + name; }
    std::string P(const std::string &name) const { return LinuxToProgram(L(name)); }
    void Write(const std::string &name, const std::string &text) {
        qvtest::WriteFile(L(name), text);
    }
    std::string Read(const std::string &name) { return qvtest::ReadFile(L(name)); }
    // `size` random bytes in dir/name.
    void Random(const std::string &name, int64_t size) {
        Shell("head -c " + std::to_string(size) + " /dev/urandom > " + Quote(L(name)));
    }
    bool Exists(const std::string &name) {
        struct stat st;
        return ::lstat(L(name).c_str(), &st) == 0;
    }
    void Mkdir(const std::string &name, mode_t mode = 0755) { ::mkdir(L(name).c_str(), mode); }
    // A tmpfs of `size` (e.g. "1m") at dir/name; false when it cannot be mounted.
    bool MountTmpfs(const std::string &name, const std::string &size) {
        Mkdir(name);
        int status = 0;
        Shell("mount -t tmpfs -o size=" + size + " tmpfs " + Quote(L(name)) + " 2>&1", &status);
        if (status != 0)
            return false;
        mounts.push_back(L(name));
        RescanDrives();
        return true;
    }
    void Settings(const std::string &section, const std::string &key, const std::string &value) {
        std::ofstream(dir + "/config/QORVAN.INI", std::ios::app) << "[" << section << "]\n"
                                                                 << key << "=" << value << "\n";
    }

    // The panel runs copy from (SourcePanel sets it).
    int source = LeftSide;

    // Fills the source panel (the left one unless `side` says otherwise)
    // from the folder `name` with the given entries (directories end with
    // "/"); `selected` names the selected ones. The left panel is the active
    // one whichever is filled.
    void SourcePanel(const std::string &name, const std::vector<std::string> &entries,
                     const std::vector<std::string> &selected, int caret = 0, int side = LeftSide) {
        auto list = std::make_unique<tfilecollection>(10, 10, SortUnsorted, false, true, 0);
        list->Duplicates = true;
        int n = 0;
        for (std::string e : entries) {
            bool isDir = !e.empty() && e.back() == '/';
            if (isDir)
                e.pop_back();
            struct stat st {};
            ::lstat(L(name + "/" + e).c_str(), &st);
            auto *item = new tfileitem(e, "", isDir ? 0 : uint32_t(st.st_size),
                                       isDir ? 0 : uint32_t(uint64_t(st.st_size) >> 32), 0, ++n,
                                       isDir ? 0x10 : 0x20, 0, 0);
            item->IsLink = S_ISLNK(st.st_mode);
            list->Insert(item);
        }
        SourceSide = LeftSide;
        source = side;
        Panels[side].path = P(name);
        Panels[side].viewMode = ViewBrief;
        Panels[side].InstallCollection(std::move(list));
        for (int i = 0; i < Panels[side].collection->Count(); ++i)
            for (const std::string &s : selected)
                if (Panels[side].collection->At(i)->GetNameText() == s)
                    SelectPanelItem(side, true, i);
        SetPanelCaret(side, caret);
    }
    // The panel across from the source.
    void TargetPanel(const std::string &name) {
        Panels[1 - source].path = P(name);
        Panels[1 - source].viewMode = ViewBrief;
    }
};

// The main window's stand-in: records the messages a run sends it.
class FakeMain : public MessageTarget {
  public:
    std::vector<std::pair<unsigned, WPARAM>> got;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM) override {
        got.emplace_back(msg, wParam);
        return 0;
    }
};

class CopyMoveTest : public FileOpsTest {
  protected:
    FakeMain main;
    HWND mainWnd = 0;
    void SetUp() override {
        FileOpsTest::SetUp();
        mainWnd = RegisterWindow(&main);
    }
    void TearDown() override {
        UnregisterWindow(mainWnd);
        FileOpsTest::TearDown();
    }
    void Run(int op, const std::string &target, const std::string &typeMask = {}) {
        CopyRequest r;
        r.SourcePanel = source;
        r.ItemCount = GetPanelSelCount(source);
        r.Operation = op;
        r.Target = target;
        r.TypeMask = typeMask;
        r.Owner = mainWnd;
        r.SourceList = Panels[source].collection.get();
        r.SourceViewMode = Panels[source].viewMode;
        r.TargetViewMode = Panels[1 - source].viewMode;
        r.VisibleRows = 20;
        RunCopyMove(r);
    }
    // Names, types, modes and modification times of a tree, one line each.
    std::string Listing(const std::string &name) {
        return Shell("cd " + Quote(L(name)) +
                     " && find . -mindepth 1 -printf '%P %y %m %T@\\n' | sort");
    }
    std::string Inode(const std::string &name) { return Shell("stat -c %i " + Quote(L(name))); }
    void MakeTree(const std::string &root) {
        Mkdir(root);
        Mkdir(root + "/tree");
        Mkdir(root + "/tree/deep");
        Mkdir(root + "/tree/deep/er");
        Mkdir(root + "/tree/locked", 0755);
        Write(root + "/tree/a.txt", "alpha");
        Write(root + "/tree/.hidden", "h");
        Shell("head -c 70000 /dev/urandom > " + Quote(L(root + "/tree/deep/b.bin")));
        Write(root + "/tree/deep/er/c", "");
        Write(root + "/tree/locked/in-ro", "inside a read-only folder");
        Write(root + "/tree/run.sh", "#!/bin/sh\n");
        ::chmod(L(root + "/tree/run.sh").c_str(), 0750);
        ::symlink("deep", L(root + "/tree/link-to-dir").c_str());
        ::symlink("a.txt", L(root + "/tree/link-to-file").c_str());
        Mkdir("outside");
        Write("outside/never", "must not be copied through a link");
        ::symlink("../../outside", L(root + "/tree/deep/out").c_str());
        Write(root + "/single.txt", "one file");
        Shell("find " + Quote(L(root)) + " -exec touch -h -d '2020-01-02 03:04:05.987654321' {} +");
        ::chmod(L(root + "/tree/locked").c_str(), 0555);
    }
};

} // namespace fotest
