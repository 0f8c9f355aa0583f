// The main window's options (see mainsettings.h).
#include "mainwin/mainsettings.h"

#include "panel/panelsettings.h"
#include "shared/settingfiles.h"

// Defines the option objects behind the main window, binding settings-file keys to defaults and,
// where given, to a range or a rule for odd values. The objects are grouped by where they are
// stored: plain configuration keys, fixed sections such as Layout and Colors, sections that vary
// with the screen, keys looked up by name, and the system's own files. LayoutKey and ScreenKey
// build the locations for two of these groups. Code that uses a per-screen option supplies the
// section name at the call, as FormCreate and SaveMainPlacement do. SavePanelsAndArrangement ties
// the arrangement switch to the saving of the panels.
SwitchSetting PanelsVertical{ConfigKey("PanelsVertical"), false};
SwitchSetting ActiveRight{ConfigKey("ActiveRight"), false};
IntSetting RestrictInterface{ConfigKey("RestrictInterface"), 0};
SwitchSetting OnlyOnce{ConfigKey("onlyonce"), false};
SwitchSetting DeviceChange{ConfigKey("DeviceChange"), true};
SwitchSetting AlignedExtension{ConfigKey("Aligned extension"), true};
IntSetting Tips{ConfigKey("Tips"), 3};
IntSetting ShowIcons{ConfigKey("Showicons"), 2};
IntSetting ShowExeAndLnkIcons{ConfigKey("ShowEXEandLNKicons"), 2};

IntSetting AltSearch{ConfigKey("AltSearch"), 0};
SwitchSetting SpaceMovesDown{ConfigKey("spacemovesdown"), false};
SwitchSetting CmdUpDown{ConfigKey("CmdUpDown"), false};
SwitchSetting AutoTreeChange{ConfigKey("autotreechange"), false};
SwitchSetting InplaceRename{ConfigKey("InplaceRename"), true};
SwitchSetting SingleClickStart{ConfigKey("SingleClickStart"), false};
// ExactlyOne narrows what counts as on: a stored 1 switches it on, another nonzero number does
// not.
SwitchSetting UseRightButton{ConfigKey("UseRightButton"), true, SwitchRule::ExactlyOne};
SwitchSetting LongNamesToDos{ConfigKey("longnamestodos"), false};

SwitchSetting UseLongNames{ConfigKey("UseLongNames"), true};
IntSetting NtFlags{ConfigKey("NT"), 0};
TextSetting MainMenuName{ConfigKey("Mainmenu"), ""};
TextSetting IconLibrary{ConfigKey("IconLib"), ""};
TextSetting Homepage{ConfigKey("Homepage"), ""};
TextSetting WipeDir{ConfigKey("WipeDir"), ""};

namespace {

SettingKey LayoutKey(const char *key) {
    return MainKey("Layout", key);
}

// The section is a "*" because its name depends on the screen. Callers fill it in through ReadAt,
// ReadWith or WriteAt with the text from FormatScreenKey, so one object serves several screen
// layouts.
SettingKey ScreenKey(const char *key) {
    return {&MainIniPath, "*", key, SettingScope::PerScreen};
}

} // namespace

SwitchSetting LayoutButtonBar{LayoutKey("ButtonBar"), true};
SwitchSetting LayoutDriveBar1{LayoutKey("DriveBar1"), false};
SwitchSetting LayoutDriveBar2{LayoutKey("DriveBar2"), false};
SwitchSetting LayoutDriveBarFlat{LayoutKey("DriveBarFlat"), true};
SwitchSetting LayoutInterfaceFlat{LayoutKey("InterfaceFlat"), true};
SwitchSetting LayoutDriveCombo{LayoutKey("DriveCombo"), true};
SwitchSetting LayoutCurDir{LayoutKey("CurDir"), true};
SwitchSetting LayoutTabHeader{LayoutKey("TabHeader"), true};
SwitchSetting LayoutStatusBar{LayoutKey("StatusBar"), true};
SwitchSetting LayoutCmdLine{LayoutKey("CmdLine"), true};
SwitchSetting LayoutKeyButtons{LayoutKey("KeyButtons"), true};

// The default doubles as the mark for "no place stored": FormCreate centres the window as soon as
// either coordinate equals it.
IntSetting MainX{ScreenKey("x"), kNoMainPlacement};
IntSetting MainY{ScreenKey("y"), kNoMainPlacement};
// FormCreate does not rely on 640 and 480 here; it hands ReadWith a default picked by the screen's
// width.
IntSetting MainDx{ScreenKey("dx"), 640};
IntSetting MainDy{ScreenKey("dy"), 480};
SwitchSetting MainMaximized{ScreenKey("maximized"), false};
// Counted in thousandths, so 500 is the middle. A stored value outside the range is pulled to the
// nearer end, 1200 to 1000 for instance, before FormResize multiplies by it.
IntSetting MainDivider{ScreenKey("Divider"), 500, 0, 1000, OutOfRange::Clamp};
IntSetting QuickViewDivider{ScreenKey("DividerQuickView"), 500, 0, 1000, OutOfRange::Clamp};

TextSetting FontName{ScreenKey("FontName"), "MS Sans Serif"};
TextSetting FontNameWindow{ScreenKey("FontNameWindow"), ""};
TextSetting FontNameDialog{ScreenKey("FontNameDialog"), ""};
IntSetting FontSize{ScreenKey("FontSize"), 8};
IntSetting FontWeight{ScreenKey("FontWeight"), 700};
IntSetting FontSizeWindow{ScreenKey("FontSizeWindow"), 8};
IntSetting FontWeightWindow{ScreenKey("FontWeightWindow"), 700};
IntSetting FontCharsetDialog{ScreenKey("FontCharsetDialog"), 0};
IntSetting FontCharset{ScreenKey("FontCharset"), 1};
IntSetting FontCharsetWindow{ScreenKey("FontCharsetWindow"), 1};
IntSetting FontSizeDialog{ScreenKey("FontSizeDialog"), 0};
IntSetting FontWeightDialog{ScreenKey("FontWeightDialog"), 400};
IntSetting IconSize{ScreenKey("Iconsize"), 9};
SwitchSetting IconWin95{ScreenKey("IconWin95"), false};

// The key names are numbers with a gap: 0, 1, 3 and 4. They are the stored format, so renumbering
// them would lose the widths users have saved.
IntSetting TabStopName{MainKey("Tabstops", "0"), 90};
IntSetting TabStopSize{MainKey("Tabstops", "1"), 93};
IntSetting TabStopDate{MainKey("Tabstops", "3"), 152};
IntSetting TabStopExtension{MainKey("Tabstops", "4"), 42};
SwitchSetting TabStopsAdjust{MainKey("Tabstops", "AdjustWidth"), true};
TextSetting ScreenTabStops{ScreenKey("Tabstops"), ""};

TextSetting BackColor{MainKey("Colors", "BackColor"), ""};
TextSetting ForeColor{MainKey("Colors", "ForeColor"), ""};
TextSetting MarkColor{MainKey("Colors", "MarkColor"), ""};
TextSetting CursorColor{MainKey("Colors", "CursorColor"), ""};
TextSetting CursorText{MainKey("Colors", "CursorText"), ""};
SwitchSetting InverseCursor{MainKey("Colors", "InverseCursor"), false};
SwitchSetting InverseSelection{MainKey("Colors", "InverseSelection"), false};

TextSetting ButtonBarFile{MainKey("Buttonbar", "Buttonbar"), ""};
// The bar editor stores sizes 5 to 64 as 10 to 69; files written by hand may
// hold more.
IntSetting ButtonBarHeight{MainKey("Buttonbar", "Buttonheight"), 29, 10, 200, OutOfRange::Clamp};
SwitchSetting ButtonBarFlat{MainKey("Buttonbar", "FlatIcons"), true};
SwitchSetting ButtonBarSmallIcons{MainKey("Buttonbar", "SmallIcons"), true};

// The key is a "*" that stands for a name given at the call, here the drive; OwnViewers and
// SystemExtensions work the same way with an extension.
TextSetting DriveHints{{&MainIniPath, "DriveHints", "*", SettingScope::PerName}, ""};
TextSetting OwnViewers{{&MainIniPath, "Extensions", "*", SettingScope::PerName}, ""};

TextSetting DecimalSeparator{WinKey("intl", "sDecimal"), "."};
TextSetting WindowsLoad{WinKey("windows", "load"), ""};
TextSetting WindowsRun{WinKey("windows", "run"), ""};
TextSetting SystemExtensions{WinKey("Extensions", "*", SettingScope::PerName), ""};
TextSetting SystemShell{{&SystemIniFile, "boot", "shell"}, ""};

// When SavePanelSettings returns false, the stored arrangement stays untouched.
void SavePanelsAndArrangement(bool force) {
    if (SavePanelSettings(force))
        PanelsVertical.Save();
}
