// Windows process services: the account name, handle inheritance, starting programs.
#include <windows.h>

#include <string>

#include "al_1/al_exception_win.h"
#include "hal/hal_win_process.h"

extern "C" const char *hal_win_user_name(void) {
    // Looked up once, on the first call, and kept for the life of the process, so the returned
    // pointer stays valid. A failed lookup is kept as well, as an empty name that yields null.
    static const std::string name = [] {
        char buffer[257] = "";
        DWORD size = sizeof buffer;
        return GetUserNameA(buffer, &size) ? std::string(buffer) : std::string();
    }();
    return name.empty() ? nullptr : name.c_str();
}

extern "C" int hal_win_set_inheritance(int fd, int inherited) {
    intptr_t handle = al_win_os_handle(fd);
    if (handle == -1) return -1;
    // The mask in the call below names only the inherit flag, so the handle's other flags keep
    // their state.
    DWORD flag = inherited ? HANDLE_FLAG_INHERIT : 0;
    return SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, flag) ? 0 : -1;
}

std::string hal_win_command_line(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) line += ' ';
        // An empty word needs quotes too, or it would vanish from the argument list.
        if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += word;
            continue;
        }
        // Backslashes double only before a quote, the word's own or the closing one.
        line += '"';
        size_t backslashes = 0;
        for (char c : word) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Before a quote the run of backslashes is doubled and one more escapes the quote: one
            // backslash and a quote become three backslashes and a quote. Before another character
            // the run is written unchanged, so C:\my dir keeps its single backslash.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        // A run at the end of the word stands before the closing quote and would escape it, so it
        // is doubled with no extra one.
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

long hal_win_run_and_wait(const std::vector<std::string> &words) {
    if (words.empty()) return -1;
    std::string line = hal_win_command_line(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // line.data() is passed because CreateProcess wants a command line it may write to. FALSE
    // means that the program inherits no handles from this process.
    if (!CreateProcessA(words[0].c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    // Waits without a time limit; the exit code read below is final only once the process has
    // ended.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // Both handles belong to the caller of CreateProcess, the thread's too, though it is not used
    // here.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}
