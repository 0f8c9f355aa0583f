// The unit table: start procedures in stage order, exit procedures in reverse.
// Registration order breaks ties within a stage, so the program block's list
// reads like the start sequence it produces.
#include "platform/core/units.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

struct UnitSlot {
    UnitInfo info;
    bool started = false;
};

struct UnitTable {
    std::vector<UnitSlot> units;     // registration order
    std::vector<size_t> startOrder;  // indexes into units, as started
    std::vector<size_t> exitPending; // started and not yet exited
};

UnitTable &Units() {
    static UnitTable table;
    return table;
}

} // namespace

void RegisterUnit(UnitInfo unit) {
    Units().units.push_back({std::move(unit), false});
}

void StartUnits() {
    UnitTable &t = Units();
    std::vector<size_t> pending;
    for (size_t i = 0; i < t.units.size(); ++i)
        if (!t.units[i].started)
            pending.push_back(i);
    std::stable_sort(pending.begin(), pending.end(), [&t](size_t a, size_t b) {
        return static_cast<int>(t.units[a].info.stage) < static_cast<int>(t.units[b].info.stage);
    });
    for (size_t i : pending) {
        t.units[i].started = true; // once only, even when its start fails
        // A copy: a start procedure may register further units (they start on
        // the next call), which moves the table.
        std::function<void()> start = t.units[i].info.start;
        if (start)
            start(); // a failing start ends the sequence with its exception
        // Only a unit whose start finished counts as started and gets its exit.
        t.startOrder.push_back(i);
        t.exitPending.push_back(i);
    }
}

void ExitUnits() {
    UnitTable &t = Units();
    while (!t.exitPending.empty()) {
        size_t i = t.exitPending.back();
        t.exitPending.pop_back();
        const std::string name = t.units[i].info.name;
        std::function<void()> exitProc = t.units[i].info.exit;
        if (!exitProc)
            continue;
        try {
            exitProc();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "quorvane: exit of unit %s failed: %s\n", name.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "quorvane: exit of unit %s failed\n", name.c_str());
        }
    }
}

std::vector<std::string> StartedUnitNames() {
    const UnitTable &t = Units();
    std::vector<std::string> names;
    names.reserve(t.startOrder.size());
    for (size_t i : t.startOrder)
        names.push_back(t.units[i].info.name);
    return names;
}

void ResetUnitsForTests() {
    Units() = UnitTable{};
}
