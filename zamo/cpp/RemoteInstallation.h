// The remote set-up of Init: a root on another host is reached through the transport's
// override, its files through the file server and its drivers through the login daemon or rexec.
#pragma once

#include <string>

class ParameterMap;

class RemoteInstallation {
public:
    enum class Result {
        Local,    // no QVE option: nothing to set up
        Ready,    // the runtime and the transport use the remote installation
        Refused,  // the transport refused the settings: error holds its text
        Failed,   // the log-on cannot go on (single sign-on): error holds the reason
    };

    // Hands validated connection options to the runtime and the transport.
    static Result Prepare(const ParameterMap &options, std::string &error);
    // The transport's reason for a failed log-on, as the connection-failure answer shows it.
    static std::string FailureReason(const ParameterMap &options);
    // At log-off and after a refused log-on: the transport's password and the tickets leave
    // memory.
    static void ForgetSecrets();
    // rexec 0, kelologin 1, sspi 2.
    static int ProtocolNumber(const ParameterMap &options);
};
