// The options the panels and many commands read from the main settings file
// ([Configuration], read once at start and again after the settings dialogs
// changed something) and the panel sections [left] and [right] that keep
// each panel's path, filter, view and sort order between runs.
#pragma once

#include <string>

// [Configuration] switches and values; defaults as a missing key gives them.
extern bool ShowCentury;
extern int Tips;
extern bool InplaceRename;
extern bool AlwaysToRoot;
extern bool LongInStatus;
extern bool CmdUpDown;
extern bool ZipMagic;
extern bool UseFindForTime;
extern bool OldStyleTree;
extern bool OldStyleDir;
extern bool BrushForCursor;
extern int SizeStyle;
extern bool LongNamesToDos;
extern bool ColorFilters;
extern bool SpaceMovesDown;
extern bool AutoTreeChange;
extern bool ActiveRight;
extern bool ExpertMode;       // [Packer] ExpertMode
extern std::string NoReread;  // drive letters, upper case
extern std::string DriveIsCD; // drive letters, upper case
extern std::string AllowedDrives;
extern bool SingleClickStart;
extern bool HistoryAppend;
extern bool DeviceChange;
extern bool DirBrackets;
extern bool PanelsVertical;
extern char TransferMode; // 'I', 'A' or 'X' (FTP settings [General] transfermode)
extern bool WarnWrongMode;
extern bool SortDirsByName;
extern bool NetwareBugFix; // only exactly 1 switches it on, as in the copy engine
extern int AltSearch;
extern bool MarkDirectories;
extern bool CountMarked;
extern bool UseTrash;
extern std::string ViewerProgram;
extern std::string EditorProgram;
extern int ViewerType;
extern bool ZipLikeDirectory; // [Packer] ZIPlikeDirectory exactly 1
extern bool UseRightButton;   // exactly 1
extern bool ShowHiddenSystem; // exactly 1
extern int ShowIcons;
extern int ShowExeAndLnkIcons;
extern int RestrictInterface;

// Search attribute mask of directory listings: 0x27 with hidden and system
// files, else 0x21.
int SearchAttrMask();

// Reads [Configuration] (and the two FTP settings) into the globals above,
// then both panel sections (left first).
void LoadOptions();
// Reads one panel section into Panels[side] and sets its path with history.
void LoadPanelSettings(int side);
// Writes both panel sections; without `force` only as Savepath and
// Savepanels allow.
void SavePanelSettings(bool force);
