// The start-up duties of the session's shell: when system.ini names this
// program as the shell and no other copy runs, the programs of win.ini's
// load= (minimised) and run= lines, the items of the start-up bar
// "startup.bar" and the program named by the first command-line parameter
// are started once, before the main window is created.
#pragma once

#include <string>
#include <vector>

// Starts them; `params` are the program's command-line parameters. True
// when the first parameter named a program that started: the main window is
// then first shown minimised. Start failures are not reported.
bool RunShellStartupItems(const std::vector<std::string> &params);
