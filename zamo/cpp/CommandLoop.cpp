// The command loop: dispatch of command bytes, Exit and its clean-up, fatal messages.
#include <cstdio>
#include <new>

#include "Application.h"
#include "ProtocolFormat.h"
#include "RemoteInstallation.h"
#include "SingleSignOn.h"
#include "Tracer.h"
#include "al_1/kfx_errno.h"
#include "dbc/kfx_client.h"
#include "nw_1/answer_wait.h"

namespace {

struct Command {
    char byte;
    const char *name;
    void (Application::*handler)();
};

// The command table; every other byte is an unknown command.
constexpr Command kCommands[] = {
    {'V', "GetVersion", &Application::GetVersion},
    {'I', "Init", &Application::Init},
    {'S', "StartSession", &Application::StartSession},
    {'$', "StopSession", &Application::StopSession},
    {'P', "Prepare", &Application::Prepare},
    {'D', "Describe", &Application::Describe},
    {'E', "Execute", &Application::Execute},
    {'F', "Fetch", &Application::Fetch},
    {'B', "Break", &Application::Break},
    {'C', "Close", &Application::Close},
    {'R', "RDIFunction", &Application::RDIFunction},
    {'X', "Exit", &Application::Exit},
};

const Command *findCommand(char byte) {
    for (const Command &command : kCommands)
        if (command.byte == byte) return &command;
    return nullptr;
}

}  // namespace

bool Application::ProcessCommands() {
    const char *program = programName_.c_str();
    try {
        while (true) {
            currentCommand_ = 0;
            conversionAnswered_ = false;
            currentCommand_ = ReadChar();
            const Command *command = findCommand(currentCommand_);
            if (command == nullptr) {
                std::fprintf(stderr, "%s: Unknown command '%c'\n", program, currentCommand_);
                return false;
            }
            _tracer.Trace("Command %s()\n", command->name);
            output_.WriteChar(currentCommand_);
            output_.BeginAnswer();
            try {
                (this->*command->handler)();
            } catch (const SQLException &failure) {
                answerFailure(failure);  // typically a text that does not convert to UTF-16
            }
            output_.WriteChar(protocol::kEnd);
            output_.Flush();
            // A driver given up at a statement's deadline is out of step; the client has its
            // time-out answer, now the driver's connection counts as lost (the process ends).
            currentCommand_ = 0;
            ipc_end_stalled_connection();
            ReadChar();  // the request's end marker, not checked
            _tracer.Trace("\nCommand %s() returns successfully\n", command->name);
            if (command->byte == 'X') return true;
        }
    } catch (const ApiException &) {
        std::fprintf(stderr, "%s: api exception while executing command '%c'\n", program, currentCommand_);
        _exit();  // an unknown id logs off as Exit does; the loop still fails
    } catch (const IOExceptionEOF &) {
        _tracer.Trace("End of file encountered; terminating\n");
        _exit();
        return true;
    } catch (const IOException &) {
        std::fprintf(stderr, "%s: IO exception while executing command '%c'\n", program, currentCommand_);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: bad_alloc exception while executing command '%c'\n", program, currentCommand_);
    } catch (...) {
        std::fprintf(stderr, "%s: Unexpected exception while executing command '%c'\n", program, currentCommand_);
    }
    return false;
}

void Application::answerFailure(const SQLException &failure) {
    output_.DiscardAnswer();
    try {
        output_.WriteError(failure);
    } catch (const SQLException &unwritable) {
        // The failure's own message does not convert: its conversion error stands for it.
        output_.DiscardAnswer();
        output_.WriteError(unwritable);
    }
}

void Application::Exit() {
    output_.WriteSuccess();
    _exit();
}

void Application::_exit() {
    // Exit runs this and then meets end of input at its closing byte: clean up once.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    connectionOptions_.reset();
    if (statements_)
        for (auto &[id, wrapper] : *statements_) breakBeforeClose(*wrapper);
    statements_.reset();  // before the log-off, whose session ends close what is still pooled
    if (loggedOn_ && kfx_logoff() != 0)
        std::fprintf(stderr, "Error: Failed to logoff from KFX (kfx_errno %d)\n", kfx_errno);
    sessions_.reset();
    RemoteInstallation::ForgetSecrets();
    sso_release();
}

void Application::SendLastFatalErrorMessage(const char *text) {
    // A row being collected is dropped whole: the client never sees half a row.
    output_.ForgetBuffer();
    if (currentCommand_ == 'F') {
        output_.WriteEndOfList();
        output_.WriteComma();
    }
    output_.WriteError("08006", 522, text);
    output_.WriteChar(protocol::kEnd);
    output_.Flush();
}
