// The desktop's file manager on the session bus
// (org.freedesktop.FileManager1).
#pragma once

#include <string>

// Asks the file manager to show the properties of `linuxPath`; true when it
// answered that it does. Waits at most `timeoutMs` for the answer.
bool AskFileManagerForProperties(const std::string &linuxPath, int timeoutMs = 3000);
