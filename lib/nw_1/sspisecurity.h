// The security layer under the SSPI log-on (Windows build): one security record per attempt
// with one package, the steps of either role, and the client's log-on at the login daemon.
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>
#include <sspi.h>

#include <cstdint>

constexpr int SSPI_ROLE_CLIENT = 0;
constexpr int SSPI_ROLE_SERVER = 1;
constexpr int SSPI_TEXT_SIZE = 256;
// Mutual authentication, a connection context and extended errors; no delegation.
constexpr unsigned long SSPI_CLIENT_REQUEST = ISC_REQ_MUTUAL_AUTH | ISC_REQ_CONNECTION | ISC_REQ_EXTENDED_ERROR;
// Status numbers of sspi_client_login.
constexpr int SSPI_STATUS_REFUSED = 2;
constexpr int SSPI_STATUS_CONVERSATION = 7;

struct SspiSecurity {
    int first_step;  // 1 until a step has succeeded
    int role;
    char *package;
    char *target;  // principal name of the server (client role)
    CredHandle credentials;
    CtxtHandle context;
    int credentials_held;
    int context_held;
    uint32_t max_token;
    uint32_t context_attributes;
};

extern "C" {

// The provider's function table: secur32's unless one was installed (tests install a stand-in's).
PSecurityFunctionTableA sspi_functions(void);
void sspi_set_functions(PSecurityFunctionTableA table);

// The text of an SSPI status, empty for a status the table lacks.
const char *sspi_status_text(long status);

// A record for package in role; false (no record) when the package does not exist here.
bool sspi_package_info(const char *package, SspiSecurity **record, int role);
// Deletes the context and frees the credentials when held, frees the strings and the record.
void sspi_free_security(SspiSecurity **record);
// One step of either role over the input token (none on the client's first step); output has
// room for the package's largest token. text (size bytes) gets "client: ..." or "server: ...".
bool sspi_security_step(char *text, SspiSecurity *record, const void *input, unsigned long input_length, void *output,
                        unsigned long *output_length, int *complete, int size);
// The client's record and first token for package, or without one the first of "negotiate",
// "kerberos" and "ntlm" that works here; target (may be null) names the server for all but
// "ntlm". The token buffer is the caller's to mal_free.
bool sspi_client_init(const char *package, const char *target, SspiSecurity **record, void **token,
                      unsigned long *token_length, int *complete, char *text, int size);
// The daemon's answer to a client's first token: a server record and a step with the
// requested package (its output token in *output, the caller's to mal_free), or when that
// package does not exist here, no record and the name of the first later package in the list
// that does (other_package, for a type 1 reply; empty when the name does not fit).
bool sspi_server_init(SspiSecurity **record, const char *requested, char *other_package, int other_size,
                      const void *client_token, unsigned long client_length, void **output,
                      unsigned long *output_length, int *complete, char *text, int size);
// The authenticated client on the current thread, and back; a held server context only.
bool sspi_impersonate(SspiSecurity *record);
bool sspi_revert(SspiSecurity *record);

// Logs on at the login daemon of host with the current log-on session's credentials and has
// it run command: the connected socket, or -1 with *status (2 or 7) and text (256 bytes) set.
int sspi_client_login(const char *command, int *status, const char *host, int port, char *text);

}  // extern "C"
