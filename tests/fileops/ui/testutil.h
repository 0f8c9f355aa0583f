// Helpers of the file-operation window tests: the application object, with
// its runtime, cache and temporary folders in a folder of its own.
#pragma once

#include <QApplication>

#include <string>

// The application of the test run, made on first use (offscreen platform).
QApplication *App();

// The application, and a new private folder /tmp/<prefix>-XXXXXX whose
// "config" folder holds the program's settings; the drives and the file
// system layer are set up afresh. "" when the folder cannot be made.
std::string StartWindowTest(const std::string &prefix);
