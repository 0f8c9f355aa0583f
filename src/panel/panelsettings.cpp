// [Configuration] options and the panel sections [left] and [right] of the
// main settings file.
#include "panel/panelsettings.h"

#include "panel/panel.h"
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/startenv.h"
#include "shared/strutil.h"

#include <cstdlib>
#include <string_view>

bool ShowCentury = true;
int Tips = 3;
bool InplaceRename = true;
bool AlwaysToRoot = false;
bool LongInStatus = false;
bool CmdUpDown = false;
bool ZipMagic = true;
bool UseFindForTime = false;
bool OldStyleTree = false;
bool OldStyleDir = false;
bool BrushForCursor = false;
int SizeStyle = 0;
bool LongNamesToDos = false;
bool ColorFilters = true;
bool SpaceMovesDown = false;
bool AutoTreeChange = false;
bool ActiveRight = false;
bool ExpertMode = false;
std::string NoReread;
std::string DriveIsCD;
std::string AllowedDrives;
bool SingleClickStart = false;
bool HistoryAppend = true;
bool DeviceChange = true;
bool DirBrackets = true;
bool PanelsVertical = false;
char TransferMode = 'I';
bool WarnWrongMode = true;
bool SortDirsByName = true;
bool NetwareBugFix = true;
int AltSearch = 0;
bool MarkDirectories = false;
bool CountMarked = true;
bool UseTrash = true;
std::string ViewerProgram = "none";
std::string EditorProgram;
int ViewerType = 1;
bool ZipLikeDirectory = true;
bool UseRightButton = true;
bool ShowHiddenSystem = false;
int ShowIcons = 2;
int ShowExeAndLnkIcons = 2;
int RestrictInterface = 0;

int SearchAttrMask() {
    return ShowHiddenSystem ? 0x27 : 0x21;
}

namespace {

const char *const Config = "Configuration";

int Int(const char *key, int def) {
    return GetPrivateProfileInt(Config, key, def, MainIniPath);
}
bool Switch(const char *key, int def) {
    return Int(key, def) != 0;
}
std::string Text(const char *section, const char *key, const std::string &def) {
    return GetPrivateProfileString(section, key, def, MainIniPath);
}

// Up to 26 letters, upper case.
std::string Letters(const char *key) {
    std::string s = Text(Config, key, "").substr(0, 26);
    for (char &c : s)
        c = UpperAsciiChar(c);
    return s;
}

std::string DefaultEditor() {
    for (const char *var : {"VISUAL", "EDITOR"}) {
        const char *v = std::getenv(var);
        if (v != nullptr && *v != '\0')
            return v;
    }
    return "xdg-open";
}

const char *SectionOf(int side) {
    return side == LeftSide ? "left" : "right";
}

bool IsUrl(const std::string &path) {
    return CompareNoCaseN(path, "ftp://", 6) == 0 || CompareNoCaseN(path, "port://", 7) == 0;
}

} // namespace

void LoadOptions() {
    ShowCentury = Switch("ShowCentury", 1);
    Tips = Int("Tips", 3);
    Small83Names = Switch("Small83Names", 1);
    InplaceRename = Switch("InplaceRename", 1);
    AlwaysToRoot = Switch("AlwaysToRoot", 0);
    LongInStatus = Switch("LongInStatus", 0);
    CmdUpDown = Switch("CmdUpDown", 0);
    ZipMagic = Switch("ZipMagic", 1);
    UseFindForTime = Switch("UseFindForTime", 0);
    OldStyleTree = Switch("OldStyleTree", 0);
    SortUpper = Switch("SortUpper", 0);
    OldStyleDir = Switch("oldstyledir", 0);
    BrushForCursor = Switch("BrushForCursor", 0);
    SizeStyle = Int("SizeStyle", 0);
    LongNamesToDos = Switch("longnamestodos", 0);
    ColorFilters = Switch("ColorFilters", 1);
    SpaceMovesDown = Switch("spacemovesdown", 0);
    AutoTreeChange = Switch("autotreechange", 0);
    OneHourDiff = Switch("1hourdif", 0);
    ActiveRight = Switch("ActiveRight", 0);
    ExpertMode = GetPrivateProfileInt("Packer", "ExpertMode", 0, MainIniPath) != 0;
    ShowAMPM = Switch("ShowAMPM", 0);
    NoReread = Letters("noreread");
    DriveIsCD = Letters("driveisCD");
    AllowedDrives = Text(Config, "Allowed", "");
    SingleClickStart = Switch("SingleClickStart", 0);
    HistoryAppend = Switch("HistoryAppend", 1);
    DeviceChange = Switch("DeviceChange", 1);
    DirBrackets = Switch("DirBrackets", 1);
    PanelsVertical = Switch("PanelsVertical", 0);
    std::string mode = GetPrivateProfileString("General", "transfermode", "I", FtpIniPath);
    if (!mode.empty()) {
        char m = UpperAsciiChar(mode[0]);
        if (m == 'I' || m == 'A' || m == 'X')
            TransferMode = m;
    }
    WarnWrongMode = GetPrivateProfileInt("General", "WarnWrongMode", 1, FtpIniPath) != 0;
    SortDirsByName = Switch("SortDirsByName", 1);
    NetwareBugFix = Int("Netwarebugfix", 0) != 1;
    AltSearch = Int("AltSearch", 0);
    MarkDirectories = Switch("MarkDirectories", 0);
    CountMarked = Switch("CountMarked", 1);
    UseTrash = Switch("UseTrash", 1) && WinVersion >= 0x035F;
    RestrictInterface = Int("RestrictInterface", 0);
    ViewerProgram = Text(Config, "Viewer", "none");
    EditorProgram = Text(Config, "Editor", DefaultEditor());
    ViewerType = Int("Viewertype", 1);
    ZipLikeDirectory = GetPrivateProfileInt("Packer", "ZIPlikeDirectory", 1, MainIniPath) == 1;
    UseRightButton = Int("UseRightButton", 1) == 1;
    ShowHiddenSystem = Int("ShowHiddenSystem", 0) == 1;
    LoadPanelSettings(LeftSide);
    LoadPanelSettings(RightSide);
    ShowIcons = Int("Showicons", 2);
    ShowExeAndLnkIcons = Int("ShowEXEandLNKicons", 2);
}

void LoadPanelSettings(int side) {
    PanelState &p = Panels[side];
    const std::string section = SectionOf(side);
    p.userMask = Text(section.c_str(), "userspec", "*.*");
    if (p.userMask.empty())
        p.userMask = "*.*";
    switch (GetPrivateProfileInt(section, "show", 1, MainIniPath)) {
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
    p.viewMode = GetPrivateProfileInt(section, "ShowAllDetails", 1, MainIniPath);
    if (p.viewMode < ViewBrief || p.viewMode > ViewTree)
        p.viewMode = ViewFull;
    p.sortColumn = GetPrivateProfileInt(section, "sortorder", 0, MainIniPath);
    if (p.sortColumn < 0 || p.sortColumn > 4)
        p.sortColumn = 0;
    p.reverse = GetPrivateProfileInt(section, "negative Sortorder", 0, MainIniPath) != 0;

    std::string path = GetPrivateProfileString(section, "path", DefaultRoot, MainIniPath);
    if (path.empty())
        path = DefaultRoot;
    if (p.viewMode == ViewTree)
        CutToRoot(path);
    if (DriveMayBeReread(DefaultRoot[0]) && !IsUrl(path) && !DriveMayBeReread(path[0]))
        path = DefaultRoot;

    const std::string &start = side == LeftSide ? StartDirLeft : StartDirRight;
    if (!start.empty()) {
        path = ConvertToLongPath(start);
        if (p.viewMode == ViewTree)
            p.viewMode = ViewFull;
    }

    if (!IsUrl(path)) {
        if (IsUncPath(path)) {
            TFindEntry e;
            FindFirstEntry(RootOf(path) + "*.*", 0x37, e);
            int err = FsError;
            FindCloseEntry(e);
            if (err != 0 && err != 2)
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

void SavePanelSettings(bool force) {
    if (force || GetPrivateProfileInt(Config, "Savepath", 1, MainIniPath) != 0) {
        for (int side : {LeftSide, RightSide}) {
            std::string path = GetPanelPath(side);
            if (path.size() > 3 && path.back() == '\\' && !IsRootPath(path))
                path.pop_back();
            if (path.empty() || IsUncServer(path))
                path = DefaultRoot;
            // The ini reader drops blanks at the end of a value but keeps them
            // inside one pair of quotes, which it removes.
            if (std::string_view(" \t\v\f").find(path.back()) != std::string_view::npos)
                path = '"' + path + '"';
            WritePrivateProfileString(SectionOf(side), "path", path.c_str(), MainIniPath);
        }
    }
    if (!force && GetPrivateProfileInt(Config, "Savepanels", 1, MainIniPath) == 0)
        return;
    for (int side : {LeftSide, RightSide}) {
        const PanelState &p = Panels[side];
        const char *section = SectionOf(side);
        int view = p.resultListMark != 0 ? p.savedViewMode : p.viewMode;
        int show = p.filter == FilterPrograms ? 2 : (p.filter == FilterUser ? 3 : 1);
        WritePrivateProfileString(section, "ShowAllDetails", std::to_string(view).c_str(),
                                  MainIniPath);
        WritePrivateProfileString(section, "show", std::to_string(show).c_str(), MainIniPath);
        WritePrivateProfileString(section, "sortorder", std::to_string(p.sortColumn).c_str(),
                                  MainIniPath);
        WritePrivateProfileString(section, "negative Sortorder", p.reverse ? "1" : "0",
                                  MainIniPath);
    }
    WritePrivateProfileString(Config, "PanelsVertical", PanelsVertical ? "1" : "0", MainIniPath);
}
