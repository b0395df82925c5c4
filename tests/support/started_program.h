// Stand-in programs that Windows tests start, and the records they write.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "temp_dir.h"

namespace zamo_test {

// Starts the program with the arguments; with output (an inheritable handle) as its standard
// output. Its process handle, or null after a failure of the test.
inline HANDLE start_program(const std::string &program, const std::string &arguments, HANDLE output = nullptr) {
    std::string command = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start " << command;
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

// A program started for a test and ended (if it still runs) when the test is done.
class StartedProgram {
public:
    StartedProgram() = default;
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;
    ~StartedProgram() { end(); }
    void start(const std::string &program, const std::string &arguments) {
        end();
        handle_ = start_program(program, arguments);
    }
    void end() {
        if (handle_ == nullptr) return;
        TerminateProcess(handle_, 0);
        WaitForSingleObject(handle_, 10000);
        CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// A text file below dir that a started program writes, its line ends (CR LF) as '\n'.
inline std::string read_text(const TempDir &dir, const std::string &relative) {
    std::string text = dir.read(relative);
    std::erase(text, '\r');
    return text;
}

// Waits up to ten seconds for the text in such a file.
inline bool wait_for_text(const TempDir &dir, const std::string &relative, const std::string &text) {
    DWORD deadline = GetTickCount() + 10000;
    while (GetTickCount() < deadline) {
        if (read_text(dir, relative).find(text) != std::string::npos) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace zamo_test
