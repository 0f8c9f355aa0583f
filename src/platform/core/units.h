// The unit table: each unit of the program has a start procedure and an exit
// procedure. Units start in the order of their stage (then in registration
// order); exit procedures run in reverse start order at program end.
// The program block registers every unit explicitly (static registrars in
// static libraries would be dropped by the linker) and then calls StartUnits.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum class UnitStage : int {
    Runtime = 1,         // run time and base classes
    Strings = 2,         // string utilities
    Call32 = 3,          // 32-bit call bridge
    FileSystem = 4,      // file system layer
    StartEnv = 5,        // start-up environment and command line
    UiBase = 6,          // dialogs, notebook, clipboard
    TreeCache = 7,       // directory tree cache
    Language = 8,        // language file
    IconsCrcArchive = 9, // file icons, CRC table, archive-library binding
    Transports = 10,     // FTP, HTTP, cable, ZIP writer, connection engine
    MainWindow = 11,     // main-window commands, main window, viewer
    MainUtil = 12,       // main-window helpers (last; wipes a left-over work folder)
};

struct UnitInfo {
    std::string name;
    UnitStage stage;
    std::function<void()> start; // may be empty
    std::function<void()> exit;  // may be empty
};

void RegisterUnit(UnitInfo unit);
// Starts every registered unit once, in order. Units registered later start on
// the next call.
void StartUnits();
// Runs the exit procedures of started units in reverse order; an exception in
// one is caught so the others still run.
void ExitUnits();
// Names of started units in start order (for tests).
std::vector<std::string> StartedUnitNames();
// Forgets every unit, started or not, without running anything (tests only).
void ResetUnitsForTests();
