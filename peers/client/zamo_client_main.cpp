// zamo-client: starts zamo and runs a script of requests (or reads them from the
// terminal), printing each reply readably on one line.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "script.h"
#include "zamo_process.h"

namespace {

// Runs one zamo process from the command line. The options are gathered into LaunchOptions, a
// script file or standard input is played against the process by runScript(), and the way the
// process ended is printed last. The exit code is 2 for a bad command line or an unreadable
// script, 1 when the script or zamo failed or an exception was caught, and 0 otherwise.
void usage() {
    std::cerr
        << "Usage: zamo-client [--zamo PROGRAM] [--timeout MS] [--env NAME=VALUE]... [--echo]\n"
           "                   [SCRIPT] [-- ZAMO-ARGS...]\n"
           "  PROGRAM defaults to $ZAMO_PROGRAM; without SCRIPT requests are read from standard input.\n"
           "  --echo prints each script line as \"> LINE\" before its reply.\n"
           "  Script lines: version [N] | init [-p N] OPTIONS | start NAME [OPTIONS] | stop ID | prepare SESSION TEXT\n"
           "  | describe ID | execute ID [VALUE|-]... [-- [company N] [timeout S]] | fetch ID [all] | break ID\n"
           "  | close ID | columns TABLE | exit | send HEX... | read | close\n";
}

}  // namespace

int main(int argc, char **argv) {
    zamo_client::LaunchOptions options;
    if (const char *program = std::getenv("ZAMO_PROGRAM")) options.program = program;
    std::string scriptPath;
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the word after the current option and moves i past it, so that the loop does not
        // read it again as an option of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--zamo") {
            options.program = value();
        } else if (arg == "--timeout") {
            options.timeout = std::chrono::milliseconds(std::atol(value().c_str()));
        } else if (arg == "--env") {
            std::string assignment = value();
            auto equals = assignment.find('=');
            if (equals == std::string::npos) {
                usage();
                return 2;
            }
            // Splits at the first equals sign: A=b=c sets A to "b=c", and "A=" sets an empty value
            // rather than removing the variable.
            options.environment.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        } else if (arg == "--echo") {
            echo = true;
        } else if (arg == "--") {
            // Everything after "--" goes to zamo as it stands, even words that look like options
            // of this client, so parsing ends here.
            options.arguments.assign(argv + i + 1, argv + argc);
            break;
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            usage();
            return 2;
        }
    }
    // Checked after the loop because --zamo may supply the program or replace the one from the
    // environment.
    if (options.program.empty()) {
        usage();
        return 2;
    }

    try {
        zamo_client::ZamoProcess zamo(options);
        bool ok;
        if (!scriptPath.empty()) {
            std::ifstream script(scriptPath);
            if (!script) {
                std::cerr << "zamo-client: cannot read " << scriptPath << "\n";
                // zamo is already running here; leaving the block destroys the ZamoProcess, which
                // kills and reaps it.
                return 2;
            }
            ok = zamo_client::runScript(script, zamo, std::cout, "", echo);
        } else {
            // The prompt is for a terminal only, so piped requests leave it out of the output.
            ok = zamo_client::runScript(std::cin, zamo, std::cout, isatty(0) ? "zamo> " : "", echo);
        }
        // Must precede standardError(), whose text is complete only after wait().
        zamo_client::ExitStatus status = zamo.wait();
        std::cerr << zamo.standardError();
        if (status.signalled)
            std::cout << "zamo killed by signal " << status.value << "\n";
        else
            std::cout << "zamo exit status " << status.value << "\n";
        // A script that went well still gives 1 when zamo ended with, say, status 3 or by a
        // signal.
        return ok && status.exitedWith(0) ? 0 : 1;
    } catch (const std::exception &failure) {
        std::cerr << "zamo-client: " << failure.what() << "\n";
        return 1;
    }
}
