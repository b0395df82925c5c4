// Single sign-on at Init: the transfer library's memory, the CAS settings and tickets.
#include "SingleSignOn.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "Tracer.h"
#include "al_1/qve_vars.h"
#include "al_1/secret_wipe.h"
#include "nw_1/kelologin.h"
#include "privcurl/privcurl.h"

namespace {

constexpr long kCurlBlockSize = 5120;
constexpr std::size_t kServiceNameSize = 2048;
// The application user name keeps at most 8 characters.
constexpr int kUserNameSize = 9;

// The server's bytes are outside input: in the trace file they appear in printable form.
void traceLine(const char *line) {
    if (!_tracer.IsTraceEnabled()) {
        std::fputs(line, stderr);
        return;
    }
    std::string_view text(line);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    _tracer.Trace("%s\n", Tracer::Printable(text).c_str());
}

bool prepare(const char *credentials, const std::string &casLocation, const std::string &host,
             const std::string &root) {
    if (sCurlMalid == 0) {
        sCurlMalid = mal_reserve_id(0, kCurlBlockSize, privcurl_mal_color_strings_callback, "curl");
        if (sCurlMalid == 0) {
            std::snprintf(sErrorMessage, sizeof sErrorMessage, "Could not reserve the memory of the CAS client");
            return false;
        }
        CURLcode code = privcurl_global_init_mem(CURL_GLOBAL_SSL, sCurlMalid);
        if (code != CURLE_OK) {
            std::snprintf(sErrorMessage, sizeof sErrorMessage, "cURL error: %d - %s", static_cast<int>(code),
                          curl_easy_strerror(code));
            return false;
        }
    }
    sPGT.assign(credentials + 4);  // in place: the old value leaves no copy behind
    sCasLocation = casLocation;
    char service[kServiceNameSize];
    commcurl_sso_construct_service_name(host.c_str(), root.c_str(), service, sizeof service);
    sTargetService = service;
    return true;
}

// The application user name the login daemon finds for ticket, into the environment.
bool applicationUser(const std::string &host, const std::string &port, const std::string &root, const char *ticket) {
    char name[kUserNameSize];
    if (KeloLoginGetApplicationUserName(host.c_str(), port.c_str(), root.c_str(), ticket, name, sizeof name,
                                        sErrorMessage, sizeof sErrorMessage) != 0)
        return false;
    kelo_setenv("QVE_USER_AS_FOUND_BY_SSO", name, 1);
    return true;
}

}  // namespace

bool sso_sign_on(const char *credentials, const std::string &casLocation, const std::string &host,
                 const std::string &port, const std::string &root, std::string &error) {
    const char *ticket = nullptr;
    if (prepare(credentials, casLocation, host, root)) {
        const char *ticketError = nullptr;
        ticket = getProxyTicket(&ticketError);
    }
    bool signedOn = ticket != nullptr && applicationUser(host, port, root, ticket);
    if (!signedOn) {
        // The daemon's text may name what it was sent.
        PrivCurlMaskState state;
        error = privcurl_mask_tickets(sErrorMessage, state);
        std::size_t length = ticket != nullptr ? std::strlen(ticket) : 0;
        for (std::size_t at = 0; length > 0 && (at = error.find(ticket, at)) != std::string::npos; at += 8)
            error.replace(at, length, "********");
    }
    wipe_secret_text(ticket);
    return signedOn;
}

IpcTicketFn sso_ticket_provider() { return getProxyTicket; }

void sso_forget() { privcurl_forget_secrets(); }

void sso_install_trace_sink(bool traceTransfers) {
    if (traceTransfers) sTraceCurl = 1;
    privcurl_set_trace_sink(traceLine);
}

void sso_release() {
    if (sCurlMalid == 0) return;
    curl_global_cleanup();
    mal_free_id(sCurlMalid);
    sCurlMalid = 0;
}
