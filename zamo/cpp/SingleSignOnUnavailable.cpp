// Single sign-on in a build without the transfer library (Windows): an Init that asks for it
// is refused with the reason, and nothing else changes.
#include "SingleSignOn.h"

bool sso_sign_on(const char *, const std::string &, const std::string &, const std::string &, const std::string &,
                 std::string &error) {
    error = "single sign-on is not available in this build of zamo";
    return false;
}

IpcTicketFn sso_ticket_provider() { return nullptr; }

void sso_install_trace_sink(bool) {}

void sso_forget() {}

void sso_release() {}
