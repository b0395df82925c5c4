// Single sign-on at Init: the transfer library's memory, the CAS settings, the first proxy
// ticket, and the provider that hands the transport a fresh ticket per driver start.
#pragma once

#include <string>

#include "nw_1/ipc.h"

// The single-sign-on step of Init: prepares the client (below) and obtains a proxy ticket;
// false with the reason (tickets masked) in error.
bool sso_sign_on(const std::string &credentials, const std::string &casLocation, const std::string &host,
                 const std::string &root, std::string &error);
// Reserves the "curl" allocation id and binds the transfer library to it (once per
// process), then sets the CAS base, the ticket without "PGT:" and the target service of host
// and root. False when the id cannot be reserved or libcurl refuses, with the reason in
// sErrorMessage.
bool sso_prepare(const std::string &credentials, const std::string &casLocation, const std::string &host,
                 const std::string &root);
// Obtains a proxy ticket; false with the error text in sErrorMessage.
bool sso_first_ticket();
// The proxy-ticket provider for the transport (getProxyTicket).
IpcTicketFn sso_ticket_provider();
// Sends transfer trace lines to the command trace when it is on, else to standard error.
void sso_install_trace_sink();
// At Exit: the transfer library's global clean-up and the release of "curl", when reserved.
void sso_release();
