// The progress-window protocol as a window sees it: what each sender puts
// into the message and what it makes of the window's answer.
#include "shared/progresscmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that records each command and answers as told.
class Recorder : public MessageTarget {
  public:
    // The window handle exists from construction to destruction, so a test can pass wnd to the
    // senders as soon as the Recorder is declared.
    Recorder() { wnd = RegisterWindow(this); }
    ~Recorder() override { UnregisterWindow(wnd); }

    struct Seen {
        unsigned msg;
        WPARAM command;
        // For commands without a case of their own and for messages other than WM_COMMAND, this is
        // lParam itself cut to 32 bits. PC_TOTAL and PC_BYTES store 0 here and put their figures
        // into numbers.
        int32_t value; // the percent the window found, or the text's length
    };
    std::vector<Seen> seen;
    std::string text;
    int64_t numbers[2] = {0, 0};
    uint32_t writeBack = 0; // what command 120 leaves in the variable
    LRESULT textAnswer = 0;
    HWND wnd = 0;

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_COMMAND) {
            seen.push_back({msg, 0, int32_t(lParam)});
            return 0;
        }
        switch (wParam) {
        // lParam points to a 32-bit variable that carries the percent in and the answer out. The
        // percent has to be recorded before writeBack overwrites it; the return value stays 0 and
        // plays no part in the answer.
        case PC_ITEMPERCENT: {
            auto *v = reinterpret_cast<int32_t *>(lParam);
            seen.push_back({msg, wParam, *v});
            *v = int32_t(writeBack);
            return 0;
        }
        case PC_TEXT:
        case PC_ACTION:
            // Assigning to a std::string copies the characters, so the tests can compare the text
            // after the sender has returned.
            text = reinterpret_cast<const char *>(lParam);
            seen.push_back({msg, wParam, int32_t(text.size())});
            return wParam == PC_TEXT ? textAnswer : 0;
        case PC_TOTAL:
            numbers[0] = *reinterpret_cast<const int64_t *>(lParam);
            seen.push_back({msg, wParam, 0});
            return 0;
        // lParam points to two adjacent 64-bit numbers, which stay in the order the sender gave
        // them.
        case PC_BYTES:
            numbers[0] = reinterpret_cast<const int64_t *>(lParam)[0];
            numbers[1] = reinterpret_cast<const int64_t *>(lParam)[1];
            seen.push_back({msg, wParam, 0});
            return 0;
        default:
            seen.push_back({msg, wParam, int32_t(lParam)});
            return 0;
        }
    }
};

TEST(ProgressCommands, PercentAnswersCancelOnlyForTheCancelWord) {
    struct Case {
        uint32_t writeBack;
        bool cancelled;
    } cases[] = {
        {0, false},
        {0xFFFF, true},
        {0x0001FFFF, false}, // the high word must stay 0
        {0xFFFE, false},
    };
    for (const Case &c : cases) {
        // A new window for each case keeps seen empty at the start, so the count of 2 below means
        // one message per call.
        Recorder w;
        w.writeBack = c.writeBack;
        EXPECT_EQ(SetProgressPercent(w.wnd, 42, true), c.cancelled) << std::hex << c.writeBack;
        EXPECT_EQ(AskProgressCancelled(w.wnd), c.cancelled) << std::hex << c.writeBack;
        ASSERT_EQ(w.seen.size(), 2u);
        EXPECT_EQ(w.seen[0].value, 42);
        // Asking moves no bar: the value lies above 100.
        EXPECT_EQ(w.seen[1].command, PC_ITEMPERCENT);
        EXPECT_GT(w.seen[1].value, 100);
    }
}

TEST(ProgressCommands, PostedPercentWithoutEventLoopArrivesAtOnce) {
    Recorder w;
    w.writeBack = 0xFFFF; // a posted percent has no answer, even a cancelled one
    EXPECT_FALSE(SetProgressPercent(w.wnd, 7, false));
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].value, 7);
}

TEST(ProgressCommands, TextsAndNumbersReachTheWindow) {
    Recorder w;
    ShowProgressCaption(w.wnd, "Copying:");
    EXPECT_EQ(w.text, "Copying:");
    w.textAnswer = 0;
    EXPECT_FALSE(SetProgressText(w.wnd, "c:\\dir\\a b.txt"));
    EXPECT_EQ(w.text, "c:\\dir\\a b.txt");
    // Unlike the percent, a text is answered through the return value of HandleMessage: 0 gave
    // false above, 1 gives true here.
    w.textAnswer = 1;
    EXPECT_TRUE(SetProgressText(w.wnd, "x"));
    // Bit 40 lies outside 32 bits, so a total narrowed on its way would arrive as 0.
    SetProgressTotal(w.wnd, int64_t(1) << 40);
    EXPECT_EQ(w.numbers[0], int64_t(1) << 40);
    SetProgressBytes(w.wnd, 400, int64_t(5) << 33);
    // PC_TOTAL and PC_BYTES share numbers[0], so the total has to be checked before this call
    // replaces it with 400.
    EXPECT_EQ(w.numbers[0], 400);
    EXPECT_EQ(w.numbers[1], int64_t(5) << 33);
    std::vector<WPARAM> commands;
    for (const auto &s : w.seen)
        commands.push_back(s.command);
    EXPECT_EQ(commands, (std::vector<WPARAM>{PC_ACTION, PC_TEXT, PC_TEXT, PC_TOTAL, PC_BYTES}));
}

TEST(ProgressCommands, NoWindowNoAnswer) {
    EXPECT_FALSE(SetProgressPercent(0, 50, true));
    EXPECT_FALSE(SetProgressPercent(0, 50, false));
    EXPECT_FALSE(AskProgressCancelled(0));
    EXPECT_FALSE(SetProgressText(0, "x"));
    // These two calls give no result to check; the test only needs them to return when the handle
    // is 0.
    ShowProgressCaption(0, "x");
    SetProgressBytes(0, 1, 2);
}

} // namespace
