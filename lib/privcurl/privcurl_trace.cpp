// The transfer trace: what libcurl reports, line by line, with every ticket masked.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "al_1/secret_wipe.h"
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
// The end of a kind's last block that may begin the proxy-granting ticket (or its encoded
// form), held back until the next block tells; it is a secret itself.
std::string sHeld[kTracedKinds];
const char *const kLabels[kTracedKinds] = {"*", "<", ">", "{", "}"};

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

// The forms in which the proxy-granting ticket can appear in a transfer: as it is and
// percent-encoded; none when it is too short to be told from ordinary text.
std::vector<std::string> ticketForms() {
    std::vector<std::string> forms;
    if (sPGT.size() < 4) return forms;
    forms.push_back(sPGT);
    if (char *encoded = commcurl_escape_encode(sPGT.c_str(), static_cast<long>(sPGT.size()))) {
        forms.emplace_back(encoded);
        commcurl_free(encoded);
    }
    return forms;
}

// Length of the longest end of text that begins a form of the ticket without holding it all.
std::size_t ticketStartAtEnd(const std::string &text) {
    std::vector<std::string> forms = ticketForms();
    std::size_t longest = 0;
    for (const std::string &form : forms)
        for (std::size_t n = std::min(form.size() - 1, text.size()); n > longest; --n)
            if (text.compare(text.size() - n, n, form, 0, n) == 0) {
                longest = n;
                break;
            }
    for (std::string &form : forms) wipe_secret(form);
    return longest;
}

void traceLine(int kind, const std::string &piece) {
    std::string line = std::string("Curl: ") + kLabels[kind] + " " + piece;
    if (piece.empty() || piece.back() != '\n') line += '\n';
    sSink(line.c_str());
    wipe_secret(line);
}

}  // namespace

void privcurl_set_trace_sink(PrivCurlTraceSink sink) { sSink = sink != nullptr ? sink : toStandardError; }

void privcurl_reset_trace_state() {
    for (PrivCurlMaskState &s : sStates) s = PrivCurlMaskState();
    for (std::string &held : sHeld) wipe_secret(held);
}

void privcurl_end_trace() {
    for (int kind = 0; kind < kTracedKinds; ++kind)
        if (!sHeld[kind].empty()) {
            // The transfer ended inside what may be the ticket: too short a start stays readable.
            traceLine(kind, sHeld[kind].size() < 4 ? sHeld[kind] : std::string(kMask));
            wipe_secret(sHeld[kind]);
        }
    privcurl_reset_trace_state();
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
    if (kind < 0 || kind >= kTracedKinds || data == nullptr) return 0;
    std::string block = sHeld[kind];
    wipe_secret(sHeld[kind]);
    block.append(data, length);
    // A ticket cut at the block's end is masked whole with the next block.
    std::size_t held = ticketStartAtEnd(block);
    sHeld[kind].assign(block, block.size() - held, held);
    for (std::size_t start = 0; start < block.size() - held;) {
        std::size_t newline = block.find('\n', start);
        std::size_t end = newline < block.size() - held ? newline + 1 : block.size() - held;
        std::string text = block.substr(start, end - start);
        std::string piece = privcurl_mask_tickets(text, sStates[kind]);
        traceLine(kind, piece);
        wipe_secret(text);
        wipe_secret(piece);
        start = end;
    }
    wipe_secret(block);
    return 0;
}
