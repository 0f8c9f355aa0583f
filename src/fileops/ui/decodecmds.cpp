// The decode command (see decodecmds.h).
#include "fileops/ui/decodecmds.h"

#include "fileops/decode.h"
#include "fileops/opshelpers.h"
#include "fileops/ui/encodecmds.h"
#include "fileops/ui/splitcmds.h"
#include "platform/core/dialogs.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "shared/widgets/stdtreed.h"

namespace {

constexpr int kTextBadTarget = 69;
constexpr int kTextCannotOpen = 9503;
constexpr int kTextCannotCreate = 9504;
constexpr int kTextWriteError = 9506;
constexpr int kTextIdle = 9526;
constexpr int kTextUnknownState = 9527;
constexpr int kTextMimeState = 9537;
constexpr int kTextUueState = 9538;
constexpr int kTextXxeState = 9539;
constexpr int kTextDecode = 9540;
constexpr int kTextDecodePrompt = 9541;
constexpr int kTextDecodeAborted = 9542;
constexpr int kTextNothingDecoded = 9543;
constexpr int kTextCrcError = 9544;
constexpr int kTextPrematureEnd = 9545;
constexpr int kTextIllegalChars = 9546;
constexpr int kTextDecodeUnknown = 9547;
constexpr int kTextHqxState = 9548;
constexpr int kTextSeeking = 9549;

constexpr int kHelpDecode = 540;

std::string StateText(int state, const std::string &input, const std::string &output) {
    const std::string names = std::string(LeafOf(input)) + "->" + output;
    switch (state) {
    case DsIdle:
        return TextById(kTextIdle);
    case DsSeeking:
    case DsBeginSeen:
        return TextById(kTextSeeking);
    case DsMimeHeaders:
    case DsMimeBody:
        return TextById(kTextMimeState) + names;
    case DsUueBody:
        return TextById(kTextUueState) + names;
    case DsXxeBody:
        return TextById(kTextXxeState) + names;
    case DsHqxBody:
        return TextById(kTextHqxState) + names;
    default:
        return TextById(kTextUnknownState);
    }
}

} // namespace

std::string DecodeResultText(int result, const std::string &input, const std::string &target,
                             const std::string &failedName) {
    switch (result) {
    case DecodeDone:
        return {};
    case DecodeCannotOpen:
        return FormatTextArgs(TextById(kTextCannotOpen), input);
    case DecodeCannotCreate:
        return failedName.empty() ? TextById(kTextCannotCreate)
                                  : TextById(kTextCannotCreate) + "\r" + failedName;
    case DecodeWriteError:
        return TextById(kTextWriteError);
    case DecodeBadTarget:
        return FormatTextArgs(TextById(kTextBadTarget), target);
    case DecodeAborted:
        return TextById(kTextDecodeAborted);
    case DecodeNothing:
        return TextById(kTextNothingDecoded);
    case DecodeChecksumError:
        return TextById(kTextCrcError);
    case DecodeMissingPart:
        return TextById(kTextPrematureEnd);
    case DecodeIllegalChars:
        return TextById(kTextIllegalChars);
    default:
        return TextById(kTextDecodeUnknown);
    }
}

void RunDecodeFile(HWND mainWnd) {
    std::string file, target;
    if (!ToolSourceAndTarget(mainWnd, file, target))
        return;
    const std::string caption = TextById(kTextDecode);
    if (ShowInputLineTreeHelp(mainWnd, caption, FormatTextArgs(TextById(kTextDecodePrompt), file),
                              target, kHelpDecode) != 1)
        return;
    ToolTarget(target);

    TDecode decode;
    decode.InputName = file;
    decode.OutputPath = target;
    HWND progress = BeginToolRun(mainWnd, caption);
    decode.OnProgressMessage = ToolProgress(progress);
    decode.OnRequestOutName = AskOutputName(progress);
    decode.OnStatusMessage = [progress](int state, const std::string &in, const std::string &out) {
        SetProgressText(progress, StateText(state, in, out));
    };
    const int result = decode.Decode();
    EndOperationRun(mainWnd, progress);
    RefreshPanelsShowing(mainWnd, decode.OutputPath);
    const std::string text = DecodeResultText(result, file, target, decode.FailedName());
    if (text.empty())
        return;
    OpBeep(MB_ICONASTERISK);
    MessageBox(mainWnd, text, caption, MB_OK | MB_ICONASTERISK);
}
