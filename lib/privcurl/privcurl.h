// privcurl: the CAS proxy-ticket client over commcurl: per-handle XML parameters, the
// post-perform functions that read the answer as XML and as a CAS service response,
// memory in the runtime's "curl" allocation id, the transfer trace, and getProxyTicket.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "al_1/mal.h"
#include "commcurl/commcurl.h"
#include "xml/xml.h"

// How the answer of a transfer is read as XML; the caller sets context (and may set the rest).
struct XmlParameters {
    XmlContext *context;
    XmlNode *root;           // first top-level node of the answer, or null
    XmlConverter converter;  // null: texts stay UTF-8
    std::int32_t whitespace_mode;
    char *parser_error;  // 120 bytes; null means the client's own buffer
};

enum CasServiceResponseType : std::int32_t {
    CAS_UNRECOGNISED = 0,
    CAS_AUTHENTICATION_SUCCESS = 1,
    CAS_FAILURE = 2,
    CAS_PROXY_SUCCESS = 3,
};

// One block (kind 8); the texts follow the fixed fields in the same block.
struct CasServiceResponse {
    std::int32_t type;
    char *value;   // type 1: the user name; type 2: the failure code
    char *detail;  // type 2: the failure message; type 3: the proxy ticket
    void *reserved1;
    void *reserved2;
};

// privcurl's fields at the start of commcurl's caller area.
struct PrivCurlPrivate {
    XmlParameters xml;
    CommCurlPostPerformFn next_post_perform;  // always null here
    CasServiceResponse *cas_response;
};

constexpr int PRIVCURL_KIND_CAS_SERVICERESPONSE = 8;
constexpr std::size_t PRIVCURL_ERROR_SIZE = 2048;
constexpr std::size_t PRIVCURL_TICKET_SIZE = 256;
constexpr std::size_t PRIVCURL_PARSER_ERROR_SIZE = 120;

// Settings read by every getProxyTicket call; Init fills them.
extern std::string sCasLocation;    // base URL of the CAS server (QVE_CAS)
extern std::string sPGT;            // the proxy-granting ticket without "PGT:"
extern std::string sTargetService;  // "erp://" host and root
extern "C" int sTraceCurl;          // 1: trace transfers (ZAMO_TRACE_CURL)
extern "C" MalId sCurlMalid;        // the "curl" allocation id, 0 until Init reserves it
// The error text of the last failed call (also used by Init for the login daemon's text).
extern "C" char sErrorMessage[PRIVCURL_ERROR_SIZE];

// Where trace lines go: the command trace when it is on, else standard error. A line comes
// with its newline; the default sink writes to standard error.
typedef void (*PrivCurlTraceSink)(const char *line);
void privcurl_set_trace_sink(PrivCurlTraceSink sink);

// The environment variable naming a CA bundle (a regular file) for HTTPS to the CAS server;
// unset or empty: libcurl's default store.
constexpr const char *PRIVCURL_CAINFO_VARIABLE = "ZAMO_CAS_CAINFO";

extern "C" {

// A new proxy ticket for sTargetService, valid until the next call; null after pointing
// *errorText at sErrorMessage. Tickets never appear in traces or error texts. The ticket
// lies in a writable buffer of the client, which the caller wipes once it has handed it on.
const char *getProxyTicket(const char **errorText);

// Stores id and routes libcurl's and commcurl's memory to it; libcurl's result.
CURLcode privcurl_global_init_mem(long flags, MalId id);
// Colour names: 8 "privcurl cas serviceresponse", others as commcurl_color_string.
const char *privcurl_mal_color_strings_callback(int kind);
// "general" for every kind.
const char *MalIdColorCallback(int kind);
void *CurlMalloc(int kind, std::size_t size);
char *CurlStrdup(int kind, const char *text);
void *CurlCalloc(int kind, std::size_t count, std::size_t size);
void CurlFree(void *block);
void *CurlRealloc(void *block, std::size_t size);

// Handles whose caller area starts with PrivCurlPrivate (zeroed), then extra caller bytes.
CURL *privcurl_easy_init(std::size_t extra);
CURL *privcurl_easy_duphandle(CURL *handle);  // the copy's CAS response slot is empty
void privcurl_easy_reset(CURL *handle);       // frees the CAS response, zeroes the fields
void privcurl_easy_cleanup(CURL *handle);     // frees the CAS response and the handle
XmlParameters *privcurl_easy_getinfo_private_xmlparameters(CURL *handle);
CasServiceResponse **privcurl_easy_getinfo_private_cas_serviceresponse(CURL *handle);
void *privcurl_easy_getinfo_private(CURL *handle);  // the caller's extra bytes
PrivCurlPrivate *CommCurlEasyGetinfoPrivate(CURL *handle);
// Collect the body and read it as XML after the transfer; libcurl's result (0 on success).
CURLcode privcurl_easy_setopt_private_postperformfunction_xmlread(CURL *handle);
// The same, then interpret the document as a CAS service response.
CURLcode privcurl_easy_setopt_private_postperformfunction_cas_serviceresponse(CURL *handle);
void *PostPerformFunction_XmlRead(CURL *handle, CURLcode result);
void *PostPerformFunction_CasServiceResponse(CURL *handle, CURLcode result);
// libcurl's debug callback: kinds 0-4 traced line by line with tickets masked; returns 0.
int ZamoCurlDebugFunctionHandler(CURL *handle, curl_infotype kind, char *data, std::size_t length, void *user);

}  // extern "C"

// Where a masking of pieces stands at the end of a piece: a tag or parameter name may be
// split between two pieces, and so may a ticket.
struct PrivCurlMaskState {
    bool insideTicket = false;   // inside a cas:proxyTicket element
    bool insidePgt = false;      // inside the value of the pgt query parameter
    std::size_t tagMatched = 0;  // characters matched of the open tag, or inside of the close tag
    std::size_t pgtMatched = 0;  // characters matched of "?pgt=" (or "&pgt=")
};
// At log-off and after a refused log-on: wipes the proxy-granting ticket (sPGT) and the
// ticket buffer.
void privcurl_forget_secrets();

// Masks tickets in one piece of text, going on from state: the pgt query value, the
// cas:proxyTicket content, and any occurrence of sPGT.
std::string privcurl_mask_tickets(const std::string &text, PrivCurlMaskState &state);
