// The texts of the SSPI statuses that the security layer reports.
#include "nw_1/sspisecurity.h"

namespace {

// Turns an SSPI status number into a fixed English sentence by scanning a constant table from the
// top. The sentences are string literals, so a returned pointer stays valid for the whole run and
// must not be freed. The lookup changes no state, so calls from several threads do not disturb
// each other.
struct StatusText {
    // Unsigned, because the error numbers have the top bit set: 0x80090300 does not fit a 32-bit
    // signed long, and the braces of the table refuse a narrowing constant.
    unsigned long status;
    const char *text;
};

// The numbers are distinct, so the order of the entries does not affect a result. The top bit is
// part of the key: 0x00090321 asks for a renegotiation while 0x80090321 is a buffer that is too
// small. Two numbers may share a sentence, as 0x80090305 and 0x80090316 do, so a text cannot be
// mapped back to its status.
constexpr StatusText kTexts[] = {
    {0x00000000,
     "The security context was successfully initialized. There is no need for another InitializeSecurityContext "
     "call. If the function returns an output token, that is, if the SECBUFFER_TOKEN in pOutput is of non-zero "
     "length, that token must be sent to the server."},
    {0x00090312,
     "The client must send the output token to the server, and wait for a return token. The returned token is then "
     "passed in another call to InitializeSecurityContext."},
    {0x00090313, "The client must finish building the message, then call the CompleteAuthToken function."},
    {0x00090314,
     "The client must call CompleteAuthToken, then pass the output to the server. The client then waits for a "
     "returned token and passes it in another call to InitializeSecurityContext."},
    {0x00090315,
     "The logon was completed, but no network authority was available. The logon was made using locally known "
     "information"},
    {0x00090320,
     "The credentials supplied were not complete, and could not be verified. Additional information can be returned "
     "from the context."},
    {0x00090321, "The context data must be renegotiated with the peer."},
    {0x00090323, "There is no LSA mode context associated with this context."},
    {0x80090300,
     "One or more of the SecBufferDesc structures passed as an OUT parameter has a buffer that is too small."},
    {0x80090301, "The handle passed to the function is invalid."},
    {0x80090302, "The function requested is not supported"},
    {0x80090303, "The target was not recognized."},
    {0x80090304, "The Local Security Authority cannot be contacted."},
    {0x80090305, "The requested security package does not exist"},
    {0x80090306, "The caller is not the owner of the desired credentials"},
    {0x80090307, "The security package failed to initialize, and cannot be installed"},
    {0x80090308, "The token supplied to the function is invalid"},
    {0x80090309, "The security package is not able to marshall the logon buffer, so the logon attempt has failed"},
    {0x8009030A, "The per-message Quality of Protection is not supported by the security package"},
    {0x8009030B, "The security context does not allow impersonation of the client"},
    {0x8009030C, "The logon failed."},
    {0x8009030D, "The credentials supplied to the package were not recognized"},
    {0x8009030E, "No credentials are available in the security package."},
    {0x8009030F, "The message or signature supplied for verification has been altered"},
    {0x80090310, "The message supplied for verification is out of sequence"},
    {0x80090311,
     "No authority could be contacted for authentication. The domain name of the authenticating party could be "
     "wrong, the domain could be unreachable, or there might have been a trust relationship failure."},
    {0x80090316, "The requested security package does not exist"},
    {0x80090317, "The context has expired and can no longer be used."},
    {0x80090318, "The supplied message is incomplete. The signature was not verified."},
    {0x80090320,
     "The credentials supplied were not complete, and could not be verified. The context could not be "
     "initialized."},
    {0x80090321, "Buffer too small"},
    {0x80090322, "The target principal name is incorrect."},
    {0x80090324, "The clocks on the client and server machines are skewed."},
    {0x80090325, "The certificate chain was issued by an untrusted authority."},
    {0x80090326, "The message received was unexpected or badly formatted."},
    {0x80090327, "An unknown error occurred while processing the certificate."},
    {0x80090328, "The received certificate has expired."},
    {0x80090329, "The specified data could not be encrypted."},
    {0x80090330, "The specified data could not be decrypted."},
    {0x80090331, "The client and server cannot communicate, because they do not possess a common algorithm."},
    {0x80090332,
     "The security context could not be established due to a failure in the requested quality of service (e.g. "
     "mutual authentication or delegation)."},
};

}  // namespace

// Status values arrive as signed long, in which errors are negative where long has 32 bits. The
// cast in the loop restores the table's form: -2146893044 becomes 0x8009030C, the failed logon.
const char *sspi_status_text(long status) {
    // The first match wins, so a second entry added for a number already in the table would never
    // be returned.
    for (const StatusText &t : kTexts)
        if (t.status == static_cast<unsigned long>(status)) return t.text;
    // A status without an entry still yields a valid string, never null, because put_text and the
    // log calls in sspisecurity.cpp hand the result straight to a %s.
    return "";
}
