/*
 * Converts whole field texts between the program's path form and the Linux form, keeping
 * surrounding quotes and a leading "cd " out of what ShownPath and InputPathToProgram get to see.
 */
#include "mainwin/editors/fieldpaths.h"

#include "platform/core/ascii.h"
#include "shared/progpath.h"

#include <string_view>

namespace {

// Two characters at least: a lone quote mark is both front and back, and the callers' size() - 2
// would wrap around.
bool IsQuoted(const std::string &text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

bool IsCdCommand(const std::string &command) {
    return command.size() > 3 && EqualNoCaseAscii(std::string_view(command).substr(0, 3), "cd ");
}

} // namespace

std::string ShownFieldPath(const std::string &path) {
    if (IsQuoted(path))
        return "\"" + ShownPath(path.substr(1, path.size() - 2)) + "\"";
    return ShownPath(path);
}

std::string StoredFieldPath(const std::string &typed) {
    const bool quoted = IsQuoted(typed);
    std::string path = quoted ? typed.substr(1, typed.size() - 2) : typed;
    // Text that does not convert goes back exactly as typed, quotes included.
    if (!InputPathToProgram(path))
        return typed;
    return quoted ? "\"" + path + "\"" : path;
}

std::string ShownFieldCommand(const std::string &command) {
    return IsCdCommand(command) ? command.substr(0, 3) + ShownFieldPath(command.substr(3))
                                : command;
}

std::string StoredFieldCommand(const std::string &typed) {
    return IsCdCommand(typed) ? typed.substr(0, 3) + StoredFieldPath(typed.substr(3)) : typed;
}
