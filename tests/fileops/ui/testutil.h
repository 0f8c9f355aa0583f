// Helpers of the file-operation window tests: the application object, with
// its runtime, cache and temporary folders in a folder of its own.
#pragma once

#include <QApplication>

// The application of the test run, made on first use (offscreen platform).
QApplication *App();
