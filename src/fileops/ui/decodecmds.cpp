// The decode command (see decodecmds.h).
#include "fileops/ui/decodecmds.h"

#include "fileops/decode.h"
#include "fileops/opshelpers.h"
#include "fileops/ui/encodecmds.h"
#include "fileops/ui/splitcmds.h"
#include "platform/core/dialogs.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/stdtreed.h"

namespace {

// Drives one decoding run from the user's side: find source and target, ask for the folder, run
// TDecode under a progress window, then report. TDecode knows nothing of windows; it talks back
// through three callbacks bound to the progress handle, which must be set before Decode is called.
// StateText words the running state, DecodeResultText the final one.
constexpr int kHelpDecode = 540;

std::string StateText(int state, const std::string &input, const std::string &output) {
    // Only the input loses its folder: "c:\in\a.uue" and output "b.txt" give "a.uue->b.txt".
    const std::string names = std::string(LeafOf(input)) + "->" + output;
    switch (state) {
    case DsIdle:
        return TextById(texts::kEncodeIdle);
    case DsSeeking:
    case DsBeginSeen:
        return TextById(texts::kSeeking);
    case DsMimeHeaders:
    case DsMimeBody:
        return TextById(texts::kMimeState) + names;
    case DsUueBody:
        return TextById(texts::kUueState) + names;
    case DsXxeBody:
        return TextById(texts::kXxeState) + names;
    case DsHqxBody:
        return TextById(texts::kHqxState) + names;
    default:
        return TextById(texts::kEncodeUnknownState);
    }
}

} // namespace

// An empty text is the sign of success that RunDecodeFile tests, so each failure must yield some
// text. `failedName` matters only when an output file could not be created.
std::string DecodeResultText(int result, const std::string &input, const std::string &target,
                             const std::string &failedName) {
    switch (result) {
    case DecodeDone:
        return {};
    case DecodeCannotOpen:
        return FormatTextArgs(TextById(texts::kCannotOpenInput), ShownPath(input));
    case DecodeCannotCreate:
        // The name may be unknown; then the message stands alone, without an empty second line.
        return failedName.empty()
                   ? TextById(texts::kCannotCreateOutput)
                   : TextById(texts::kCannotCreateOutput) + "\r" + ShownPath(failedName);
    case DecodeWriteError:
        return TextById(texts::kOutputWriteError);
    case DecodeBadTarget:
        return FormatTextArgs(TextById(texts::kBadTarget), ShownPath(target));
    case DecodeAborted:
        return TextById(texts::kDecodeAborted);
    case DecodeNothing:
        return TextById(texts::kNothingDecoded);
    case DecodeChecksumError:
        return TextById(texts::kCrcError);
    case DecodeMissingPart:
        return TextById(texts::kPrematureEnd);
    case DecodeIllegalChars:
        return TextById(texts::kIllegalChars);
    default:
        return TextById(texts::kDecodeUnknown);
    }
}

void RunDecodeFile(HWND mainWnd) {
    std::string file, target;
    if (!ToolSourceAndTarget(mainWnd, file, target))
        return;
    const std::string caption = TextById(texts::kDecodeCaption);
    if (ShowInputLineTreeHelp(mainWnd, caption,
                              FormatTextArgs(TextById(texts::kDecodePrompt), ShownPath(file)),
                              target, kHelpDecode) != 1)
        return;
    // Works on `target` in place and so has to come before the decoder takes it. A bad-target
    // message later shows this adjusted path, not the typed one.
    ToolTarget(target);

    TDecode decode;
    decode.InputName = file;
    decode.OutputPath = target;
    HWND progress = BeginToolRun(mainWnd, caption);
    decode.OnProgressMessage = ToolProgress(progress);
    // Shared with the encode command; lets the user rename or overwrite in the middle of the run.
    decode.OnRequestOutName = AskOutputName(progress);
    decode.OnStatusMessage = [progress](int state, const std::string &in, const std::string &out) {
        SetProgressText(progress, StateText(state, in, out));
    };
    const int result = decode.Decode();
    // Ending the run and refreshing the panels do not depend on the result, since a run that
    // failed may already have written files.
    EndOperationRun(mainWnd, progress);
    RefreshPanelsShowing(mainWnd, decode.OutputPath);
    const std::string text = DecodeResultText(result, file, target, decode.FailedName());
    // Success is silent; the refreshed panels are the only sign.
    if (text.empty())
        return;
    OpBeep(MB_ICONASTERISK);
    MessageBox(mainWnd, text, caption, MB_OK | MB_ICONASTERISK);
}
