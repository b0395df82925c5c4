// getProxyTicket: one complete request for a proxy ticket to the CAS server per call.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/secret_wipe.h"
#include "privcurl/privcurl_internal.h"

// Fetches one proxy ticket per call: getProxyTicket creates a handle, sets the URL and the
// transport options, performs the transfer with the CAS post-perform function, and judges the
// record that function leaves in the handle's area. The three strings here are the input and must
// be filled before the call. Results go out through static buffers, the ticket in sTicket and a
// masked message in sErrorMessage, so calls must not overlap. Handle, XML context and allocation
// id are made anew and released on success and failure alike.
std::string sCasLocation;
std::string sPGT;
std::string sTargetService;

extern "C" {
int sTraceCurl = 0;
char sErrorMessage[PRIVCURL_ERROR_SIZE];
}

namespace {

char sTicket[PRIVCURL_TICKET_SIZE];
// A CAS server that stops answering must not hang the log-on.
constexpr long kConnectSeconds = 30;
constexpr long kStallSeconds = 60;

// The error text, cut to the buffer, with every ticket masked.
void setError(const std::string &text) {
    // A fresh state, because an error text stands alone and does not continue a piece of the
    // trace.
    PrivCurlMaskState state;
    std::snprintf(sErrorMessage, sizeof sErrorMessage, "%s", privcurl_mask_tickets(text, state).c_str());
}

// Declared apart from its definition because GCC does not accept the attribute on a definition; it
// lets the compiler check the arguments against the pattern.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    char text[PRIVCURL_ERROR_SIZE];
    va_list args;
    va_start(args, pattern);
    // Longer results are cut to 2047 characters and a terminator, the same size as the error
    // buffer they end up in.
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

std::string curlError(CURLcode code) {
    return format("cURL error: %d - %s", static_cast<int>(code), curl_easy_strerror(code));
}

// An encoded query value: a ticket cannot change what the request asks.
std::string encoded(const std::string &value) {
    // A value such as "a&b" becomes "a%26b", so it stays one parameter. If encoding fails, the
    // value comes out empty.
    char *text = commcurl_escape_encode(value.c_str(), static_cast<long>(value.size()));
    std::string out = text != nullptr ? text : "";
    commcurl_free(text);  // wiped as it is freed
    return out;
}

// Transport settings: HTTP(S) only, certificates always verified, an optional CA bundle.
bool secure(CURL *handle, std::string &error) {
    // Each later option is set only while code is still CURLE_OK, so the first failure is the one
    // reported. The protocol list also keeps a base URL with another scheme, such as file, from
    // being fetched.
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate names the host being contacted.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // Together with the next option this aborts a transfer that stays below 1 byte per second for
    // 60 seconds. A slow but moving answer is not cut off, as a limit on the total time would do.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Keeps libcurl from using signals for its timeouts, which could disturb other threads of the
    // process.
    if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    if (code != CURLE_OK) {
        error = curlError(code);
        return false;
    }
    const char *bundle = std::getenv(PRIVCURL_CAINFO_VARIABLE);
    if (bundle == nullptr || *bundle == '\0') return true;
    struct stat info;
    // Checked here so that a wrong path is reported with the variable's name, rather than later as
    // a general TLS failure of the transfer.
    if (stat(bundle, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = format("The CA bundle %s='%s' is not a regular file", PRIVCURL_CAINFO_VARIABLE, bundle);
        return false;
    }
    code = curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
    if (code != CURLE_OK) error = curlError(code);
    return code == CURLE_OK;
}

// The outcome of a finished transfer: the ticket (into sTicket), or false with error.
bool outcome(CURLcode code, const PrivCurlPrivate *area, std::string &error) {
    // Tested before the record, since a transfer that failed or never ran leaves none, and that
    // must not be reported as a malformed answer.
    if (code != CURLE_OK) {
        error = curlError(code);
        return false;
    }
    const CasServiceResponse *response = area->cas_response;
    if (response == nullptr) {
        error = std::string("The CAS server's answer is not an XML document: ") +
                (area->xml.parser_error != nullptr ? area->xml.parser_error : "");
        return false;
    }
    switch (response->type) {
        case CAS_PROXY_SUCCESS:
            // Copied out because the record is freed with the handle, before getProxyTicket
            // returns.
            std::snprintf(sTicket, sizeof sTicket, "%s", response->detail != nullptr ? response->detail : "");
            return true;
        case CAS_FAILURE:
            // The server's own message is preferred; the code is shown only when that message is
            // absent or empty.
            if (response->detail != nullptr && *response->detail != '\0')
                error = response->detail;
            else
                error = format("The CAS server refused the request without a message (code '%s')",
                               response->value != nullptr ? response->value : "");
            return false;
        default:
            error = format("Unexpected lCasServiceResponseType: %d", static_cast<int>(response->type));
            return false;
    }
}

// The request's URL; the copy of the proxy-granting ticket in it is wiped once libcurl has
// taken its own.
CURLcode setUrl(CURL *handle) {
    std::string pgt = encoded(sPGT);
    CURLcode code =
        commcurl_easy_setopt_url_cas_proxy(handle, sCasLocation.c_str(), pgt.c_str(), encoded(sTargetService).c_str());
    wipe_secret(pgt);
    return code;
}

}  // namespace

void privcurl_forget_secrets() {
    wipe_secret(sPGT);
    wipe_secret(sTicket, sizeof sTicket);
}

extern "C" const char *getProxyTicket(const char **errorText) {
    // Otherwise a state left inside a ticket by an earlier transfer would mask the start of this
    // trace.
    privcurl_reset_trace_state();
    std::string error;
    bool ok = false;
    CURL *handle = privcurl_easy_init(0);
    MalId xmlId = 0;
    XmlContext *context = nullptr;
    if (handle == nullptr) {
        // Each branch runs only if the step before it worked, and each failing step leaves its
        // text in error, so the clean-up below is shared by all outcomes.
        error = curlError(CURLE_FAILED_INIT);
    } else if (CURLcode code = setUrl(handle); code != CURLE_OK) {
        error = curlError(code);
    } else if (secure(handle, error)) {
        if (sTraceCurl) {
            commcurl_easy_setopt_debugfunction(handle, ZamoCurlDebugFunctionHandler);
            commcurl_easy_setopt_long(handle, CURLOPT_VERBOSE, 1L);
        }
        // The answer's tree gets an allocation id of its own, which is given back as a whole at
        // the end of the call.
        xmlId = mal_reserve_id(0, 1024, MalIdColorCallback, "testxml");
        context = xmlId != 0 ? xmlCreateContext(xmlId) : nullptr;
        if (context != nullptr) xmlSetContextSecret(context);  // the answer holds the ticket
        PrivCurlPrivate *area = CommCurlEasyGetinfoPrivate(handle);
        area->xml.context = context;
        area->xml.whitespace_mode = 2;
        CURLcode code = privcurl_easy_setopt_private_postperformfunction_cas_serviceresponse(handle);
        // Overrides the setter's result, so the transfer is skipped when there is no context to
        // parse the answer with.
        if (context == nullptr) code = CURLE_OUT_OF_MEMORY;
        if (code == CURLE_OK) code = commcurl_easy_perform(handle);
        // Must run before the handle is cleaned up, because area and the record in it belong to
        // the handle.
        ok = outcome(code, area, error);
    }
    // libcurl may still report to the debug function while it closes the connection, so the trace
    // is ended only after this. The context is deleted before the id it was created from.
    privcurl_easy_cleanup(handle);
    privcurl_end_trace();
    if (context != nullptr) xmlDeleteContext(context);
    if (xmlId != 0) mal_free_id(xmlId);
    if (ok) return sTicket;
    // Masked on the way in, since the server's message may repeat a ticket from the request. A
    // successful call leaves sErrorMessage and errorText as they were.
    setError(error);
    if (errorText != nullptr) *errorText = sErrorMessage;
    return nullptr;
}
