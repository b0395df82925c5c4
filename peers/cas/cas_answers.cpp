// What the CAS stand-in answers: the service responses a client must tell apart.
#include "cas_answers.h"

#include <cstdio>

namespace cas_standin {
namespace {

// Turns a decoded proxy request into a fixed reply, without keeping state between calls. The
// target service is checked first, then particular pgt values select failures, unusual documents
// or very long bodies, and other values beginning with PGT- receive a ticket made from the
// counter. The wrap function puts the usual envelope around a body; replies that need another root
// or no XML at all are written out whole.
const char *kOpen = "<cas:serviceResponse xmlns:cas=\"http://www.yale.edu/tp/cas\">\n";
const char *kClose = "</cas:serviceResponse>\n";

std::string wrap(const std::string &inner) { return std::string(kOpen) + inner + kClose; }

// Counter 7 gives "PT-7-standin". Even a 64-bit counter has at most 20 digits, so the buffer is
// large enough.
std::string ticket(unsigned long counter) {
    char text[64];
    std::snprintf(text, sizeof text, "PT-%lu-standin", counter);
    return text;
}

}  // namespace

// Because out is cleared first, it must not be the same string as in. On false it holds what was
// decoded before the malformed escape.
bool decode(const std::string &in, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // An escape needs two characters after the percent sign, so "%4" at the end of the
            // input is refused.
            if (i + 2 >= in.size()) return false;
            int value = 0;
            if (std::sscanf(in.substr(i + 1, 2).c_str(), "%2x", &value) != 1) return false;
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += c;
        }
    }
    return true;
}

Answer proxyAnswer(const std::string &pgt, const std::string &targetService, unsigned long counter) {
    Answer a;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // It comes before the pgt cases: an empty or foreign service is refused whatever the pgt is.
    if (targetService.rfind("erp://", 0) != 0) {
        a.body = wrap("  <cas:proxyFailure code=\"INVALID_REQUEST\">targetService '" + targetService +
                      "' is not an erp service</cas:proxyFailure>\n");
    } else if (pgt == "PGT-fail") {
        a.body = wrap(
            "  <cas:proxyFailure code=\"INVALID_TICKET\">\n    Ticket PGT-fail not recognized\n  "
            "</cas:proxyFailure>\n");
    } else if (pgt == "PGT-percent") {
        // The percent sequences go out as they stand; a client that used the message as a printf
        // format would look for arguments it was not given.
        a.body = wrap("  <cas:proxyFailure code=\"INVALID_TICKET\">100% refused %d %s</cas:proxyFailure>\n");
    } else if (pgt == "PGT-nomessage") {
        a.body = wrap("  <cas:proxyFailure code=\"INTERNAL_ERROR\"/>\n");
    } else if (pgt == "PGT-auth") {
        a.body = wrap("  <cas:authenticationSuccess><cas:user>someone</cas:user></cas:authenticationSuccess>\n");
    } else if (pgt == "PGT-root") {
        a.body =
            "<other:serviceResponse><cas:proxySuccess><cas:proxyTicket>PT-1</cas:proxyTicket></cas:proxySuccess>"
            "</other:serviceResponse>";
    } else if (pgt == "PGT-textonly") {
        a.body = "<cas:serviceResponse>just text</cas:serviceResponse>";
    } else if (pgt == "PGT-nonxml") {
        // The status stays 200, so a client can notice the trouble only from the content type or
        // the body.
        a.contentType = "text/html";
        a.body = "<html><body>Service unavailable";
    } else if (pgt == "PGT-long") {
        // The ticket is exactly 300 characters long: "PT-" and 297 letters.
        a.body = wrap("  <cas:proxySuccess><cas:proxyTicket>PT-" + std::string(297, 'L') +
                      "</cas:proxyTicket></cas:proxySuccess>\n");
    } else if (pgt == "PGT-empty") {
        a.body = wrap("  <cas:proxySuccess/>\n");
    } else if (pgt == "PGT-huge") {
        // 2 << 20 is 2097152, so the message alone fills 2 MiB.
        a.body = wrap("  <cas:proxyFailure code=\"X\">" + std::string(2 << 20, 'h') + "</cas:proxyFailure>\n");
    } else if (pgt.rfind("PGT-", 0) == 0) {
        // This case must stay behind the named ones, which begin with PGT- as well.
        a.body = wrap("  <cas:proxySuccess>\n    <cas:proxyTicket>" + ticket(counter) +
                      "</cas:proxyTicket>\n  </cas:proxySuccess>\n");
    } else {
        a.status = 400;
        a.body = wrap(
            "  <cas:proxyFailure code=\"INVALID_REQUEST\">pgt and targetService are required</cas:proxyFailure>\n");
    }
    return a;
}

}  // namespace cas_standin
