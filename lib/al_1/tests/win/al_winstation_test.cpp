// The services the program carries but does not call: the private station and desktop, the
// message windows, resource strings, the command-line split and the filter set and restore.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "al_1/al_exception_win.h"
#include "al_1/al_winstation_win.h"
#include "al_1/resources.h"

namespace {

// Tests the window station, message window, resource string, command line and exception filter
// helpers. The desktop test reads the name of the process's station before and after each step to
// see when the process moves. For messages, a receiver thread makes the window and pumps its queue
// while the main thread sends; the two meet through atomic flags, and the result is read from a
// global after the join.
std::string stationName() {
    char name[256] = "";
    DWORD needed = 0;
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, name, sizeof name, &needed);
    return name;
}

TEST(PrivateDesktop, IsCreatedThenSwitchedToAndBack) {
    std::string own = stationName();
    ASSERT_TRUE(CreateKeloWinStation());
    EXPECT_EQ(stationName(), own);  // creating it does not move the process
    // The result is the argument that undoes the switch: 1 goes to the private station and gives
    // 2, and 2 goes back and gives 1.
    EXPECT_EQ(al_switch_desktop(1), 2);
    EXPECT_EQ(stationName(), "KeloWinstation");
    EXPECT_EQ(al_switch_desktop(2), 1);
    EXPECT_EQ(stationName(), own);
}

struct Received {
    unsigned long sender = 0, number = 0;
    std::string data;
};
// The callback captures nothing, so it leaves the message here. The receiver thread writes it and
// the test reads it after the join, which needs no lock.
Received gReceived;

TEST(MessageWindow, DataSentToAProcessReachesItsCallback) {
    ASSERT_TRUE(CreateKeloWinStation());
    std::atomic<bool> ready{false}, stop{false};
    // A window belongs to the thread that made it, so creating it and pumping its messages must
    // happen in the same thread.
    std::thread receiver([&] {
        al_switch_desktop(1);
        bool made =
            al_create_msg_window([](unsigned long sender, unsigned long number, const void *data, unsigned long size) {
                gReceived = {sender, number, std::string(static_cast<const char *>(data), size)};
            });
        ready = made;
        DWORD deadline = GetTickCount() + 20000;
        while (!stop && GetTickCount() < deadline) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            // Wakes for input or after 50 ms, so that stop and the deadline are noticed without a
            // message.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    });
    DWORD deadline = GetTickCount() + 10000;
    while (!ready && GetTickCount() < deadline) Sleep(10);
    ASSERT_TRUE(ready);
    // Sends 5 bytes without the closing null, which is why the callback builds its string from the
    // size.
    EXPECT_EQ(SendMessageToPid(GetCurrentProcessId(), 7, 5, "hello"), 0);
    stop = true;
    receiver.join();
    EXPECT_EQ(gReceived.sender, GetCurrentProcessId());
    EXPECT_EQ(gReceived.number, 7u);
    EXPECT_EQ(gReceived.data, "hello");
}

TEST(MessageWindow, NoWindowOrADisablingResourceGivesMinusOne) {
    ASSERT_TRUE(CreateKeloWinStation());
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendMessageToPid(999999, 1, 0, nullptr), -1);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("FindWindow() for process 999999 failed"), std::string::npos) << text;
    // Static, so that the addresses given to al_add_resources stay valid after the test ends.
    static int noIpcMsgWindow = 0;
    static AlResource table[] = {{"no_ipc_msg_window", &noIpcMsgWindow, RES_INT, 0, "0", nullptr, "", nullptr}, {}};
    al_add_resources(table);
    al_setres_by_name("no_ipc_msg_window", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SendMessageToPid(GetCurrentProcessId(), 1, 0, nullptr), -1);
    text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("SendMessageToPid disabled by resource 'no_ipc_msg_window:1'"), std::string::npos) << text;
    EXPECT_FALSE(al_create_msg_window(nullptr));
}

TEST(ResourceStrings, FormattedOrNamedAsMissing) {
    char buffer[64];
    EXPECT_STREQ(al_rc_string(buffer, 101, sizeof buffer, 42, "ten"), "Value 42 of ten");
    EXPECT_STREQ(al_rc_string(buffer, 7, sizeof buffer), "RC string id 7 not found");
}

TEST(CommandLine, SplitAtBlanksWithQuotesAfterTheModulePath) {
    const struct {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {"\"two words\" 'single \"q\"' x\"y z\"", {"two words", "single \"q\"", "xy z"}},
        {"\"\"", {""}},
        {std::string(70, 'l') + " s", {std::string(60, 'l'), "s"}},
    };
    for (const auto &c : cases) {
        // A word holds 60 characters and a null, so the word of 70 is cut to 60.
        char arguments[4][61];
        int count = al_win_split_command_line(c.line.c_str(), arguments, 4);
        ASSERT_EQ(count, static_cast<int>(c.words.size()) + 1) << c.line;
        EXPECT_NE(std::string(arguments[0]).find("runtime_tests"), std::string::npos);
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(arguments[i + 1], c.words[i]) << c.line;
    }
    char few[2][61];
    // The module path takes the first of the two places and "a" the second; the rest is dropped
    // and not counted.
    EXPECT_EQ(al_win_split_command_line("a b c", few, 2), 2);
}

TEST(ExceptionFilter, IsSetAgainAndRestored) {
    // Setting a filter returns the previous one, which is the way to read it; the next line puts
    // it back.
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(before);
    al_install_exception_filter();
    // Cleared so that the check below can succeed only if al_set_exception_filter installs the
    // filter again.
    SetUnhandledExceptionFilter(nullptr);
    al_set_exception_filter();
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), al_exception_filter);
    al_restore_exception_filter();
    EXPECT_EQ(SetUnhandledExceptionFilter(before), before);
}

}  // namespace
