// Security records and the steps of both roles on the provider's function table.
#include "nw_1/sspisecurity.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "al_1/log.h"
#include "al_1/mal.h"

namespace {

// Runs the token exchange of an SSPI log-on for client and server through one function table. The
// two init functions build a record with sspi_package_info, allocate a buffer of the package's
// largest token size and make the first step. After that, sspi_security_step is called with each
// token from the peer until *complete is set, and sspi_free_security ends the attempt. The record
// keeps the handles between steps with a held flag for each, so cleanup releases just what exists.
// The table pointer is shared by the whole process.
constexpr int kRecordFlags = MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO;
// The order is the preference: the client tries the names from the left, and the server proposes
// only names to the right of the requested one.
constexpr const char *kPackages[] = {"negotiate", "kerberos", "ntlm"};

// Filled by the first sspi_functions call unless a table was installed before. Installing null
// makes the next call fetch the system's table again.
PSecurityFunctionTableA g_functions;

// A null text or a size of 0 is allowed and writes nothing; a sentence that is too long is cut and
// still terminated.
void put_text(char *text, int size, const char *role, long status) {
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s: %s", role, sspi_status_text(status));
}

// Clearing the flag makes a repeat harmless: a failed step frees the credentials, and
// sspi_free_security calls this again later.
void free_credentials(SspiSecurity *r) {
    if (!r->credentials_held) return;
    sspi_functions()->FreeCredentialsHandle(&r->credentials);
    r->credentials_held = 0;
}

void delete_context(SspiSecurity *r) {
    if (!r->context_held) return;
    sspi_functions()->DeleteSecurityContext(&r->context);
    r->context_held = 0;
}

// Negotiate names the package it settled on; unknown counts as Kerberos.
bool negotiated_kerberos(SspiSecurity *r) {
    // Counting an unknown package as Kerberos is the strict choice, since server_authenticated
    // then demands the mutual flag instead of waiving it.
    SecPkgContext_NegotiationInfoA info{};
    if (sspi_functions()->QueryContextAttributesA(&r->context, SECPKG_ATTR_NEGOTIATION_INFO, &info) != SEC_E_OK ||
        !info.PackageInfo)
        return true;
    // Compared before FreeContextBuffer, because the name lies in memory that belongs to the
    // provider.
    bool kerberos = info.PackageInfo->Name && strcasecmp(info.PackageInfo->Name, "kerberos") == 0;
    sspi_functions()->FreeContextBuffer(info.PackageInfo);
    return kerberos;
}

// A Kerberos context must have authenticated the server too; NTLM cannot. Package names are
// not case-sensitive, and a daemon names the package of a restart.
bool server_authenticated(SspiSecurity *r) {
    // The provider is queried only for "negotiate"; the other names already settle the question.
    bool kerberos =
        strcasecmp(r->package, "kerberos") == 0 || (strcasecmp(r->package, "negotiate") == 0 && negotiated_kerberos(r));
    return !kerberos || (r->context_attributes & ISC_RET_MUTUAL_AUTH) != 0;
}

// On success the caller owns both the record and the token buffer. On failure both are released,
// *record is null and *token is untouched, so sspi_client_init can go straight on to the next
// package.
bool first_token(const char *package, const char *target, SspiSecurity **record, void **token,
                 unsigned long *token_length, int *complete, char *text, int size) {
    if (!sspi_package_info(package, record, SSPI_ROLE_CLIENT)) return false;
    SspiSecurity *r = *record;
    if (target && strcmp(package, "ntlm") != 0) {
        r->target = mal_strsave(target, kRecordFlags, 0);
        if (!r->target) {
            sspi_free_security(record);
            return false;
        }
    }
    // A package that reports a largest token of 0 still gets one byte, so a null buffer can only
    // mean that the allocation failed.
    void *buffer = mal_allocater(r->max_token ? r->max_token : 1, MAL_DEFAULT | MAL_FREEABLE);
    if (buffer && sspi_security_step(text, r, nullptr, 0, buffer, token_length, complete, size)) {
        *token = buffer;
        return true;
    }
    if (buffer) mal_free(buffer);
    sspi_free_security(record);
    return false;
}

}  // namespace

extern "C" {

PSecurityFunctionTableA sspi_functions(void) {
    if (!g_functions) g_functions = InitSecurityInterfaceA();
    return g_functions;
}

void sspi_set_functions(PSecurityFunctionTableA table) { g_functions = table; }

bool sspi_package_info(const char *package, SspiSecurity **record, int role) {
    *record = nullptr;
    PSecPkgInfoA info = nullptr;
    if (!package || !sspi_functions() ||
        sspi_functions()->QuerySecurityPackageInfoA(const_cast<char *>(package), &info) != SEC_E_OK || !info)
        return false;
    // MAL_ZERO matters here: the held flags and the target must start as 0 and null, or an early
    // sspi_free_security would release things that were never acquired.
    auto *r = static_cast<SspiSecurity *>(mal_allocater(sizeof(SspiSecurity), kRecordFlags));
    // A failed record allocation also leaves name null, so the one branch below handles both
    // failures.
    char *name = r ? mal_strsave(package, kRecordFlags, 0) : nullptr;
    if (!name) {
        if (r) mal_free(r);
        sspi_functions()->FreeContextBuffer(info);
        return false;
    }
    r->package = name;
    r->role = role;
    r->max_token = info->cbMaxToken;
    r->first_step = 1;
    // The provider owns info; cbMaxToken has been copied out by now, and the failure branch above
    // returns the buffer as well.
    sspi_functions()->FreeContextBuffer(info);
    *record = r;
    return true;
}

// Accepts null or an empty record, so failure paths need no check of their own. The handles are
// embedded in the record and must be released before its memory.
void sspi_free_security(SspiSecurity **record) {
    SspiSecurity *r = record ? *record : nullptr;
    if (!r) return;
    delete_context(r);
    free_credentials(r);
    if (r->package) mal_free(r->package);
    if (r->target) mal_free(r->target);
    mal_free(r);
    *record = nullptr;
}

// True with *complete 0 means that the output token goes to the peer and its answer into the next
// step; false ends the attempt. *output_length and *complete are left unset when the provider
// refuses the step.
bool sspi_security_step(char *text, SspiSecurity *r, const void *input, unsigned long input_length, void *output,
                        unsigned long *output_length, int *complete, int size) {
    if (text && size > 0) text[0] = '\0';
    if (!r) return false;
    PSecurityFunctionTableA f = sspi_functions();
    bool client = r->role == SSPI_ROLE_CLIENT;
    // Credentials are acquired once and serve every later step of the record.
    if (r->first_step) {
        TimeStamp expiry;
        if (f->AcquireCredentialsHandleA(nullptr, r->package, client ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND,
                                         nullptr, nullptr, nullptr, nullptr, &r->credentials, &expiry) != SEC_E_OK)
            return false;
        r->credentials_held = 1;
    }
    SecBuffer in_buffer{static_cast<unsigned long>(input_length), SECBUFFER_TOKEN, const_cast<void *>(input)};
    SecBufferDesc in{SECBUFFER_VERSION, 1, &in_buffer};
    // The size is the capacity on entry, and the provider replaces it with the length of the token
    // it wrote. The buffer passed as output must therefore hold max_token bytes.
    SecBuffer out_buffer{r->max_token, SECBUFFER_TOKEN, output};
    SecBufferDesc out{SECBUFFER_VERSION, 1, &out_buffer};
    // A null handle asks the provider for a new context, which it stores in r->context; later
    // steps pass that same handle as input and output.
    PCtxtHandle context = r->first_step ? nullptr : &r->context;
    unsigned long attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status;
    if (client) {
        char empty[] = "";
        char *target = strcmp(r->package, "ntlm") == 0 ? nullptr : (r->target ? r->target : empty);
        status = f->InitializeSecurityContextA(&r->credentials, context, target, SSPI_CLIENT_REQUEST, 0,
                                               SECURITY_NATIVE_DREP, r->first_step ? nullptr : &in, 0, &r->context,
                                               &out, &attributes, &expiry);
    } else {
        status = f->AcceptSecurityContext(&r->credentials, context, &in, ASC_REQ_EXTENDED_ERROR, SECURITY_NATIVE_DREP,
                                          &r->context, &out, &attributes, &expiry);
    }
    r->context_attributes = static_cast<uint32_t>(attributes);
    // Written before the status is judged, so the caller has the text for a refusal as well as for
    // a success.
    put_text(text, size, client ? "client" : "server", status);
    // A client's first call cannot complete: the server has not taken part yet. A server's
    // may (a Kerberos client's single leg).
    if (status < 0 || (status == SEC_E_OK && r->first_step && client)) {
        // A completed first call made a context all the same.
        if (status >= 0) {
            r->context_held = 1;
            delete_context(r);
        }
        free_credentials(r);
        LOG_MESG("ProcessSecurityContext", LOG_DEST_FILE, "%s", sspi_status_text(status));
        return false;
    }
    r->context_held = 1;
    // CompleteAuthToken may still change the token, so it has to run before the length is read and
    // the token is sent.
    if (status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) {
        if (f->CompleteAuthToken(&r->context, &out) != SEC_E_OK) {
            free_credentials(r);
            delete_context(r);
            LOG_MESG("ProcessSecurityContext", LOG_DEST_FILE, "Complete of authentication token failed");
            return false;
        }
    }
    *output_length = out_buffer.cbBuffer;
    // Cleared only after the provider accepted the step, because from now on r->context is passed
    // as an existing handle.
    r->first_step = 0;
    *complete = status != SEC_I_CONTINUE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE;
    // The returned attributes are judged once the exchange is complete. On a refusal the handles
    // stay held until sspi_free_security.
    if (client && *complete && !server_authenticated(r)) {
        put_text(text, size, "client", SEC_E_SECURITY_QOS_FAILED);
        LOG_MESG("ProcessSecurityContext", LOG_DEST_FILE, "%s", sspi_status_text(SEC_E_SECURITY_QOS_FAILED));
        return false;
    }
    return true;
}

bool sspi_client_init(const char *package, const char *target, SspiSecurity **record, void **token,
                      unsigned long *token_length, int *complete, char *text, int size) {
    *record = nullptr;
    *token = nullptr;
    // A package named by the caller is tried alone, with no fall back to the others.
    if (package) return first_token(package, target, record, token, token_length, complete, text, size);
    for (const char *p : kPackages)
        if (first_token(p, target, record, token, token_length, complete, text, size)) return true;
    return false;
}

bool sspi_server_init(SspiSecurity **record, const char *requested, char *other_package, int other_size,
                      const void *client_token, unsigned long client_length, void **output,
                      unsigned long *output_length, int *complete, char *text, int size) {
    *record = nullptr;
    *output = nullptr;
    if (other_size > 0) other_package[0] = '\0';
    if (text && size > 0) text[0] = '\0';
    size_t first = 0;
    while (first < std::size(kPackages) && strcasecmp(kPackages[first], requested ? requested : "") != 0) ++first;
    // A name outside the list is refused before the provider is asked about it.
    if (first == std::size(kPackages)) {
        put_text(text, size, "server", SEC_E_SECPKG_NOT_FOUND);
        return false;
    }
    for (size_t i = first; i < std::size(kPackages); ++i) {
        if (!sspi_package_info(kPackages[i], record, SSPI_ROLE_SERVER)) continue;
        // If "negotiate" is requested but only "kerberos" exists, i is 1 while first is 0: the
        // probe record is freed and the name is reported. True with a null *record therefore means
        // a proposal, not a started exchange.
        if (i != first) {
            sspi_free_security(record);
            // The name needs room for its NUL: "kerberos" has 8 characters and fits from
            // other_size 9.
            if (static_cast<int>(strlen(kPackages[i])) < other_size)
                snprintf(other_package, other_size, "%s", kPackages[i]);
            return true;
        }
        SspiSecurity *r = *record;
        void *buffer = mal_allocater(r->max_token ? r->max_token : 1, MAL_DEFAULT | MAL_FREEABLE);
        if (buffer && sspi_security_step(text, r, client_token, client_length, buffer, output_length, complete, size)) {
            *output = buffer;
            return true;
        }
        // The requested package exists but its step failed, so the attempt ends here instead of
        // moving to a later package.
        if (buffer) mal_free(buffer);
        sspi_free_security(record);
        return false;
    }
    put_text(text, size, "server", SEC_E_SECPKG_NOT_FOUND);
    return false;
}

bool sspi_impersonate(SspiSecurity *r) {
    return r && r->role == SSPI_ROLE_SERVER && r->context_held &&
           sspi_functions()->ImpersonateSecurityContext(&r->context) == SEC_E_OK;
}

// Needs the context still held, so it must come before sspi_free_security, and on the thread that
// impersonated.
bool sspi_revert(SspiSecurity *r) {
    return r && r->role == SSPI_ROLE_SERVER && r->context_held &&
           sspi_functions()->RevertSecurityContext(&r->context) == SEC_E_OK;
}

}  // extern "C"
