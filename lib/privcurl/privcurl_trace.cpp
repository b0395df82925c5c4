// The transfer trace: what libcurl reports, line by line, with every ticket masked.
#include <cstdio>
#include <string>
#include <string_view>

#include "privcurl/privcurl_internal.h"

namespace {

constexpr const char *kMask = "********";
constexpr std::string_view kTicketOpen = "<cas:proxyTicket>";
constexpr std::string_view kTicketClose = "</cas:proxyTicket>";
// A query parameter "pgt=" after '?' or '&' (the first character stands for either).
constexpr std::string_view kPgtParameter = "?pgt=";
constexpr int kTracedKinds = 5;

void toStandardError(const char *line) { std::fputs(line, stderr); }

PrivCurlTraceSink sSink = toStandardError;
// libcurl reports each kind as its own stream of blocks: a ticket split between two blocks
// continues in the next block of the same kind.
PrivCurlMaskState sStates[kTracedKinds];

void maskLiteral(std::string &text, const std::string &secret) {
    if (secret.size() < 4) return;  // too short to be told from ordinary text
    for (std::size_t at = 0; (at = text.find(secret, at)) != std::string::npos;) {
        text.replace(at, secret.size(), kMask);
        at += std::char_traits<char>::length(kMask);
    }
}

// How far a match of pattern gets with c after matched characters; a mismatch starts over
// (neither pattern repeats its first character).
std::size_t advance(std::string_view pattern, std::size_t matched, char c, bool first_matches) {
    auto matches = [&](std::size_t at) { return at == 0 ? first_matches : pattern[at] == c; };
    if (matches(matched)) return matched + 1;
    return matches(0) ? 1 : 0;
}

// One piece through the state machine: secret characters become one mask per run, line ends
// stay, tags and the text around them stay as they are.
std::string maskPiece(const std::string &text, PrivCurlMaskState &s) {
    std::string out;
    bool masked = false;  // the current run of secret characters has its mask
    std::string held;     // a possible close tag inside the ticket, not yet known to be one
    auto secret = [&](char c) {
        if (c == '\r' || c == '\n') {
            out += c;
            masked = false;
        } else if (!masked) {
            out += kMask;
            masked = true;
        }
    };
    for (char c : text) {
        if (s.insideTicket) {
            std::size_t matched = advance(kTicketClose, s.tagMatched, c, c == '<');
            if (matched == s.tagMatched + 1) {
                held += c;
                s.tagMatched = matched;
                if (matched == kTicketClose.size()) {
                    out += held;
                    held.clear();
                    s.insideTicket = false;
                    s.tagMatched = 0;
                }
                continue;
            }
            if (!held.empty() || s.tagMatched > 0) secret('x');  // what was held is ticket text
            held.clear();
            s.tagMatched = matched;
            if (matched == 1)
                held = c;
            else
                secret(c);
            continue;
        }
        if (s.insidePgt) {
            if (c != '&' && c != ' ' && c != '\r' && c != '\n') {
                secret(c);
                continue;
            }
            s.insidePgt = false;
        }
        out += c;
        s.pgtMatched = advance(kPgtParameter, s.pgtMatched, c, c == '?' || c == '&');
        if (s.pgtMatched == kPgtParameter.size()) {
            s.insidePgt = true;
            s.pgtMatched = 0;
            masked = false;
        }
        s.tagMatched = advance(kTicketOpen, s.tagMatched, c, c == '<');
        if (s.tagMatched == kTicketOpen.size()) {
            s.insideTicket = true;
            s.tagMatched = 0;
            masked = false;
        }
    }
    // The start of the close tag is no secret; the match goes on in the next piece.
    out += held;
    return out;
}

}  // namespace

void privcurl_set_trace_sink(PrivCurlTraceSink sink) { sSink = sink != nullptr ? sink : toStandardError; }

void privcurl_reset_trace_state() {
    for (PrivCurlMaskState &s : sStates) s = PrivCurlMaskState();
}

std::string privcurl_mask_tickets(const std::string &text, PrivCurlMaskState &state) {
    std::string masked = text;
    maskLiteral(masked, sPGT);
    if (char *encoded = commcurl_escape_encode(sPGT.c_str(), static_cast<long>(sPGT.size()))) {
        maskLiteral(masked, encoded);
        commcurl_free(encoded);
    }
    return maskPiece(masked, state);
}

extern "C" int ZamoCurlDebugFunctionHandler(CURL *, curl_infotype kind, char *data, std::size_t length, void *) {
    static const char *const labels[kTracedKinds] = {"*", "<", ">", "{", "}"};
    if (kind < 0 || kind >= kTracedKinds || data == nullptr) return 0;
    std::string block(data, length);
    for (std::size_t start = 0; start < block.size();) {
        std::size_t newline = block.find('\n', start);
        std::size_t end = newline != std::string::npos ? newline + 1 : block.size();
        std::string piece = privcurl_mask_tickets(block.substr(start, end - start), sStates[kind]);
        std::string line = std::string("Curl: ") + labels[kind] + " " + piece;
        if (newline == std::string::npos) line += '\n';
        sSink(line.c_str());
        start = end;
    }
    return 0;
}
