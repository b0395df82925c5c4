// StartSession and StopSession: a session of the protocol is a transaction of the database client.
#include <cctype>
#include <new>

#include "Application.h"
#include "Tracer.h"
#include "al_1/kfx_errno.h"
#include "dbc/kfx_client.h"

namespace {

constexpr int kPrepareModeUtc = 976;    // time stamps travel as UTC seconds
constexpr int kPrepareModeLocal = 720;  // OPTLOCALTIME: as local wall time

int leadingNumber(const std::string *text) {
    if (text == nullptr) return 0;
    int value = 0;
    for (char c : *text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        if (value > 1000000) break;
    }
    return value;
}

}  // namespace

Application::SessionProperties::SessionProperties(int id, std::string options)
    : sessionId(id), optionText(std::move(options)), optionMap(1), prepareMode(kPrepareModeUtc) {
    optionMap.Register("OPTLOCALTIME");
    optionMap.SetValuesFromOptionString(optionText);
    if (leadingNumber(optionMap.GetValue("OPTLOCALTIME")) != 0) prepareMode = kPrepareModeLocal;
}

Application::SessionProperties &Application::LookupSessionProperties(int id) {
    if (!sessions_) throw ApiException();
    auto found = sessions_->find(id);
    if (found == sessions_->end()) throw ApiException();
    return *found->second;
}

Application::SessionProperties &Application::AddSession(int id, std::string options) {
    auto properties = std::make_unique<SessionProperties>(id, std::move(options));
    SessionProperties &added = *properties;
    (*sessions_)[id] = std::move(properties);
    return added;
}

void Application::StartSession() {
    // The whole request is read before a text that did not convert ends the command (it has
    // been answered), so that the next command starts at its own byte.
    std::optional<std::string> name = ReadString();
    if (name) _tracer.TraceText("sessionName='%s'\n", *name);
    ReadComma();
    std::optional<std::string> options = ReadString();
    if (options) _tracer.TraceText("sessionOptions='%s'\n", *options);
    if (!name || !options) return;
    int id = kfx_start() == 0 ? kfx_start_session(name->c_str()) : 0;
    if (id == 0) {
        _tracer.Trace("Error: Failed to start session (kfx_errno %d)\n", kfx_errno);
        output_.WriteError("08001", kfx_errno, "Failed to start session");
        return;
    }
    try {
        _tracer.Trace("session %d prepareMode %d\n", id, AddSession(id, std::move(*options)).prepareMode);
    } catch (const std::bad_alloc &) {
        output_.WriteError("08001", 501, "Failed to start session; out of memory");
        return;
    }
    output_.WriteSuccess();
    output_.WriteInteger(id);
}

void Application::StopSession() {
    std::int32_t id = ReadInteger();
    int result = kfx_start() == 0 ? kfx_stop_session(id) : -1;
    if (result < 0) {
        _tracer.Trace("Error: Failed to stop session %d (kfx_errno %d)\n", id, kfx_errno);
        output_.WriteError("08006", kfx_errno, "Failed to stop session");
        return;
    }
    output_.WriteSuccess();
}
