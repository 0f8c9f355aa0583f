// Formatting of user texts in the manner of wvsprintf, checked: every
// specifier is matched against the argument actually passed. Texts come from
// user-editable language files, so a specifier that does not fit its argument
// (a %s given a number, a %d given a text) or has no argument left shows the
// mark "<?>" in its place instead of reading something that is not there.
//
// Accepted: %% %c %d %i %u %x %X %s, the same with "l" (%ld %li %lu %lx %lX),
// flags "-" (left-align), "0" (zero padding), "#" (0x/0X before hex values),
// a width and a precision (%s: at most that many characters; numbers: at
// least that many digits). Widths and precisions count characters of UTF-8
// text, not bytes. A lone "%" at the end of the text stands for itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The mark that replaces a specifier without a fitting argument.
inline constexpr const char *kFmtMismatchMark = "<?>";

// One argument of FormatText: an integer or a text.
class FmtArg {
  public:
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    FmtArg(T v) : isText_(false), num_(static_cast<int64_t>(v)) {}
    FmtArg(const char *s) : isText_(true), num_(0), text_(s ? s : "") {}
    FmtArg(std::string s) : isText_(true), num_(0), text_(std::move(s)) {}
    FmtArg(std::string_view s) : isText_(true), num_(0), text_(s) {}

    bool isText() const { return isText_; }
    int64_t number() const { return num_; }
    const std::string &text() const { return text_; }

  private:
    bool isText_;
    int64_t num_;
    std::string text_;
};

std::string FormatText(const std::string &fmt, const std::vector<FmtArg> &args);

template <typename... A> std::string FormatTextV(const std::string &fmt, A &&...args) {
    return FormatText(fmt, std::vector<FmtArg>{FmtArg(std::forward<A>(args))...});
}
