// The split and combine commands (see splitcmds.h).
#include "fileops/ui/splitcmds.h"

#include "fileops/opshelpers.h"
#include "fileops/splitfile.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHelpSplit = 510;
constexpr int kHelpCombine = 520;

// The preset part sizes of the list, after "Automatic".
constexpr int64_t kPresetSizes[] = {1457664, 1213952, 730112, 362496, 100431872, 250331136};

// An empty target counts as not removable, and its drive type is not asked for.
bool IsRemovableTarget(const std::string &target) {
    return !target.empty() && GetPathDriveType(target) == DRIVE_REMOVABLE;
}

// Takes the first character of the user's decimal sign, or a point when the setting is empty. The
// size list and the parsing of a typed size both use it, so the two agree on how a fraction is
// written.
char DecimalSeparator() {
    const std::string s = IntlString("sDecimal");
    return s.empty() ? '.' : s[0];
}

// The progress window's text line for a tool's state.
void ShowToolState(HWND wnd, int state, const std::string &input, const std::string &output) {
    // The state comes from the engine's status message. State 1 names both files, state 0 shows
    // the idle text, and any other value gets its own text instead of leaving the old line
    // standing.
    if (state == 1)
        ShowProgressFromTo(wnd, input, output);
    else if (state == 0)
        SetProgressText(wnd, TextById(texts::kEncodeIdle));
    else
        SetProgressText(wnd, TextById(texts::kEncodeUnknownState));
}

void TellResult(HWND mainWnd, const std::string &text, const std::string &caption) {
    OpBeep(MB_ICONASTERISK);
    MessageBox(mainWnd, text, caption, MB_OK | MB_ICONASTERISK);
}

} // namespace

// ---- The options dialog ----

TSplitEditBox::TSplitEditBox(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TSplitEditBox");
    InfoText = MakePromptLabel(this, "InfoText");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Label1 = new QLabel(QStr(TextById(texts::kSplitBytesPerFile)), this);
    Label1->setObjectName("Label1");
    BytesPerFile = new QComboBox(this);
    BytesPerFile->setObjectName("BytesPerFile");
    // Editable, so a size that is not in the list can be typed. NoInsert keeps typed text from
    // becoming a new row, which would upset the match between rows and kPresetSizes.
    BytesPerFile->setEditable(true);
    BytesPerFile->setInsertPolicy(QComboBox::NoInsert);
    Label1->setBuddy(BytesPerFile);
    const char decimal = DecimalSeparator();
    // The order of these rows is tied to kPresetSizes: row 0 is the automatic size and row n
    // stands for entry n - 1. Change the text and the array together.
    const QStringList items = QStr(TextById(texts::kSplitSizes)).split('\n');
    for (int row = 0; row < items.size(); ++row) {
        QString item = items[row];
        // Just the first two rows get the user's decimal sign, in place of their first point. A
        // point in a later row stays as the text has it.
        if (row < 2 && item.contains('.'))
            item[item.indexOf('.')] = QChar(decimal);
        BytesPerFile->addItem(item);
    }
    EraseTargetDisk = new QCheckBox(QStr(TextById(texts::kEraseTargetOption)), this);
    EraseTargetDisk->setObjectName("EraseTargetDisk");
    // Emptying a removable disk before writing to it is not offered yet.
    EraseTargetDisk->setEnabled(false);
    QHBoxLayout *buttons = MakeOkTreeCancel(this, BtnOK, BtnTree, BtnCancel);
    // The chooser works on a copy of the field, so the field keeps its text when no folder is
    // chosen. The focus goes back to it either way.
    connect(BtnTree, &QPushButton::clicked, this, [this] {
        std::string text = StdStr(Edit1->text());
        if (ChooseDirectoryForInput(this, text, false))
            Edit1->setText(QStr(text));
        Edit1->setFocus();
    });
    // This also fires when ShowSplitOptions fills the field from code, not just on typing.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { TargetChanged(); });

    auto *top = new QVBoxLayout(this);
    top->addWidget(InfoText);
    top->addWidget(Edit1);
    auto *size = new QHBoxLayout;
    size->addWidget(Label1);
    size->addWidget(BytesPerFile, 1);
    top->addLayout(size);
    top->addWidget(EraseTargetDisk);
    top->addLayout(buttons);
}

void TSplitEditBox::TargetChanged() {
    // The erase switch stays off until emptying a disk is offered.
    EraseTargetDisk->setEnabled(false);
}

// Tries three sources in turn: a preset row, a typed number, and a default that depends on the
// target. Row 0 and a typed size that does not parse to more than 0 both end at the default.
int64_t TSplitEditBox::ChosenSize() const {
    const std::string target = StdStr(Edit1->text());
    const QString text = BytesPerFile->currentText();
    // Looks the text up instead of asking for the current row, because the box is editable and its
    // text may no longer belong to the row picked last. Text that matches no row gives -1.
    const int index = BytesPerFile->findText(text);
    // Row 1 gives entry 0, 1457664 bytes, and row 3 gives entry 2, 730112 bytes. The upper bound
    // keeps a row beyond the presets from reading past the array; such a row is parsed as typed
    // text.
    if (index >= 1 && index <= int(std::size(kPresetSizes)))
        return kPresetSizes[index - 1];
    const int64_t typed = index == 0 ? 0 : ParsePartSize(StdStr(text), DecimalSeparator());
    if (typed > 0)
        return typed;
    // An empty or removable target gives a marker value just below UnknownSize instead of a real
    // part size. Any other target gets 1457664, the same as the first preset.
    return target.empty() || IsRemovableTarget(target) ? UnknownSize - 1024 : 1457664;
}

// `target`, `bytesPerFile` and `erase` are written on OK alone, so after Cancel the caller still
// has its own values.
int ShowSplitOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                     std::string &target, int64_t &bytesPerFile, bool &erase) {
    QWidget *owner = WidgetOfHandle(ownerWnd);
    // The form gets a parent just when the owner is the main form. It is still shown modally over
    // `ownerWnd` in either case.
    TSplitEditBox form(owner && owner == MainForm() ? owner : nullptr);
    form.HelpContext = kHelpSplit;
    form.setWindowTitle(QStr(caption));
    form.InfoText->setText(QStr(prompt));
    form.Edit1->setText(QStr(target));
    // Starts on the automatic size for a removable target and on the first preset otherwise. The
    // choice is made once and does not follow later edits of the target.
    form.BytesPerFile->setCurrentIndex(IsRemovableTarget(target) ? 0 : 1);
    form.Edit1->setFocus();
    if (form.ShowModalOver(ownerWnd) != mrOk)
        return 2;
    target = StdStr(form.Edit1->text());
    bytesPerFile = form.ChosenSize();
    // A tick in a disabled box does not count.
    erase = form.EraseTargetDisk->isChecked() && form.EraseTargetDisk->isEnabled();
    return 1;
}

// ---- Shared pieces of the tools ----

int AskForPath(HWND owner, const std::string &caption, const std::string &prompt, std::string &name,
               bool tree) {
    // The user edits a copy in the readable form, so `name` keeps its program form until an answer
    // is accepted.
    std::string shown = ShownPath(name);
    const int answer = tree ? ShowInputLineTree(owner, caption, prompt, shown)
                            : ShowInputLinePlain(owner, caption, prompt, shown);
    // `name` changes when the answer is 1 and the typed path converts. If it does not convert, the
    // old name stays and the answer is still returned as it was.
    if (answer == 1 && InputPathToProgram(shown))
        name = shown;
    return answer;
}

std::string SplitResultText(int result, const std::string &file, const std::string &to) {
    const std::string name = ShownPath(file), target = ShownPath(to);
    switch (result) {
    case SplitDone:
        return FormatTextArgs(TextById(texts::kSplitDone), name);
    case SplitCannotOpen:
        return FormatTextArgs(TextById(texts::kCannotOpenInput), name);
    case SplitCannotCreate:
        return TextById(texts::kCannotCreateOutput);
    case SplitReadError:
        return FormatTextArgs(TextById(texts::kFileReadError), name);
    case SplitWriteError:
        return TextById(texts::kOutputWriteError);
    case SplitBadTarget:
        return FormatTextArgs(TextById(texts::kBadTarget), target);
    case SplitAborted:
        return TextById(texts::kSplitAborted);
    case SplitTooManyParts:
        return TextById(texts::kTooManyParts);
    case SplitCannotErase:
        return TextById(texts::kCannotEraseTarget);
    case SplitOutputIsInput:
        return FormatTextArgs(TextById(texts::kOutputIsInput), name);
    default:
        return TextById(texts::kSplitUnknown);
    }
}

// Outcomes that need combine wording are handled here, and the failures shared with splitting go
// on to SplitResultText. That call gets the raw paths, since it makes them readable itself.
std::string CombineResultText(int result, const std::string &file, const std::string &to) {
    const std::string name = ShownPath(file), target = ShownPath(to);
    switch (result) {
    case SplitDone:
        return FormatTextArgs(TextById(texts::kCombineCrcOk), name);
    case SplitNoCrc:
        return FormatTextArgs(TextById(texts::kCombineNoCrc), name);
    case SplitAborted:
        return TextById(texts::kCombineAborted);
    case CombineCrcMismatch:
        return TextById(texts::kCrcWarning);
    case CombineSizeMismatch:
        return TextById(texts::kSizeWarning);
    case SplitOutputIsInput:
        return FormatTextArgs(TextById(texts::kOutputIsInput), name);
    case SplitCannotOpen:
    case SplitCannotCreate:
    case SplitReadError:
    case SplitWriteError:
    case SplitBadTarget:
        return SplitResultText(result, file, to);
    default:
        return TextById(texts::kCombineUnknown);
    }
}

void RefreshPanelsShowing(HWND mainWnd, const std::string &dir) {
    std::string want = dir;
    RemoveBackslash(want);
    int bits = 0;
    for (int side : {RightSide, LeftSide}) {
        // These panels are passed over, since `dir` is compared with plain folder paths.
        if (IsArchivePanel(side) || IsConnectionPanel(side))
            continue;
        std::string shown = GetPanelRawPath(side);
        RemoveBackslash(shown);
        if (!shown.empty() && IsSamePath(shown, want))
            bits |= RefreshBitOfSide[side];
    }
    // One message carries the bits of both panels. It is posted, not sent, so this returns before
    // the panels are reread.
    if (bits != 0)
        PostMessage(mainWnd, UM_REFRESH, WPARAM(bits), 0);
}

bool ToolSourceAndTarget(HWND mainWnd, std::string &file, std::string &target) {
    // Gives `file` in the program's form but `target` in the form the user reads. A caller must
    // pass the target through ToolTarget before giving it to an engine.
    const int src = SourceSide, other = TargetSide();
    if (IsArchivePanel(src) || IsConnectionPanel(src))
        return false;
    const PanelState &p = Panels[src];
    // The caret may lie outside the list, for instance in an empty one, so its range is checked
    // before the entry is fetched.
    const tfileitem *item =
        p.caret >= 0 && p.caret < p.collection->Count() ? p.collection->At(p.caret) : nullptr;
    if (item == nullptr || item->IsDirectory() || IsDotEntry(item->GetNameText())) {
        MessageBox(mainWnd, TextById(texts::kNoFilesSelected), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    file = JoinPath(GetPanelRawPath(src), item->GetNameText());
    // An archive or connection panel cannot supply the default target here, so the source panel's
    // own folder is proposed.
    if (IsConnectionPanel(other) || IsArchivePanel(other)) {
        target = GetPanelRawPath(src);
    } else {
        target = GetPanelRawPath(other);
        // In tree view the folder under the tree's cursor is added to the panel's path.
        if (Panels[other].viewMode == ViewTree)
            AppendTreeCursorDir(other, target);
    }
    target = ShownPath(target); // the dialogs show it as the user reads it
    return true;
}

// Each call needs a matching EndOperationRun, because the main window stays disabled until then.
// The hooks are optional and are tested before use.
HWND BeginToolRun(HWND mainWnd, const std::string &action) {
    FileOpsHooks &hooks = FileOpsHooksRef();
    HWND progress = OpenOperationProgress(mainWnd, ProgressLayout::OneBar, action);
    OperationWindow = progress;
    if (hooks.enableWindow)
        hooks.enableWindow(mainWnd, false);
    if (hooks.hourglass)
        hooks.hourglass(true);
    return progress;
}

// Turns what the dialog returned into the path the engine gets. With the source panel on C:\Docs,
// an empty field gives C:\Docs and "parts" gives C:\Docs\parts.
void ToolTarget(std::string &target) {
    if (target.empty() || target == ".")
        target = GetPanelRawPath(SourceSide);
    // A relative path lies in the source panel's folder.
    if (InputPathToProgram(target) && !HasDriveOrUnc(target) && !target.empty() &&
        target[0] != '\\')
        target = JoinPath(GetPanelRawPath(SourceSide), target);
}

// The handler holds the window handle by value, so it stays usable after this function returns. It
// answers through its argument: when SetProgressPercent returns true, the engine finds -1 in
// `percent`.
ProgressEvent ToolProgress(HWND wnd) {
    return [wnd](int16_t &percent) {
        if (SetProgressPercent(wnd, percent, true))
            percent = -1;
        // The engine runs inside the command's own call, so messages must be handled here for the
        // progress window to repaint and take clicks.
        ProcessPendingMessagesSometimes();
    };
}

// ---- The commands ----

void RunSplitFile(HWND mainWnd) {
    std::string file, target;
    if (!ToolSourceAndTarget(mainWnd, file, target))
        return;
    const std::string caption = TextById(texts::kSplitCaption);
    int64_t bytes = 0;
    bool erase = false;
    if (ShowSplitOptions(mainWnd, FormatTextArgs(TextById(texts::kSplitPrompt), ShownPath(file)),
                         caption, target, bytes, erase) != 1)
        return;
    ToolTarget(target);

    TSplitFile split;
    split.InputName = file;
    split.OutputPath = target;
    split.BytesPerFile = bytes;
    // Opened after the last dialog that can cancel the command, so no early return leaves the main
    // window disabled. The handlers below need the handle.
    HWND progress = BeginToolRun(mainWnd, caption);
    split.OnProgressMessage = ToolProgress(progress);
    split.OnStatusMessage = [progress](int state, const std::string &in, const std::string &out) {
        ShowToolState(progress, state, in, out);
    };
    // Type 0 is a yes or no question about an existing target. The other types ask for a path and
    // may change `name`, which is passed by reference; true means go on.
    split.AskToOverwrite = [progress, caption](std::string &name, int type) {
        OpBeep(0);
        const HWND owner = progress != 0 ? progress : MainFormHandle();
        if (type == 0)
            return MessageBox(owner,
                              FormatTextArgs(TextById(texts::kTargetExists), ShownPath(name)),
                              caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
        const std::string prompt =
            type == 1 ? TextById(texts::kNextDisk) : TextById(texts::kCannotEraseTarget);
        return AskForPath(owner, caption, prompt, name, true) == 1;
    };
    const int result = split.Split();
    // Ended before the result is told, so the message box opens over an enabled main window.
    EndOperationRun(mainWnd, progress);
    // Reads the folder back from the engine, so if the run changed it, the panels on the final
    // folder are the ones reread.
    RefreshPanelsShowing(mainWnd, split.OutputPath);
    TellResult(mainWnd, SplitResultText(result, file, target), caption);
}

void RunCombineFiles(HWND mainWnd) {
    const int src = SourceSide;
    // Tested here as well as in ToolSourceAndTarget, which would return without a sound; this way
    // the user hears a beep.
    if (IsArchivePanel(src) || IsConnectionPanel(src)) {
        OpBeep(MB_ICONHAND);
        return;
    }
    const std::string caption = TextById(texts::kCombineCaption);
    // Two or more selected files are refused. With one or none selected, the file taken is still
    // the one under the caret.
    if (GetPanelSelCount(src) >= 2) {
        MessageBox(mainWnd, TextById(texts::kCombineFirstOnly), caption,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string file, target;
    if (!ToolSourceAndTarget(mainWnd, file, target))
        return;
    if (ShowInputLineTreeHelp(mainWnd, caption,
                              FormatTextArgs(TextById(texts::kCombinePrompt), ShownPath(file)),
                              target, kHelpCombine) != 1)
        return;
    ToolTarget(target);

    TCombineFile combine;
    combine.InputName = file;
    combine.OutputPath = target;
    HWND progress = BeginToolRun(mainWnd, caption);
    combine.OnProgressMessage = ToolProgress(progress);
    combine.OnStatusMessage = [progress](int state, const std::string &in, const std::string &out) {
        ShowToolState(progress, state, in, out);
    };
    // An existing file is asked about in a plain input line, where the user can keep or change the
    // name. Otherwise the prompt is for the next disk and has the tree button.
    combine.AskForName = [progress, caption](std::string &name, bool exists) {
        OpBeep(MB_ICONQUESTION);
        const HWND owner = progress != 0 ? progress : MainFormHandle();
        if (exists)
            return AskForPath(owner, caption, TextById(texts::kFileExistsOverwriteOrRename), name,
                              false) == 1;
        return AskForPath(owner, caption, TextById(texts::kNextDisk), name, true) == 1;
    };
    const int result = combine.Combine();
    EndOperationRun(mainWnd, progress);
    // The engine never leaves a cancelled join under its name.
    PostMessage(mainWnd, UM_REFRESH, WPARAM(RefreshBitOfSide[0] | RefreshBitOfSide[1]), 0);
    // The name comes from the engine after the run, so the text shows the name it ended with, not
    // the part the user started from.
    TellResult(mainWnd, CombineResultText(result, combine.FinalName(), target), caption);
}
