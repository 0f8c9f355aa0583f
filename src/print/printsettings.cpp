// Declarations of the print settings (see printsettings.h).
#include "print/printsettings.h"

#include "shared/settingfiles.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// Defines the print settings as global objects, each bound to a key in the PrintDir or Lister
// section with its default and limits. Lengths are tenths of a millimetre, so the default margin
// of 200 is 20 mm.
constexpr int kMaxMargin = 10000; // a metre: more is a typing error
constexpr size_t kMaxHeader = 259;

SettingKey DirKey(const char *key) {
    return MainKey("PrintDir", key);
}
SettingKey ListerKey(const char *key) {
    return MainKey("Lister", key);
}

} // namespace

std::string DefaultPrintHeader() {
    return TextById(texts::kPrintHeaderDefault);
}

IntSetting PrintLeftMargin{DirKey("LeftMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting PrintRightMargin{DirKey("RightMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting PrintTopMargin{DirKey("TopMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting PrintBottomMargin{DirKey("BottomMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting PrintHeaderMargin{DirKey("HeaderMargin"), 50, 0, kMaxMargin, OutOfRange::Clamp};
// The function itself is passed, not its result, so this definition does not look the text up. The
// limit equals the length at which ExpandHeaderText cuts the finished line.
TextSetting PrintHeaderText{DirKey("HeaderText"), DefaultPrintHeader, kMaxHeader};
// ParsePrintFont cuts a face name to the same 31 characters.
TextSetting PrintFontName{DirKey("FontName"), "Arial", 31};
IntSetting PrintFontSize{DirKey("FontSize"), 12, 1, 500, OutOfRange::Clamp};
// Two characters leave room for both B and I.
TextSetting PrintFontFlags{DirKey("FontFlags"), "", 2, TextCase::Upper};

IntSetting ListerLeftMargin{ListerKey("LeftMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting ListerRightMargin{ListerKey("RightMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting ListerTopMargin{ListerKey("TopMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
IntSetting ListerBottomMargin{ListerKey("BottomMargin"), 200, 0, kMaxMargin, OutOfRange::Clamp};
// Face, size and styles share one string here, while the list font is split over three settings.
TextSetting ListerPrintFixedFont{ListerKey("Font4"), ""};
TextSetting ListerPrintVariableFont{ListerKey("Font5"), ""};
