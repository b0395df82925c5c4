// Starting programs on Windows, where a program gets one command line, not a list.
#pragma once

#include <string>
#include <vector>

// The command line that the C run-time of the started program splits back into words.
std::string hal_win_command_line(const std::vector<std::string> &words);

// Runs the program words[0] with the words as its arguments, without a shell, and waits
// for it; its exit code, or -1 when it could not be started.
long hal_win_run_and_wait(const std::vector<std::string> &words);
