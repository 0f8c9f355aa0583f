// The encode command (see encodecmds.h).
#include "fileops/ui/encodecmds.h"

#include "fileops/opshelpers.h"
#include "fileops/ui/splitcmds.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Asks for target, encoding and part size, then runs TEncode under a progress window and reports
// failures. The part size can be typed as lines or as bytes; each field recomputes the other, but
// only the line count leaves the dialog. The choices live in file-level variables that
// ShowEncodeOptions changes on OK, so the next use starts from them. AskOutputName also serves the
// decode command.
constexpr int kHelpEncode = 530;
// The largest int32_t doubles as "no limit"; in the fields it appears as an empty text.
constexpr int32_t kNoLimit = 2147483647;

// What the command keeps for its next use.
int32_t gLines = kNoLimit;
// Index of the radio button: 1 UU, 2 XX, anything else MIME.
int16_t gEncoding = 0;

// A field's number, or kNoLimit when it holds none.
int64_t FieldNumber(const QLineEdit *edit) {
    // Empty, zero, negative and non-numeric text all count as no limit. A number above kNoLimit
    // comes back as it is, so callers compare with >= and not ==.
    bool ok = false;
    const qlonglong v = edit->text().trimmed().toLongLong(&ok);
    return ok && v > 0 ? int64_t(v) : kNoLimit;
}

// The way back from FieldNumber: values that mean no limit become an empty field.
QString NumberText(int64_t v) {
    return v <= 0 || v >= kNoLimit ? QString() : QString::number(v);
}

} // namespace

TEncodeEditBox::TEncodeEditBox(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TEncodeEditBox");
    HelpContext = kHelpEncode;
    InfoText = MakePromptLabel(this, "InfoText");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    auto *group = new QGroupBox(QStr(TextById(texts::kEncodeAs)), this);
    group->setObjectName("EncodeAs");
    auto *radios = new QVBoxLayout(group);
    // All three labels come from one text, split at line ends; a translation with fewer lines
    // leaves the remaining buttons without a label.
    const QStringList names = QStr(TextById(texts::kEncodings)).split('\n');
    for (int i = 0; i < 3; ++i) {
        EncodeAs[i] = new QRadioButton(i < names.size() ? names[i] : QString(), group);
        radios->addWidget(EncodeAs[i]);
        // Changing the choice toggles two buttons, and only the one switched on acts. The slot
        // reads LinesPerFile, which is created further down, so no button may be checked before
        // the constructor has made both fields.
        connect(EncodeAs[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                LinesEdited();
        });
    }
    auto *linesLabel = new QLabel(QStr(TextById(texts::kLinesPerFile)), this);
    LinesPerFile = new QLineEdit(this);
    LinesPerFile->setObjectName("LinesPerFile");
    linesLabel->setBuddy(LinesPerFile);
    auto *bytesLabel = new QLabel(QStr(TextById(texts::kEncodeBytesPerFile)), this);
    BytesPerFile = new QLineEdit(this);
    BytesPerFile->setObjectName("BytesPerFile");
    bytesLabel->setBuddy(BytesPerFile);
    auto *note = new QLabel(QStr(TextById(texts::kHeaderNote)), this);
    // `textEdited` reports typing only. The setText calls by which one field updates the other do
    // not raise it, and neither does filling the fields from code.
    connect(LinesPerFile, &QLineEdit::textEdited, this, [this] { LinesEdited(); });
    connect(BytesPerFile, &QLineEdit::textEdited, this, [this] { BytesEdited(); });
    QHBoxLayout *buttons = MakeOkTreeCancel(this, BtnOK, BtnTree, BtnCancel);
    // The path changes only if a folder was chosen, but the focus returns to the edit either way.
    connect(BtnTree, &QPushButton::clicked, this, [this] {
        std::string text = StdStr(Edit1->text());
        if (ChooseDirectoryForInput(this, text, false))
            Edit1->setText(QStr(text));
        Edit1->setFocus();
    });

    auto *top = new QVBoxLayout(this);
    top->addWidget(InfoText);
    top->addWidget(Edit1);
    auto *middle = new QHBoxLayout;
    middle->addWidget(group);
    auto *sizes = new QVBoxLayout;
    sizes->addWidget(linesLabel);
    sizes->addWidget(LinesPerFile);
    sizes->addWidget(bytesLabel);
    sizes->addWidget(BytesPerFile);
    sizes->addWidget(note);
    middle->addLayout(sizes);
    top->addLayout(middle);
    top->addLayout(buttons);
}

int TEncodeEditBox::EncodingIndex() const {
    for (int i = 0; i < 3; ++i)
        if (EncodeAs[i]->isChecked())
            return i;
    // With no button checked the first encoding counts, the same fallback ShowEncodeOptions uses.
    return 0;
}

// The line length by which the two size fields are converted: 1000 lines are 78000 bytes for the
// first encoding and 63000 for the others.
int TEncodeEditBox::LineBytes() const {
    return EncodingIndex() == 0 ? 78 : 63;
}

// Caps before narrowing: a typed 5000000000 gives 2147483647 instead of a wrapped number.
int32_t TEncodeEditBox::Lines() const {
    return int32_t(std::min<int64_t>(FieldNumber(LinesPerFile), kNoLimit));
}

void TEncodeEditBox::LinesEdited() {
    if (updating_)
        return;
    updating_ = true;
    const int64_t lines = FieldNumber(LinesPerFile);
    // Lines lead and bytes follow. The product is 64-bit and cannot overflow, but it may pass the
    // limit: 30000000 lines of 78 bytes make 2340000000, so the byte field goes empty while the
    // line count stays valid.
    BytesPerFile->setText(lines >= kNoLimit ? QString() : NumberText(lines * LineBytes()));
    updating_ = false;
}

void TEncodeEditBox::BytesEdited() {
    if (updating_)
        return;
    updating_ = true;
    const int64_t bytes = FieldNumber(BytesPerFile);
    // Rounds down to whole lines so that a part does not exceed the typed size: 100000 bytes at 78
    // give 1282 lines, or 99996 bytes. The byte field keeps the typed number.
    LinesPerFile->setText(bytes >= kNoLimit ? QString() : NumberText(bytes / LineBytes()));
    updating_ = false;
}

int ShowEncodeOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                      std::string &target, int32_t &linesPerFile, int16_t &encoding) {
    QWidget *owner = WidgetOfHandle(ownerWnd);
    // Only the main form becomes the parent; over any other window the form has none and is just
    // placed by ShowModalOver.
    TEncodeEditBox form(owner && owner == MainForm() ? owner : nullptr);
    form.setWindowTitle(QStr(caption));
    form.InfoText->setText(QStr(prompt));
    form.Edit1->setText(QStr(target));
    // An index out of range falls back to the first button instead of reading past the array.
    form.EncodeAs[encoding >= 0 && encoding < 3 ? encoding : 0]->setChecked(true);
    form.LinesPerFile->setText(NumberText(linesPerFile));
    // Setting the text raised no signal, and the radio button was checked while the line field was
    // still empty, so the byte field is computed here.
    form.LinesEdited();
    form.Edit1->setFocus();
    // Cancel returns before any output is written, which keeps the remembered choices intact.
    if (form.ShowModalOver(ownerWnd) != mrOk)
        return 2;
    target = StdStr(form.Edit1->text());
    encoding = int16_t(form.EncodingIndex());
    linesPerFile = form.Lines();
    return 1;
}

RequestOutNameEvent AskOutputName(HWND owner) {
    // `exists` works both ways: on entry it picks the question (overwrite or rename, or cannot
    // create), on return it says whether the user agreed. `owner` is captured by value because the
    // callback is used after this function has returned.
    return [owner](std::string &name, bool &exists) {
        OpBeep(MB_ICONQUESTION);
        // Without a progress window the question goes over the main form.
        const HWND over = owner != 0 ? owner : MainFormHandle();
        const std::string prompt = exists ? TextById(texts::kFileExistsOverwriteOrRename)
                                          : TextById(texts::kCannotCreateChangeName);
        const int answer = AskForPath(over, kProductCaption, prompt, name, false);
        exists = answer == 1;
    };
}

void RunEncodeFile(HWND mainWnd) {
    std::string file, target;
    if (!ToolSourceAndTarget(mainWnd, file, target))
        return;
    const std::string caption = TextById(texts::kEncodeCaption);
    // The remembered values are passed by reference, so an OK keeps them even if the encoding then
    // fails.
    if (ShowEncodeOptions(mainWnd, FormatTextArgs(TextById(texts::kEncodePrompt), ShownPath(file)),
                          caption, target, gLines, gEncoding) != 1)
        return;
    // Adjusts `target` in place before the encoder takes it; error texts show the adjusted path.
    ToolTarget(target);

    TEncode encode;
    encode.InputName = file;
    encode.OutputPath = target;
    encode.LinesPerFile = gLines;
    encode.EncodeType = gEncoding == 1   ? TEncodeType::UuEncode
                        : gEncoding == 2 ? TEncodeType::XxEncode
                                         : TEncodeType::MimeEncode;
    HWND progress = BeginToolRun(mainWnd, caption);
    encode.OnProgressMessage = ToolProgress(progress);
    encode.OnRequestOutName = AskOutputName(progress);
    // Runs while Encode is working, so it uses only the captured handle and its arguments.
    encode.OnStatusMessage = [progress](int state, const std::string &name) {
        std::string text;
        switch (state) {
        case 0:
            text = TextById(texts::kEncodeIdle);
            break;
        case 1:
            text = TextById(texts::kMimeState) + name;
            break;
        case 2:
            text = TextById(texts::kUueState) + name;
            break;
        case 3:
            text = TextById(texts::kXxeState) + name;
            break;
        default:
            text = TextById(texts::kEncodeUnknownState);
        }
        SetProgressText(progress, text);
    };
    const int result = encode.Encode();
    // Done for failed and aborted runs too, since parts may already have been written.
    EndOperationRun(mainWnd, progress);
    RefreshPanelsShowing(mainWnd, encode.OutputPath);
    // Success gives no message.
    if (result == EncodeDone)
        return;
    std::string text;
    switch (result) {
    case EncodeCannotOpen:
        text = FormatTextArgs(TextById(texts::kCannotOpenInput), ShownPath(file));
        break;
    case EncodeCannotCreate:
        text = TextById(texts::kCannotCreateOutput);
        // The name is added on its own line only when the encoder recorded one.
        if (!encode.FailedName().empty())
            text += "\r" + ShownPath(encode.FailedName());
        break;
    case 3:
        text = FormatTextArgs(TextById(texts::kFileReadError), ShownPath(file));
        break;
    case EncodeWriteError:
        text = TextById(texts::kOutputWriteError);
        break;
    case EncodeBadTarget:
        text = FormatTextArgs(TextById(texts::kBadTarget), ShownPath(target));
        break;
    case EncodeAborted:
        text = TextById(texts::kEncodeAborted);
        break;
    default:
        text = TextById(texts::kEncodeUnknown);
    }
    OpBeep(MB_ICONASTERISK);
    MessageBox(mainWnd, text, caption, MB_OK | MB_ICONASTERISK);
}
