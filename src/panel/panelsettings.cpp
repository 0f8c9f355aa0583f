// The panel engine's options and the panel sections [left] and [right] of
// the main settings file.
#include "panel/panelsettings.h"

#include "panel/panel.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"
#include "shared/strutil.h"

#include <string_view>

// Holds the panel engine's options as setting objects bound to keys of the main settings file, and
// moves each panel's view, file mask, sort order and folder between that file and the panel
// records. Loading fills Panels[side] from the section of that side, replaces a folder that fails
// its checks with DefaultRoot and only then hands it to ChangePanelPath. Saving runs the other
// way, under two separate switches that a forced save overrides. The user's mask is written by a
// function of its own, not by the general save.
SwitchSetting AlwaysToRoot{ConfigKey("AlwaysToRoot"), false};
SwitchSetting ZipMagic{ConfigKey("ZipMagic"), true};
SwitchSetting OldStyleTree{ConfigKey("OldStyleTree"), false};
SwitchSetting OldStyleDir{ConfigKey("oldstyledir"), false};
TextSetting NoReread{ConfigKey("noreread"), "", 26, TextCase::Upper};
TextSetting DriveIsCD{ConfigKey("driveisCD"), "", 26, TextCase::Upper};
TextSetting AllowedDrives{ConfigKey("Allowed"), ""};
SwitchSetting HistoryAppend{ConfigKey("HistoryAppend"), true};
SwitchSetting SortDirsByName{ConfigKey("SortDirsByName"), true};
SwitchSetting MarkDirectories{ConfigKey("MarkDirectories"), false};
SwitchSetting ShowHiddenSystem{ConfigKey("ShowHiddenSystem"), false, SwitchRule::ExactlyOne};

SwitchSetting ShowCentury{ConfigKey("ShowCentury"), true};
SwitchSetting LongInStatus{ConfigKey("LongInStatus"), false};
SwitchSetting BrushForCursor{ConfigKey("BrushForCursor"), false};
IntSetting SizeStyle{ConfigKey("SizeStyle"), 0};
SwitchSetting DirBrackets{ConfigKey("DirBrackets"), true};

// The two masks differ by 0x06, the hidden (0x02) and system (0x04) attribute bits, so the switch
// adds just those entries to a search.
int SearchAttrMask() {
    return ShowHiddenSystem ? 0x27 : 0x21;
}

namespace {

// Read on every save.
const SwitchSetting SavePath{ConfigKey("Savepath"), true};
const SwitchSetting SavePanels{ConfigKey("Savepanels"), true};

// A panel with no saved path starts in the user's home folder; the root
// when that is no folder (HOME=/nonexistent).
std::string DefaultPanelPath() {
    std::string home = HomeDir();
    if (InputPathToProgram(home) && GetPathKind(home) == 2)
        return home;
    return DefaultRoot;
}

// One panel's section, read when the panel is set up and written when the
// panels are saved.
struct PanelSection {
    explicit PanelSection(const char *section)
        : path{MainKey(section, "path"), DefaultPanelPath}, userMask{MainKey(section, "userspec"),
                                                                     "*.*"},
          show{MainKey(section, "show"), 1}, view{MainKey(section, "ShowAllDetails"), ViewFull,
                                                  ViewBrief, ViewTree},
          sortColumn{MainKey(section, "sortorder"), 0, 0, 4}, reverse{MainKey(section,
                                                                              "negative Sortorder"),
                                                                      false} {}
    TextSetting path;
    TextSetting userMask;
    IntSetting show; // 2 programs, 1 all files, 3 the user's mask; others leave the mask
    IntSetting view;
    IntSetting sortColumn;
    SwitchSetting reverse;
};

PanelSection LeftSection("left"), RightSection("right");

const PanelSection &SectionOf(int side) {
    return side == LeftSide ? LeftSection : RightSection;
}

// Compares without regard to case; 6 and 7 are the lengths of the two prefixes and must change
// with them.
bool IsUrl(const std::string &path) {
    return CompareNoCaseN(path, "ftp://", 6) == 0 || CompareNoCaseN(path, "port://", 7) == 0;
}

} // namespace

void LoadOptions() {
    LoadSettings();
    LoadPanelSettings(LeftSide);
    LoadPanelSettings(RightSide);
}

// Ignores the Savepath and Savepanels switches. SavePanelSettings leaves this key alone, so a
// changed mask must be stored through here.
bool SavePanelUserMask(int side) {
    return SectionOf(side).userMask.Write(Panels[side].userMask);
}

// The user mask is read before the filter, because filter 3 copies it into the active mask. The
// view mode must be known before the path, because a tree view starts at the root.
void LoadPanelSettings(int side) {
    PanelState &p = Panels[side];
    const PanelSection &s = SectionOf(side);
    p.userMask = s.userMask.Read();
    if (p.userMask.empty())
        p.userMask = "*.*";
    switch (s.show.Read()) {
    case 2:
        p.mask = ProgramsMask;
        p.filter = FilterPrograms;
        break;
    case 1:
        p.mask = "*.*";
        p.filter = FilterAll;
        break;
    case 3:
        p.mask = p.userMask;
        p.filter = FilterUser;
        break;
    default:
        break;
    }
    p.viewMode = s.view.Read();
    p.sortColumn = s.sortColumn.Read();
    p.reverse = s.reverse.Read();

    std::string path = s.path.Read();
    // The code below looks at path[0], so an empty value must be replaced first.
    if (path.empty())
        path = DefaultPanelPath();
    if (p.viewMode == ViewTree)
        CutToRoot(path);
    if (DriveMayBeReread(DefaultRoot[0]) && !IsUrl(path) && !DriveMayBeReread(path[0]))
        path = DefaultRoot;

    const std::string &start = side == LeftSide ? StartDirLeft : StartDirRight;
    // A start folder overrides the saved path, and a tree view gives way to the full view so that
    // this folder itself is listed.
    if (!start.empty()) {
        path = ConvertToLongPath(start);
        if (p.viewMode == ViewTree)
            p.viewMode = ViewFull;
    }

    // URLs skip these checks, which only suit drives and network shares.
    if (!IsUrl(path)) {
        if (IsUncPath(path)) {
            TFindEntry e;
            const int err = FindFirstEntry(RootOf(path) + "*.*", 0x37, e);

            FindCloseEntry(e);
            // "Nothing found" still proves that the share answered, so an empty share is kept;
            // other errors fall back to DefaultRoot.
            if (err != 0 && err != FS_FILE_NOT_FOUND)
                path = DefaultRoot;
        } else if (HasDrivePrefix(path)) {
            if (DriveFolder(DriveNumberOfLetter(path[0])).empty())
                path = DefaultRoot;
        } else {
            path = DefaultRoot;
        }
    }
    ChangePanelPath(side, path);
}

// The result tells whether the view settings were written: with Savepanels off it is false even if
// the paths have just been stored.
bool SavePanelSettings(bool force) {
    if (force || SavePath.Read()) {
        for (int side : {LeftSide, RightSide}) {
            std::string path = GetPanelPath(side);
            // "C:\Work\" is stored as "C:\Work", while "C:\" has only three characters and keeps
            // its backslash.
            if (path.size() > 3 && path.back() == '\\' && !IsRootPath(path))
                path.pop_back();
            if (path.empty() || IsUncServer(path))
                path = DefaultRoot;
            // The ini reader drops blanks at the end of a value but keeps them
            // inside one pair of quotes, which it removes.
            if (std::string_view(" \t\v\f").find(path.back()) != std::string_view::npos)
                path = '"' + path + '"';
            SectionOf(side).path.Write(path);
        }
    }
    if (!force && !SavePanels.Read())
        return false;
    for (int side : {LeftSide, RightSide}) {
        const PanelState &p = Panels[side];
        const PanelSection &s = SectionOf(side);
        // While a result list is shown, the view mode set aside in savedViewMode is stored instead
        // of the current one.
        s.view.Write(p.resultListMark != 0 ? p.savedViewMode : p.viewMode);
        // Must mirror the switch in LoadPanelSettings; a filter that is neither programs nor user
        // is stored as 1, all files.
        s.show.Write(p.filter == FilterPrograms ? 2 : (p.filter == FilterUser ? 3 : 1));
        s.sortColumn.Write(p.sortColumn);
        s.reverse.Write(p.reverse);
    }
    return true;
}
