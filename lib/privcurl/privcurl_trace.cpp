// The transfer trace: what libcurl reports, line by line, with every ticket masked.
#include <cstdio>
#include <string>

#include "privcurl/privcurl_internal.h"

namespace {

constexpr const char *kMask = "********";
constexpr const char *kTicketOpen = "<cas:proxyTicket>";
constexpr const char *kTicketClose = "</cas:proxyTicket>";

void toStandardError(const char *line) { std::fputs(line, stderr); }

PrivCurlTraceSink sSink = toStandardError;
bool sInsideTicket = false;

// Replaces the value after "pgt=" of each query (up to "&", a blank or the line's end).
void maskQueryValue(std::string &text) {
    for (std::size_t at = 0; (at = text.find("pgt=", at)) != std::string::npos;) {
        at += 4;
        if (at < 5 || (text[at - 5] != '?' && text[at - 5] != '&')) continue;
        std::size_t end = text.find_first_of("& \r\n", at);
        if (end == std::string::npos) end = text.size();
        text.replace(at, end - at, kMask);
        at += std::char_traits<char>::length(kMask);
    }
}

void maskLiteral(std::string &text, const std::string &secret) {
    if (secret.size() < 4) return;  // too short to be told from ordinary text
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;) {
        text.replace(at, secret.size(), kMask);
        at += std::char_traits<char>::length(kMask);
    }
}

// Masks the content of cas:proxyTicket elements; inside carries an open element over pieces.
void maskTicketElement(std::string &text, bool &inside) {
    std::size_t at = 0;
    while (at <= text.size()) {
        if (!inside) {
            std::size_t open = text.find(kTicketOpen, at);
            if (open == std::string::npos) return;
            at = open + std::char_traits<char>::length(kTicketOpen);
            inside = true;
        }
        std::size_t close = text.find(kTicketClose, at);
        std::size_t end = close != std::string::npos ? close : text.size();
        // Keep a line end outside the mask so that lines stay lines.
        while (close == std::string::npos && end > at && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
        if (end > at) {
            text.replace(at, end - at, kMask);
            at += std::char_traits<char>::length(kMask);
        }
        if (close == std::string::npos) return;
        inside = false;
        at += std::char_traits<char>::length(kTicketClose);
    }
}

}  // namespace

void privcurl_set_trace_sink(PrivCurlTraceSink sink) { sSink = sink != nullptr ? sink : toStandardError; }

void privcurl_reset_trace_state() { sInsideTicket = false; }

std::string privcurl_mask_tickets(const std::string &text, bool &insideTicket) {
    std::string masked = text;
    maskLiteral(masked, sPGT);
    if (char *encoded = commcurl_escape_encode(sPGT.c_str(), static_cast<long>(sPGT.size()))) {
        maskLiteral(masked, encoded);
        commcurl_free(encoded);
    }
    maskQueryValue(masked);
    maskTicketElement(masked, insideTicket);
    return masked;
}

extern "C" int ZamoCurlDebugFunctionHandler(CURL *, curl_infotype kind, char *data, std::size_t length, void *) {
    static const char *const labels[] = {"*", "<", ">", "{", "}"};
    if (kind < 0 || kind > 4 || data == nullptr) return 0;
    std::string block(data, length);
    for (std::size_t start = 0; start < block.size();) {
        std::size_t newline = block.find('\n', start);
        std::size_t end = newline != std::string::npos ? newline + 1 : block.size();
        std::string piece = privcurl_mask_tickets(block.substr(start, end - start), sInsideTicket);
        std::string line = std::string("Curl: ") + labels[kind] + " " + piece;
        if (newline == std::string::npos) line += '\n';
        sSink(line.c_str());
        start = end;
    }
    return 0;
}
