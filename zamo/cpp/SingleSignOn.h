// Single sign-on at Init: the transfer library's memory, the CAS settings, the first proxy
// ticket, and the provider that hands the transport a fresh ticket per driver start.
#pragma once

#include <string>

#include "nw_1/ipc.h"

// The single-sign-on step of Init: reserves the "curl" allocation id and binds the transfer
// library to it (once per process), sets the CAS base, the ticket without "PGT:" and the
// target service of host and root, obtains a proxy ticket, asks the login daemon at host and
// port for the application user name and sets QVE_USER_AS_FOUND_BY_SSO to it (at most 8
// characters). False with the reason (tickets masked) in error.
// The proxy ticket is wiped once the daemon has had it; sPGT stays for the transport's
// driver starts until sso_forget.
bool sso_sign_on(const char *credentials, const std::string &casLocation, const std::string &host,
                 const std::string &port, const std::string &root, std::string &error);
// The proxy-ticket provider for the transport (getProxyTicket).
IpcTicketFn sso_ticket_provider();
// Sends transfer trace lines to the command trace when it is on, else to standard error;
// traceTransfers (ZAMO_TRACE_CURL) turns the transfer trace on.
void sso_install_trace_sink(bool traceTransfers);
// At log-off and after a refused log-on: wipes the proxy-granting ticket and the last ticket.
void sso_forget();
// At Exit: the transfer library's global clean-up and the release of "curl", when reserved.
void sso_release();
