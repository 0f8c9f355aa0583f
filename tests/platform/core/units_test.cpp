// Unit start order by stage, exit procedures in reverse.
#include "platform/core/units.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The registered units outlive a single test, so they are reset on both sides of it. The reset
// afterwards also matters because the procedures hold a pointer to the fixture, which is about to
// be destroyed.
class UnitsTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetUnitsForTests(); }
    void TearDown() override { ResetUnitsForTests(); }

    void Add(const std::string &name, UnitStage stage, bool throwOnExit = false) {
        RegisterUnit({name, stage, [this, name] { events.push_back("start " + name); },
                      [this, name, throwOnExit] {
                          // Noted before the throw, so a failing exit procedure still shows that
                          // it ran.
                          events.push_back("exit " + name);
                          if (throwOnExit)
                              throw std::runtime_error("exit failed");
                      }});
    }
    std::vector<std::string> events;
};

TEST_F(UnitsTest, StartByStageThenRegistrationOrderAndExitInReverse) {
    // Registered out of order on purpose; within a stage the order is kept.
    Add("mainutil", UnitStage::MainUtil);
    Add("language", UnitStage::Language);
    Add("strings", UnitStage::Strings);
    // This unit and the next share a stage, so only their order of registration decides which
    // starts first.
    Add("ftp", UnitStage::Transports);
    Add("zipwriter", UnitStage::Transports);
    Add("runtime", UnitStage::Runtime);
    StartUnits();
    std::vector<std::string> order = {"runtime", "strings",   "language",
                                      "ftp",     "zipwriter", "mainutil"};
    EXPECT_EQ(StartedUnitNames(), order);

    // Drops the start entries so that the comparison sees exits only.
    events.clear();
    ExitUnits();
    EXPECT_EQ(events, (std::vector<std::string>{"exit mainutil", "exit zipwriter", "exit ftp",
                                                "exit language", "exit strings", "exit runtime"}));
    events.clear();
    ExitUnits(); // exit procedures run once
    EXPECT_TRUE(events.empty());
}

TEST_F(UnitsTest, ExceptionInOneExitProcedureLetsTheOthersRun) {
    Add("a", UnitStage::Runtime);
    Add("b", UnitStage::FileSystem, /*throwOnExit=*/true);
    Add("c", UnitStage::MainWindow);
    RegisterUnit({"thrower-of-int", UnitStage::MainWindow, {}, [this] {
                      events.push_back("exit int");
                      // An int is not a std::exception, so a handler for that type alone would let
                      // it escape from ExitUnits.
                      throw 42;
                  }});
    StartUnits();
    events.clear();
    EXPECT_NO_THROW(ExitUnits());
    EXPECT_EQ(events, (std::vector<std::string>{"exit int", "exit c", "exit b", "exit a"}));
}

TEST_F(UnitsTest, LaterRegistrationsStartOnTheNextCallOnly) {
    Add("first", UnitStage::MainWindow);
    // A start procedure that registers another unit: it joins on the next call.
    RegisterUnit(
        {"registrar", UnitStage::Runtime, [this] { Add("late", UnitStage::Runtime); }, {}});
    // "late" belongs to an earlier stage than "first", but it was registered during this pass and
    // has to wait for the next one.
    StartUnits();
    EXPECT_EQ(StartedUnitNames(), (std::vector<std::string>{"registrar", "first"}));
    StartUnits();
    // Started units are listed in the order they really started, so "late" comes last despite its
    // stage.
    EXPECT_EQ(StartedUnitNames(), (std::vector<std::string>{"registrar", "first", "late"}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "start first"), 1);

    events.clear();
    ExitUnits();
    // The registrar started too, but its exit procedure is empty and leaves no entry.
    EXPECT_EQ(events, (std::vector<std::string>{"exit late", "exit first"}));
}

TEST_F(UnitsTest, AFailingStartStopsTheSequenceAndGetsNoExit) {
    Add("base", UnitStage::Runtime);
    RegisterUnit({"broken", UnitStage::Strings, [] { throw std::runtime_error("no"); },
                  [this] { events.push_back("exit broken"); }});
    Add("after", UnitStage::StartEnv);
    // Unlike an exception in an exit procedure, one in a start procedure reaches the caller.
    EXPECT_THROW(StartUnits(), std::runtime_error);
    // "broken" does not count as started, and "after", in a later stage, was never reached. Only
    // "base" therefore has something to undo.
    EXPECT_EQ(StartedUnitNames(), (std::vector<std::string>{"base"}));
    events.clear();
    ExitUnits();
    EXPECT_EQ(events, (std::vector<std::string>{"exit base"}));
}

} // namespace
