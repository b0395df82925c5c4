// The application object: construction, command line, and the files it reads and writes.
#include "Application.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "BinaryMode.h"
#include "PrivateFile.h"
#include "SingleSignOn.h"
#include "SmokeTestDummyCombo.h"
#include "al_1/paths.h"
#include "Tracer.h"
#include "vers/version.h"

Application *_theApp = nullptr;

namespace {

// Whether the leading decimal digits make a number other than 0; a run of digits longer
// than any integer type is still just "not 0", so nothing is ever accumulated.
bool leadingNumberIsNonZero(const char *text) {
    // "00" runs out of digits and gives false, "05x" gives true at the 5, and "x5" gives false at
    // once because it begins with no digit.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (*text != '0') return true;
    return false;
}

}  // namespace

Application::Application(const char *programName)
    : programPath_(programName), connectionParameters_(10), programName_(al_basename(programName)) {}

// Closes what this object opened or was handed, but leaves stdin open. The output stream is not
// closed here: output_ does that in its own destructor, which runs after this body.
Application::~Application() {
    if (inputFile_ != nullptr && inputFile_ != stdin) std::fclose(inputFile_);
    if (captureFile_ != nullptr) std::fclose(captureFile_);
    _tracer.Close();
}

// A file that cannot be opened leaves the current input in place, and the caller learns of it only
// through the message on stderr.
void Application::SetInputFile(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path, errno);
        return;
    }
    SetInput(file);
}

// Takes over the stream: the next SetInput or the destructor closes it, unless it is stdin.
// Handing in the stream already in use must not close it, hence the third test.
void Application::SetInput(std::FILE *stream) {
    if (inputFile_ != nullptr && inputFile_ != stdin && inputFile_ != stream) std::fclose(inputFile_);
    inputFile_ = stream;
    // Reading goes through the descriptor and not through the FILE, whose own buffer would
    // otherwise swallow bytes; -1 stands for no input.
    input_.SetDescriptor(stream != nullptr ? fileno(stream) : -1);
}

// Unlike SetInputFile it reports failure, so that Run can stop. On success output_ owns the file
// and closes it in its destructor.
bool Application::SetOutputFile(const char *path) {
    std::FILE *file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path, errno);
        return false;
    }
    output_.SetOutputFile(file);
    return true;
}

// Tracing is an extra: neither a file that will not open nor a failed binary mode stops the
// program. Line buffering brings each finished trace line to the file without waiting for a full
// buffer.
void Application::SetTraceFile(const char *path) {
    std::FILE *file = openPrivateFile(path, true, _IOLBF);
    if (file == nullptr) {
        std::fprintf(stderr, "Error: Cannot open file '%s' (errno=%d)\n", path, errno);
        return;
    }
    if (!setBinaryMode(file)) std::fputs("Could not set binary mode on trace output.\n", stderr);
    _tracer.SetTraceFile(file);
}

void Application::PrintUsage() {
    std::printf("Usage %s [options]\n", programName_.c_str());
    std::printf(
        "  -h <directory>  use <directory> as the Zamo home directory,\n"
        "                    instead of the QVE environment variable\n");
    std::printf("  -i <filename>   read input from file <filename>\n");
    std::printf("  -o <filename>   write output to file <filename>\n");
    std::printf("  -t <filename>   write trace output to file <filename>\n");
    std::printf("  -u/-U           print this usage\n");
    std::printf("  -v/-V           print version information\n");
}

// Returns 0 after the usage or version text or a command loop that ended well, otherwise 1. The
// environment is read before the options, so that -t replaces ZAMO_TRACE_FILE.
int Application::Run(int argc, char **argv) {
    const char *traceVariable = std::getenv("ZAMO_TRACE_FILE");
    if (traceVariable != nullptr && *traceVariable != '\0') tracePath_ = traceVariable;
    const char *curlVariable = std::getenv("ZAMO_TRACE_CURL");
    sso_install_trace_sink(curlVariable != nullptr && leadingNumberIsNonZero(curlVariable));

    // Silences getopt's own message; the default case prints the only one, also for an option
    // whose argument is missing.
    opterr = 0;
    int option;
    while ((option = ::getopt(argc, argv, "h:i:o:t:uUvV")) != -1) {
        switch (option) {
            case 'h':
                ::setenv("QVE", optarg, 1);
                break;
            case 'i':
                SetInputFile(optarg);
                break;
            case 'o':
                // Only remembered here and opened after the loop, so a later -v or an invalid
                // option ends the run without having emptied the file.
                outputPath_ = optarg;
                break;
            case 't':
                tracePath_ = optarg;
                break;
            case 'u':
            case 'U':
                PrintUsage();
                return 0;
            case 'v':
            case 'V':
                print_version(1);
                smoketest_dummy_combo();
                return 0;
            default:
                std::fprintf(stderr, "%s: Invalid option '%c'\n", programName_.c_str(), optopt);
                return 1;
        }
    }

    // The mode has to be set before the first command byte is read, and likewise for the output
    // before the first reply.
    if (!setBinaryMode(inputFile_)) {
        std::fputs("Could not set binary mode on input.\n", stderr);
        return 1;
    }
    if (outputPath_) {
        // Without its output the server cannot answer: it does not pretend to serve.
        if (!SetOutputFile(outputPath_->c_str())) return 1;
    } else {
        output_.SetOutputFile(stdout);
    }
    if (!setBinaryMode(output_.OutputFile())) {
        std::fputs("Could not set binary mode on output.\n", stderr);
        return 1;
    }
    if (tracePath_) SetTraceFile(tracePath_->c_str());

#ifdef SIGPIPE
    // A client that has gone away must show up as a failed write, not end the process.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    if (!ProcessCommands()) {
        std::fprintf(stderr, "Error: Processing of commands failed\n");
        return 1;
    }
    return 0;
}
