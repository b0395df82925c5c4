// GetVersion and Init: the protocol version, the connection options and their checks,
// and the answer of a failed log-on.
#include <initializer_list>
#include <new>

#include "Application.h"
#include "OptionTokenizer.h"
#include "ProtocolFormat.h"
#include "RemoteInstallation.h"
#include "Tracer.h"
#include "FatalExit.h"
#include "al_1/qve_roots.h"
#include "al_1/secret_wipe.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "vorp/client/vorp_client.h"

namespace {

// Init registers each of these keys before it parses the option string. The checks and messages
// below look values up by the same spellings, so a renamed key has to change in both places.
constexpr const char *kConnectionKeys[] = {"QVE",        "QVE_PROTOCOL",   "QVE_HOSTNAME",       "QVE_PORT",
                                           "QVE_OSUSER", "QVE_OSPASSWORD", "QVE_SSOCREDENTIALS", "QVE_CAS"};
// Sent when the version or the parameters are refused. A connection that could not be made is
// answered with 522 instead, and a memory shortage in Init with 501.
constexpr int kConnectionError = 514;
// Used here only for the text of the refusal below; changing it does not change the port of a
// connection.
constexpr int kRexecPort = 512;

std::string invalidVersionText(std::int32_t version) { return "Invalid protocol version " + std::to_string(version); }

}  // namespace

// A wrong version is an ordinary error answer: the handler returns normally, so the command loop
// goes on and the client may send another command.
void Application::GetVersion() {
    std::int32_t version = ReadInteger();
    _tracer.Trace("protocolVersion=%d\n", version);
    if (version != protocol::kProtocolVersion) {
        output_.WriteError("08004", kConnectionError, invalidVersionText(version));
        return;
    }
    output_.WriteSuccess();
    output_.WriteVessingsetVersion();
}

// Returns true when the options fit together. On false the error answer has already been written,
// so the caller must return without writing another. The checks run in order and the first one
// that fails is the only one answered.
bool Application::ValidateConnectionParameters() {
    const ParameterMap &map = connectionParameters_;
    auto given = [&](const char *key) { return map.GetValue(key) != nullptr; };
    // Writes the answer and yields false, so that a check can refuse in a single return statement.
    auto refuse = [&](const char *state, const std::string &text) {
        output_.WriteError(state, kConnectionError, text);
        return false;
    };

    // Without QVE no remote connection is described, so parameters that only make sense with one
    // are refused rather than ignored. QVE_CAS is not in the list: given alone, it passes.
    if (!given("QVE")) {
        for (const char *key :
             {"QVE_HOSTNAME", "QVE_OSUSER", "QVE_OSPASSWORD", "QVE_SSOCREDENTIALS", "QVE_PROTOCOL", "QVE_PORT"})
            if (given(key))
                return refuse("08001",
                              "None of the parameters QVE_HOSTNAME, QVE_OSUSER, QVE_OSPASSWORD, QVE_SSOCREDENTIALS, "
                              "QVE_PROTOCOL and QVE_PORT may be set if the parameter QVE is not set.");
        return true;
    }
    const std::string *protocolName = map.GetValue("QVE_PROTOCOL");
    // The comparison is exact, case included: 'rexec' passes, 'Rexec' is refused. The code further
    // down relies on no fourth name getting past this point.
    if (protocolName != nullptr && *protocolName != "rexec" && *protocolName != "kelologin" && *protocolName != "sspi")
        return refuse("08004",
                      "Invalid protocol '" + *protocolName +
                          "' specified for parameter QVE_PROTOCOL; valid values are 'rexec', 'kelologin' and 'sspi'.");
    if (!given("QVE_HOSTNAME"))
        return refuse("08004",
                      "If the parameter QVE is specified then also the parameter QVE_HOSTNAME must be specified.");
    const std::string *credentials = map.GetValue("QVE_SSOCREDENTIALS");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: 'PGT:abc' passes, 'xPGT:abc' does not.
    if (credentials != nullptr && credentials->rfind("PGT:", 0) != 0)
        return refuse("08004", "The QVE_SSOCREDENTIALS parameter is malformed; it must start with 'PGT:'.");

    // An unnamed protocol follows from the credentials: with QVE_SSOCREDENTIALS it is kelologin,
    // otherwise rexec. So QVE, QVE_HOSTNAME and QVE_OSUSER alone select rexec and are then refused
    // for the missing password.
    const std::string protocol = protocolName != nullptr  ? *protocolName
                                 : credentials != nullptr ? "kelologin"
                                                          : "rexec";
    const bool user = given("QVE_OSUSER"), password = given("QVE_OSPASSWORD");
    if (protocol == "rexec") {
        // Can only be met when rexec was named explicitly, since credentials without a protocol
        // name select kelologin above.
        if (credentials != nullptr)
            return refuse("08004",
                          "With the " + protocol + " protocol the parameter QVE_SSOCREDENTIALS may not be set.");
        if (given("QVE_PORT"))
            return refuse("08004", "The rexec protocol uses port number " + std::to_string(kRexecPort) +
                                       ", which can not be overridden with the QVE_PORT parameter.");
        if (!user || !password)
            return refuse("08004",
                          "With the rexec protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must be specified.");
        return true;
    }
    if (protocol == "kelologin") {
        // There are two exclusive ways to log on here: the credentials together with QVE_CAS, or
        // user and password. Having credentials decides which set of rules applies.
        if (credentials != nullptr) {
            if (user || password)
                return refuse("08004",
                              "With the QVE_SSOCREDENTIALS parameter specified, neither the QVE_OSUSER "
                              "parameter nor the QVE_OSPASSWORD parameter may be set.");
            if (!given("QVE_CAS"))
                return refuse(
                    "08004",
                    "With the QVE_SSOCREDENTIALS parameter specified, the QVE_CAS parameter must be specified.");
            return true;
        }
        if (user && password) return true;
        return refuse("08004",
                      "With the kelologin protocol either both the QVE_OSUSER and QVE_OSPASSWORD parameters "
                      "or the QVE_SSOCREDENTIALS parameter must be specified.");
    }
    // Only sspi is left here: other names were refused above, and the default is one of the two
    // protocols already handled.
    if (credentials != nullptr)
        return refuse("08004", "With the " + protocol + " protocol the parameter QVE_SSOCREDENTIALS may not be set.");
    if (user || password)
        return refuse("08004",
                      "With the sspi protocol the QVE_OSUSER and QVE_OSPASSWORD parameters must not be specified.");
    return true;
}

// Composes one of three texts: the local qve, the remote qve of the options, or the remote host
// that get_qve_rem() returns. The options win when both remote sources are set.
std::string Application::connectionFailureMessage() const {
    const ParameterMap &map = connectionParameters_;
    const std::string *root = map.GetValue("QVE");
    const char *remoteHost = get_qve_rem();
    std::string message = "Connection failure";
    if (root == nullptr && remoteHost == nullptr) {
        // The root may be null, and appending a null character pointer to a string is undefined,
        // hence the empty text in its place.
        const char *localRoot = get_qve();
        return message + "; could not connect to qve '" + (localRoot != nullptr ? localRoot : "") + "' on local host" +
               " (note: environment variable QVE_REM is not set)";
    }
    // Both remote forms carry the reason kept by RemoteInstallation; the local form has returned
    // before this.
    message += RemoteInstallation::FailureReason(map);
    if (root != nullptr) {
        message += "; could not connect to remote qve '" + *root + "'" + " with connection parameters: ";
        // Only parameters that were given are listed, in this fixed order, for example "
        // QVE_HOSTNAME='h1' QVE_PORT='8080'" when protocol and user were left out.
        for (const char *key : {"QVE_HOSTNAME", "QVE_PROTOCOL", "QVE_PORT", "QVE_OSUSER"})
            if (const std::string *value = map.GetValue(key)) message += std::string(" ") + key + "='" + *value + "'";
        // The two secrets are tested for presence only and shown as a fixed mask, so that neither
        // their text nor their length reaches the client.
        if (map.GetValue("QVE_OSPASSWORD") != nullptr) message += " QVE_OSPASSWORD='********'";
        if (map.GetValue("QVE_SSOCREDENTIALS") != nullptr) message += " QVE_SSOCREDENTIALS='PGT:********'";
        if (const std::string *cas = map.GetValue("QVE_CAS")) message += " QVE_CAS='" + *cas + "'";
    } else {
        // The host cannot be null in this branch: with no QVE option and no remote host the
        // function has returned above.
        message += std::string("; could not connect to remote qve on host '") + remoteHost + "'" +
                   " (note: environment variable QVE_REM is set to '" + remoteHost + "')";
    }
    return message;
}

// Runs twice in an Init that gets as far as Prepare, once right after it and once when Init ends,
// so it must stay repeatable. The options may also be missing altogether, when their text did not
// convert.
void Application::wipeHandedOnSecrets() {
    if (connectionOptions_) wipe_secret(*connectionOptions_);
    connectionParameters_.WipeValue("QVE_OSPASSWORD");
    connectionParameters_.WipeValue("QVE_SSOCREDENTIALS");
}

// Installs the handlers and client layers first, because kfx_init_api and kfx_logon are to run
// with them in place. It writes no answer itself; on false Init does that.
bool Application::logOn() {
    kfx_set_server_death_handler(_zamo_server_death);
    dbc_layers.sql_logger_init_log_flags = SQLLoggerInitLogFlags;
    vorp_client_install();
    SQLNetAgentClientInstall();
    if (kfx_init_api(programPath_.c_str(), 1, 0, nullptr) != 0) return false;
    // Only a negative result counts as a failure here, while for kfx_init_api above it is any
    // result but 0.
    if (kfx_logon("zamo") < 0) return false;
    // The SQL engine reads the client resources it needs from its own copy.
    const kfx_resources &r = kfx_info.resources;
    // A reference, so the assignments below change the engine's values themselves. They are copied
    // once, after the log-on; a value replaced later in kfx_info.resources is not picked up.
    SQLRuntime::ClientResourceValues &values = SQLRuntime::ClientResources();
    values.kelo_sql_trace = r.kelo_sql_trace;
    values.kelo_sql_stmt_cache_size = r.kelo_sql_stmt_cache_size;
    values.kelo_sql_cacherows = r.kelo_sql_cacherows;
    values.kelo_sql_soft_close_delay = r.kelo_sql_soft_close_delay;
    values.rds_full = r.rds_full;
    values.kq_sql_trace = r.kq_sql_trace;
    return true;
}

// Replacing the maps destroys the earlier ones with all they own, so ids handed out before no
// longer lead to anything. Until the first call both pointers are null, which _exit() checks
// before it walks the statements.
void Application::CreateTables() {
    sessions_ = std::make_unique<std::map<int, std::unique_ptr<SessionProperties>>>();
    statements_ = std::make_unique<std::map<int, std::unique_ptr<StatementWrapper>>>();
}

// Reads the request, checks it, prepares the remote side, logs on and then answers. Each early
// return follows an error answer. A successful answer holds the version, the language, the package
// combination and the user name, in that order.
void Application::Init() {
    // A memory shortage anywhere in Init, the reading of the options included, is answered.
    // However Init ends, the options' secrets do not outlive it: the transport and the CAS
    // client keep what later driver starts need.
    struct WipeAtEnd {
        Application &app;
        // The object is declared ahead of the try block, so this also runs after the out-of-memory
        // answer and when an input exception leaves Init for the command loop.
        ~WipeAtEnd() { app.wipeHandedOnSecrets(); }
    } wipeAtEnd{*this};
    try {
        std::int32_t version = ReadInteger();
        _tracer.Trace("protocolVersion=%d\n", version);
        ReadComma();
        // The options carry the password: their bytes are traced only in masked form.
        connectionOptions_ = ReadString(false);
        if (!connectionOptions_) return;  // not convertible: the error answer has been written
        const std::string masked = maskConnectionOptions(*connectionOptions_);
        _tracer.Trace(" <s'");
        _tracer.TraceBytes(masked.data(), masked.size());
        _tracer.Trace("' ");

        for (const char *key : kConnectionKeys) connectionParameters_.Register(key);
        // The test spares building the printable copy when nothing is traced.
        if (_tracer.IsTraceEnabled()) _tracer.Trace("connectionOptions='%s'\n", Tracer::Printable(masked).c_str());
        // Checked only after the options have been read: the loop takes the next character as the
        // request's end marker, so an answer must not leave part of the request unread.
        if (version != protocol::kProtocolVersion) {
            output_.WriteError("08004", kConnectionError, invalidVersionText(version));
            return;
        }
        connectionParameters_.SetValuesFromOptionString(*connectionOptions_);
        // The map holds what Init needs: the text with its secrets goes.
        wipe_secret(*connectionOptions_);
        if (!ValidateConnectionParameters()) return;
        std::string remoteError;
        const RemoteInstallation::Result prepared = RemoteInstallation::Prepare(connectionParameters_, remoteError);
        // The transport and the CAS client have their own copies now.
        wipeHandedOnSecrets();
        // Refused means the parameters themselves were not accepted, and remoteError says why.
        // Failed is answered like a failed log-on, its reason coming through
        // connectionFailureMessage(). Local and Ready both go on to the log-on.
        switch (prepared) {
            case RemoteInstallation::Result::Refused:
                RemoteInstallation::ForgetSecrets();
                output_.WriteError("08001", kConnectionError,
                                   "Invalid connection parameters specified; " + remoteError);
                return;
            case RemoteInstallation::Result::Failed:
                RemoteInstallation::ForgetSecrets();
                output_.WriteError("08001", 522, connectionFailureMessage());
                return;
            case RemoteInstallation::Result::Local:
            case RemoteInstallation::Result::Ready:
                break;
        }

        // A second Init starts over with empty tables; the client, already logged on, refuses it.
        CreateTables();
        if (!logOn()) {
            // With no log-on there is no use for the secrets that Prepare handed on. After a
            // successful Init they stay until _exit() drops them.
            RemoteInstallation::ForgetSecrets();
            output_.WriteError("08001", 522, connectionFailureMessage());
            return;
        }
        // Set only once the log-on is complete, because _exit() logs off on the strength of it. A
        // refused second Init leaves it true, so the first log-on is still ended properly.
        loggedOn_ = true;
        output_.WriteSuccess();
        output_.WriteVessingsetVersion();
        output_.WriteComma();
        // WriteString takes a terminated text, so the single language character gets a terminator
        // of its own.
        char language[2] = {static_cast<char>(kfx_user_info_get_language()), '\0'};
        output_.WriteString(language);
        output_.WriteComma();
        output_.WriteString(kfx_user_info_get_package_combination(nullptr));
        output_.WriteComma();
        output_.WriteString(kfx_user_info_get_user_name(nullptr));
    } catch (const std::bad_alloc &) {
        // Answered here so that the shortage does not reach the loop's own bad_alloc handler,
        // which would end the command loop.
        output_.WriteError("08001", 501, "Failed to initialize; out of memory");
    }
}
