/*
 * Turns the text of a menu file into a tree of nodes, one statement a line. Each line is split
 * into keyword, caption and command, and its node goes into the innermost open submenu, tracked by
 * a stack of child lists with the bar at the bottom. Bad lines go to the caller's handler, whose
 * answer decides whether parsing continues. No tree is returned after a refusal or when a submenu
 * is still open at the end.
 */
#include "mainwin/menus/menufile.h"

#include "platform/core/ascii.h"
#include "platform/core/formatter.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string TrimRight(std::string s) {
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    return s;
}

// One statement: the keyword in upper case, the caption and the command.
struct Statement {
    std::string keyword;
    std::string caption;
    std::string command;
    bool hasCommand = false;
};

// Quotes are taken off here: MENUITEM "&Copy\tF5", 123 gives the keyword MENUITEM, the caption
// &Copy and F5 with a tab between, and the command 123.
Statement SplitStatement(const std::string &line) {
    Statement st;
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t kwStart = i;
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    for (size_t k = kwStart; k < i; ++k)
        st.keyword += UpperAsciiChar(line[k]);
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    std::string arg = line.substr(i);
    if (!arg.empty() && arg[0] == '"')
        arg.erase(0, 1);
    // Looks for the quote and comma together, so a comma inside the caption does not split it.
    // Without the pair the whole rest is the caption, as in POPUP "&File" or MENUITEM SEPARATOR.
    const size_t split = arg.find("\",");
    if (split != std::string::npos) {
        st.caption = arg.substr(0, split);
        size_t c = split + 2;
        while (c < arg.size() && IsBlank(arg[c]))
            ++c;
        st.command = TrimRight(arg.substr(c));
        st.hasCommand = true;
    } else {
        st.caption = TrimRight(arg);
        if (!st.caption.empty() && st.caption.back() == '"')
            st.caption.pop_back();
    }
    // "\t" separates the item's text from its key name.
    for (size_t p = 0; (p = st.caption.find("\\t", p)) != std::string::npos;)
        st.caption.replace(p, 2, "\t");
    return st;
}

// A decimal number is the command itself; anything else is a name of the
// command-name file (without regard to case); -1 when it is none.
int MenuCommand(const std::string &text, const CommandNameTable &names) {
    // Nine digits at most keep std::stoi within a 32-bit int; a longer number is looked up as a
    // name.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text)
        digits = digits && IsAsciiDigit(c);
    if (digits)
        return std::stoi(text);
    for (int i = 0; i < names.Count(); ++i)
        if (EqualNoCaseAscii(names.names[size_t(i)], text))
            return names.numbers[size_t(i)];
    return -1;
}

} // namespace

std::string MenuFileErrorText(const MenuFileError &error) {
    std::string format;
    for (int textId : {texts::kMenuSyntaxError, texts::kMenuIdentifierNotFound,
                       texts::kMenuUnknownIdentifier, texts::kMenuMissingEndPopup})
        if (textId == error.textId)
            format = TextById(textId);
    std::string text = FormatTextV(format, error.line) + "\r" + error.text;
    if (text.size() > 255) {
        // A byte of the form 10xxxxxx continues a UTF-8 character. With a two-byte character at
        // 254 and 255, the cut steps back to 254 and drops it whole.
        size_t cut = 255;
        // Never half a character.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

std::optional<MenuFileTree> ParseMenuFile(const std::string &text, const CommandNameTable &names,
                                          const MenuFileErrorHandler &onError) {
    MenuFileTree tree;
    // The open submenus, innermost last; the bar itself is at the bottom.
    std::vector<std::vector<MenuFileNode> *> open{&tree.items};
    // Set by HELP_BREAK and used up by the next POPUP; the end of a submenu clears it too, so it
    // does not reach the menu outside.
    bool helpBreak = false;
    bool stopped = false;
    int lineNo = 0;
    size_t pos = 0;
    const auto fail = [&](int id, const std::string &what) {
        if (!onError({id, lineNo, what}))
            stopped = true;
    };
    while (pos < text.size() && !stopped) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // After a last line without a newline this lies past the end and stops the loop.
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so error messages give the line's
        // real place in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMenuFileMaxLine)
            line.resize(kMenuFileMaxLine);
        // A ";" starts a comment only in the first column; after blanks it is read as a keyword
        // and reported as a syntax error.
        if (line.empty() || line[0] == ';')
            continue;
        const Statement st = SplitStatement(line);
        std::vector<MenuFileNode> &here = *open.back();
        if (st.keyword.empty()) {
            continue; // blanks only
        } else if (st.keyword == "POPUP" && !st.caption.empty() &&
                   open.size() <= kMenuFileMaxDepth) {
            // The stack size includes the bar, so a POPUP is taken while fewer than
            // kMenuFileMaxDepth submenus are open. A deeper one, or one without a caption, falls
            // through to the syntax error.
            MenuFileNode popup;
            popup.kind = MenuFileNode::Kind::Popup;
            popup.caption = st.caption;
            popup.barBreak = helpBreak;
            helpBreak = false;
            here.push_back(std::move(popup));
            // Must point into the stored node, not the local one moved from. The pointer holds
            // because only the innermost list grows while a submenu is open, so the lists
            // containing the open nodes are not reallocated.
            open.push_back(&here.back().children);
        } else if (st.keyword == "MENUITEM" && st.hasCommand) {
            MenuFileNode item;
            item.caption = st.caption;
            item.command = MenuCommand(st.command, names);
            item.enabled = item.command != -1;
            // An unknown command still gets its item, disabled and with command -1, which stays in
            // the menu if the handler lets parsing go on.
            here.push_back(std::move(item));
            if (!here.back().enabled)
                fail(texts::kMenuUnknownIdentifier, st.command);
        } else if (st.keyword == "MENUITEM" && EqualNoCaseAscii(st.caption, "SEPARATOR")) {
            MenuFileNode sep;
            sep.kind = MenuFileNode::Kind::Separator;
            here.push_back(std::move(sep));
        } else if (st.keyword == "MENUITEM") {
            fail(texts::kMenuIdentifierNotFound, st.caption);
        } else if ((st.keyword == "END_POPUP" || st.keyword == "END") && open.size() > 1) {
            // The bar itself is not popped: an END with no submenu open is a syntax error, so
            // open.back() has a list to give.
            open.pop_back();
            helpBreak = false;
        } else if (st.keyword == "BEGIN") {
        } else if (st.keyword == "HELP_BREAK") {
            helpBreak = true;
        } else if (st.keyword == "STARTMENU") {
            MenuFileNode start;
            start.kind = MenuFileNode::Kind::Start;
            start.caption = TextById(texts::kStartMenuTitle);
            here.push_back(std::move(start));
            // Counts inside a submenu as well, and keeps the automatic Start menu from being added
            // at the end.
            tree.startGiven = true;
        } else {
            fail(texts::kMenuSyntaxError, line);
        }
    }
    // Checked before the open submenus, so a user who has cancelled is not asked again about a
    // missing END_POPUP.
    if (stopped)
        return std::nullopt;
    if (open.size() > 1) {
        // The answer is not used here: an unclosed submenu gives no tree even after OK.
        onError({texts::kMenuMissingEndPopup, lineNo, {}});
        return std::nullopt;
    }
    if (!tree.startGiven) {
        MenuFileNode start;
        start.kind = MenuFileNode::Kind::Start;
        start.caption = TextById(texts::kStartMenuTitle);
        tree.items.push_back(std::move(start));
    }
    return tree;
}
